#include "Exchange.h"

#include "Cp1251.h"
#include "ValueHistory.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <thread>

namespace Exchange {

namespace {

void appendRecordRow(QString &out, const Record &r, QChar separator) {
    out += QString::number(r.Number);
    for (const QString &text : r.Texts) {
        out += separator;
        out += Csv::quote(text, separator);
    }
    out += QLatin1String("\r\n");
}

void appendCell(QString &out, const char *tag, const QString &text, const char *cls = nullptr) {
    out += u'<';
    out += QLatin1String(tag);
    if (cls) {
        out += QLatin1String(" class=\"");
        out += QLatin1String(cls);
        out += u'"';
    }
    out += u'>';
    out += text.toHtmlEscaped();
    out += QLatin1String("</");
    out += QLatin1String(tag);
    out += u'>';
}

// What keeps `text` out of a record (or, with the caption limit, out of a caption).
std::optional<BadRow::Kind> problem(const QString &text, int limit) {
    bool control = false, foreign = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r') return BadRow::LineBreak;
        if (u < 0x20 || u == 0x7F)
            control = true;
        else if (!Cp1251::canEncode(c))
            foreign = true;
    }
    if (control) return BadRow::ControlCharacter;
    if (foreign) return BadRow::NotWindows1251;
    if (text.size() > limit) return BadRow::TooLong;
    return std::nullopt;
}

// Puts `values` in the order a history keeps them (stable, by the collation
// of the user's locale without regard to case), making the sort keys on
// several threads: an empty history then takes them in one append instead of
// sorting them on the window's thread. Any other order would only be slower.
void sortForEmptyHistory(QStringList &values) {
    constexpr qsizetype kSmall = 4096; // sorted fast enough where they go
    if (values.size() < kSmall) return;
    // Where the locale has no collation the history compares plain texts,
    // which is quick enough on its own.
    QCollator probe;
    probe.setCaseSensitivity(Qt::CaseInsensitive);
    if (probe.locale().language() == QLocale::C ||
        probe.compare(QStringLiteral("a"), QStringLiteral("A")) != 0 ||
        probe.compare(QStringLiteral("a"), QStringLiteral("B")) >= 0)
        return;
    struct Keyed {
        QCollatorSortKey key;
        qsizetype index;
    };
    const qsizetype threads = std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 8);
    const qsizetype chunk = (values.size() + threads - 1) / threads;
    std::vector<std::vector<Keyed>> parts(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (qsizetype t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<Keyed> &part = parts[size_t(t)];
            const qsizetype end = std::min(values.size(), (t + 1) * chunk);
            for (qsizetype i = t * chunk; i < end; ++i)
                part.push_back({collator.sortKey(values[i]), i});
        });
    for (std::thread &w : workers)
        w.join();
    std::vector<Keyed> all;
    all.reserve(size_t(values.size()));
    for (std::vector<Keyed> &part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(all));
    std::stable_sort(all.begin(), all.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key.compare(b.key) < 0; });
    QStringList sorted;
    sorted.reserve(values.size());
    for (const Keyed &k : all)
        sorted << std::move(values[k.index]);
    values = std::move(sorted);
}

bool isNumber(const QString &field) {
    bool ok = false;
    field.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

QByteArray exportCsv(const RecordModel &records, Csv::Encoding encoding, QChar separator) {
    QString out;
    out.reserve(qsizetype(records.count()) * 128 + 256);
    QStringList captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions << records.caption(c);
    Csv::appendFirstRow(out, captions, separator);
    for (int i = 0; i < records.count(); ++i)
        appendRecordRow(out, records.at(i), separator);
    return Csv::encode(out, encoding);
}

QByteArray exportHtml(const Heading &heading, const RecordModel &records) {
    QString out;
    out.reserve(qsizetype(records.count()) * 256 + 2048);
    out += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
    out += heading.Name.toHtmlEscaped();
    out += QStringLiteral(
        "</title>\n<style>\n"
        "body { font-family: \"DejaVu Sans\", Arial, sans-serif; margin: 2em; color: #000; }\n"
        "h1 { font-size: 1.6em; margin: 0 0 0.3em; }\n"
        "p { margin: 0.2em 0; }\n"
        "table { border-collapse: collapse; width: 100%; margin-top: 1.2em; font-size: 0.9em; }\n"
        "th, td { border: 1px solid #777; padding: 0.25em 0.5em; text-align: left;"
        " vertical-align: top; white-space: pre-wrap; }\n"
        "th { background: #e6e6e6; }\n"
        "td.number { text-align: right; white-space: nowrap; }\n"
        "thead { display: table-header-group; }\n" // repeated on every printed page
        "tr { break-inside: avoid; page-break-inside: avoid; }\n"
        "@media print { body { margin: 0; } th { background: #eee; } }\n"
        "</style>\n</head>\n<body>\n");
    appendCell(out, "h1", heading.Name);
    out += u'\n';
    appendCell(out, "p", QStringLiteral("Автор: ") + heading.Author);
    out += u'\n';
    appendCell(out, "p", QStringLiteral("Дата создания: ") + heading.CreationDate);
    out += u'\n';
    if (!heading.ModificationDate.isEmpty()) {
        appendCell(out, "p", QStringLiteral("Дата изменения: ") + heading.ModificationDate);
        out += u'\n';
    }
    out += QStringLiteral("<table>\n<thead>\n<tr>");
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        appendCell(out, "th", records.caption(c));
    out += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (int i = 0; i < records.count(); ++i) {
        const Record &r = records.at(i);
        out += QLatin1String("<tr>");
        appendCell(out, "td", QString::number(r.Number), "number");
        for (const QString &text : r.Texts)
            appendCell(out, "td", text);
        out += QLatin1String("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

Table readCsv(const QByteArray &bytes, std::optional<Csv::Encoding> encoding) {
    Table table;
    const QString text = Csv::decode(bytes, encoding, &table.encoding);
    table.separator = Csv::detectSeparator(text);
    std::vector<Csv::Row> rows = Csv::parse(text, table.separator);
    table.rows.reserve(rows.size());
    bool first = true;
    for (Csv::Row &row : rows) {
        QStringList &fields = row.fields;
        // Spreadsheets pad rows to their widest one.
        while (fields.size() > RecordModel::ColumnCount && fields.back().isEmpty())
            fields.removeLast();
        if (std::all_of(fields.begin(), fields.end(), [](const QString &f) { return f.isEmpty(); }))
            continue;
        const bool header = first && !isNumber(fields.front());
        first = false;
        if (fields.size() > RecordModel::ColumnCount) {
            table.bad.push_back({row.line, BadRow::TooManyFields, int(fields.size()), header});
            continue;
        }
        bool good = true;
        for (int c = 1; c < fields.size() && good; ++c)
            if (const auto kind = problem(fields[c], header ? MaxCaption : MaxText)) {
                table.bad.push_back({row.line, *kind, c, header});
                good = false;
            }
        if (!good) continue;
        if (header) {
            table.captions = fields.mid(1);
            continue;
        }
        std::array<QString, Record::TextCount> texts;
        for (int c = 1; c < fields.size(); ++c)
            texts[size_t(c - 1)] = std::move(fields[c]);
        table.rows.push_back(std::move(texts));
    }
    return table;
}

QString describe(const BadRow &bad, const std::array<QString, RecordModel::ColumnCount> &captions) {
    QString out = bad.header ? QStringLiteral("Строка %1 (заголовок): ").arg(bad.line)
                             : QStringLiteral("Строка %1: ").arg(bad.line);
    if (bad.kind == BadRow::TooManyFields)
        return out + QStringLiteral("полей больше шести (%1)").arg(bad.column);
    const QString &caption = captions.at(size_t(bad.column));
    const QString column = caption.isEmpty() ? QStringLiteral("в столбце %1").arg(bad.column + 1)
                                             : QStringLiteral("в столбце «%1»").arg(caption);
    switch (bad.kind) {
    case BadRow::TooLong:
        return out + column +
               QStringLiteral(" больше %1 символов").arg(bad.header ? MaxCaption : MaxText);
    case BadRow::NotWindows1251:
        return out + column + QStringLiteral(" символы, которых нет в кодировке Windows-1251");
    case BadRow::LineBreak:
        return out + QStringLiteral("перевод строки ") + column;
    case BadRow::ControlCharacter:
        return out + QStringLiteral("управляющий символ ") + column;
    case BadRow::TooManyFields:
        break;
    }
    return out;
}

Batch prepare(Table table, const RecordModel &records,
              const std::array<ValueHistory *, Record::TextCount> &histories) {
    Batch batch;
    batch.records.resize(table.rows.size());
    const int first = records.count() + 1;
    for (size_t k = 0; k < table.rows.size(); ++k) {
        batch.records[k].Number = first + int(k);
        batch.records[k].Texts = std::move(table.rows[k]);
    }
    for (size_t h = 0; h < Record::TextCount; ++h) {
        // The editor's test: an exact match, letter case included.
        const TextList &entries = histories[h]->entries();
        QSet<QString> known;
        known.reserve(entries.size() + qsizetype(batch.records.size()));
        for (const QString e : entries)
            known.insert(e);
        for (const Record &r : batch.records) {
            const QString &value = r.Texts[h];
            if (value.isEmpty() || known.contains(value)) continue;
            known.insert(value);
            batch.historyValues[h] << value;
        }
        if (entries.isEmpty()) sortForEmptyHistory(batch.historyValues[h]);
    }
    if (records.count() == 0) batch.captions = std::move(table.captions);
    return batch;
}

void apply(Batch batch, RecordModel &records,
           const std::array<ValueHistory *, Record::TextCount> &histories) {
    records.append(std::move(batch.records));
    for (size_t h = 0; h < Record::TextCount; ++h)
        histories[h]->insertMany(batch.historyValues[h]);
    if (batch.captions)
        for (int c = 0; c < batch.captions->size() && c + 1 < RecordModel::ColumnCount; ++c)
            records.setCaption(c + 1, batch.captions->at(c));
}

} // namespace Exchange
