// Export and import of a large collection: CSV in both encodings, HTML.
#include "Generate.h"
#include "core/Exchange.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"

#include <QLocale>

#include <benchmark/benchmark.h>

namespace {

// Times three conversions over one model of 100 000 generated records. The first benchmark that
// needs the model builds it, and the others share it through a const reference, so all work on the
// same data. Import has no file to read: it first exports that model to bytes, then parses them
// back on each pass.
constexpr int kRecords = 100000;

// The collection's records in the list's model, made once outside the timed loops.
const RecordModel &large() {
    // Never deleted, so the model outlives every benchmark and no destructor runs for it at exit.
    static RecordModel *model = [] {
        auto *m = new RecordModel;
        // A history size of 0 leaves the value histories empty; only captions and records go into
        // the model.
        Collection c = bench::makeCollection(kRecords, 0);
        for (int i = 0; i < RecordModel::ColumnCount; ++i)
            m->setCaption(i, c.Columns[size_t(i)].Caption);
        m->append(std::move(c.Records));
        return m;
    }();
    return *model;
}

// The argument is a flag: 0 gives UTF-8, 1 gives Windows-1251, shown as cp1251:0 and cp1251:1 in
// the benchmark's name.
Csv::Encoding encodingOf(const benchmark::State &state) {
    return state.range(0) ? Csv::Encoding::Windows1251 : Csv::Encoding::Utf8;
}

void BM_ExportCsv(benchmark::State &state) {
    const RecordModel &m = large();
    for (auto _ : state) {
        QByteArray bytes = Exchange::exportCsv(m, encodingOf(state));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ExportHtml(benchmark::State &state) {
    const RecordModel &m = large();
    for (auto _ : state) {
        QByteArray bytes = Exchange::exportHtml({QStringLiteral("Фонотека"), QStringLiteral("Иван"),
                                                 QStringLiteral("01.02.2003"), QString()},
                                                m);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Reading the file's bytes, checking every row and adding records and
// history values to an empty collection, as Import does after its dialog.
void BM_ImportCsv(benchmark::State &state) {
    // Encoded before the loop, so the cost of exporting stays out of the import figure.
    const QByteArray bytes = Exchange::exportCsv(large(), encodingOf(state));
    for (auto _ : state) {
        // New on each pass, or the second would import into 100 000 records already there;
        // building and destroying them is timed too.
        RecordModel records;
        std::array<ValueHistory, 5> histories;
        const std::array<ValueHistory *, 5> h = {&histories[0], &histories[1], &histories[2],
                                                 &histories[3], &histories[4]};
        Exchange::apply(Exchange::prepare(Exchange::readCsv(bytes, std::nullopt), records, h),
                        records, h);
        benchmark::DoNotOptimize(records.count());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_ExportCsv)->Arg(0)->Arg(1)->ArgName("cp1251")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->Arg(0)->Arg(1)->ArgName("cp1251")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
