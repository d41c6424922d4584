// The CSV import reader on arbitrary bytes: it never crashes, every row it
// takes is one a record can hold, and those rows come back unchanged when
// exported and read again.
#include "core/Exchange.h"
#include "core/ValueHistory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (auto encoding : {std::optional<Csv::Encoding>(), std::optional(Csv::Encoding::Utf8),
                          std::optional(Csv::Encoding::Windows1251)}) {
        const Exchange::Table table = Exchange::readCsv(bytes, encoding);
        for (const auto &row : table.rows)
            for (const QString &text : row) {
                if (text.size() > Exchange::MaxText) std::abort();
                for (QChar c : text)
                    if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F) std::abort();
            }
        RecordModel records;
        std::array<ValueHistory, 5> histories;
        const std::array<ValueHistory *, 5> h = {&histories[0], &histories[1], &histories[2],
                                                 &histories[3], &histories[4]};
        Exchange::apply(Exchange::prepare(table, records, h), records, h);
        for (auto out : {Csv::Encoding::Utf8, Csv::Encoding::Windows1251}) {
            const Exchange::Table again = Exchange::readCsv(Exchange::exportCsv(records, out), out);
            if (!again.bad.empty() || again.rows != table.rows) std::abort();
            for (size_t k = 0; k < again.rows.size(); ++k)
                if (again.numbers[k] != records.at(int(k)).Number) std::abort();
        }
    }
    return 0;
}
