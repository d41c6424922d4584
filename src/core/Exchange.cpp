/*
 * Exports a collection as CSV or HTML and imports records from CSV. Export builds the whole text
 * in memory and then encodes it. Import runs in three steps: readCsv() turns bytes into a Table of
 * good rows and a list of bad ones, prepare() numbers the rows and picks the values new to the
 * histories, and apply() puts the resulting Batch into the model. A Batch is worked out from the
 * records and histories as prepare() found them, so they must not change before apply(). The
 * describe() functions put what readCsv() refused into words for the user.
 */
#include "Exchange.h"

#include "Cp1251.h"
#include "ValueHistory.h"

#include <QCollator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <thread>

namespace Exchange {

namespace {

void appendRecordRow(QString &out, const Record &r, QChar separator) {
    // Written without Csv::quote(), which would take a negative number for a formula and put an
    // apostrophe before it.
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
    // The text is the one part that is escaped; `tag` and `cls` go out as they are and have to be
    // plain names.
    out += text.toHtmlEscaped();
    out += QLatin1String("</");
    out += QLatin1String(tag);
    out += u'>';
}

// What keeps `text` out of a record (or, with the caption limit, out of a caption).
std::optional<BadRow::Kind> problem(const QString &text, int limit) {
    // A text can have several problems, and the one reported goes by rank: line break, control
    // character, foreign character, length. The flags wait for the end of the loop because a line
    // break further on outranks them. A tab is allowed, and a text of exactly `limit` characters
    // passes.
    bool control = false, foreign = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r') return BadRow::LineBreak;
        if ((u < 0x20 && u != u'\t') || u == 0x7F)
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
    // The probe checks that this collator really ignores case and puts a before B; otherwise the
    // values keep the order they came in.
    probe.setCaseSensitivity(Qt::CaseInsensitive);
    if (probe.locale().language() == QLocale::C ||
        probe.compare(QStringLiteral("a"), QStringLiteral("A")) != 0 ||
        probe.compare(QStringLiteral("a"), QStringLiteral("B")) >= 0)
        return;
    struct Keyed {
        QCollatorSortKey key;
        qsizetype index;
    };
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that one
    // thread.
    const qsizetype threads = std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 8);
    // Rounded up so that no value is left over: 4100 values on 8 threads make seven parts of 513
    // and a last one of 509.
    const qsizetype chunk = (values.size() + threads - 1) / threads;
    // One list for each worker, all made before the first thread starts, so the outer vector does
    // not move while they fill their own.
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
    // Joining the parts in thread order restores the original order of the values, so the stable
    // sort leaves values with equal keys as they came.
    for (std::vector<Keyed> &part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(all));
    std::stable_sort(all.begin(), all.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key.compare(b.key) < 0; });
    QStringList sorted;
    sorted.reserve(values.size());
    // Each index occurs once, so each string is moved out once; `values` holds emptied strings
    // until it is replaced below.
    for (const Keyed &k : all)
        sorted << std::move(values[k.index]);
    values = std::move(sorted);
}

} // namespace

std::array<QString, RecordModel::ColumnCount> newCaptions() {
    // In column order, number first. columnsNamed() also accepts these as header names for a
    // collection that has captions of its own.
    return {QStringLiteral("№"),    QStringLiteral("Название"), QStringLiteral("Автор"),
            QStringLiteral("Жанр"), QStringLiteral("Кто взял"), QStringLiteral("Комментарий")};
}

QChar separatorFor(Csv::Encoding encoding) {
    // Reading does not depend on this pairing: readCsv() finds the separator from the first row.
    return encoding == Csv::Encoding::Windows1251 ? u';' : u',';
}

QByteArray exportCsv(const RecordModel &records, Csv::Encoding encoding) {
    return exportCsv(records, encoding, separatorFor(encoding));
}

Format formatFor(const QString &fileName, Format chosen) {
    // An HTML suffix overrides any choice. A .csv suffix overrides just the choice of HTML and
    // keeps a chosen Windows-1251; any other suffix leaves the choice as it is.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"html" || suffix == u"htm") return Format::Html;
    if (suffix == u"csv" && chosen == Format::Html) return Format::CsvUtf8;
    return chosen;
}

QByteArray exportAs(Format format, const Heading &heading, const RecordModel &records) {
    switch (format) {
    case Format::CsvUtf8:
        return exportCsv(records, Csv::Encoding::Utf8);
    case Format::CsvWindows1251:
        return exportCsv(records, Csv::Encoding::Windows1251);
    case Format::Html:
        break;
    }
    return exportHtml(heading, records);
}

QByteArray exportCsv(const RecordModel &records, Csv::Encoding encoding, QChar separator) {
    QString out;
    // A guess at the size to save reallocations, multiplied as qsizetype because an int could
    // overflow with many records.
    out.reserve(qsizetype(records.count()) * 128 + 256);
    // "№" first, whatever column 0 is called: it tells Import this is our header.
    QStringList captions = {QStringLiteral("№")};
    for (int c = 1; c < RecordModel::ColumnCount; ++c)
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
    // In the cells, pre-wrap keeps runs of spaces and tabs that a browser would otherwise show as
    // one space.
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
    // The modification date is the one line of the heading left out when empty; the others appear
    // even without a value.
    if (!heading.ModificationDate.isEmpty()) {
        appendCell(out, "p", QStringLiteral("Дата изменения: ") + heading.ModificationDate);
        out += u'\n';
    }
    out += QStringLiteral("<table>\n<thead>\n<tr>");
    // Unlike in exportCsv(), column 0 shows its own caption here.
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

namespace {

// A header's name as it is compared: spaces around and letter case aside.
QString nameKey(const QString &text) {
    return text.trimmed().toCaseFolded();
}

// The column of each field when `fields` name columns by the captions given
// (first) or a new collection's, each column once; -1 for an empty field.
std::optional<std::vector<int>>
columnsNamed(const QStringList &fields,
             const std::array<QString, RecordModel::ColumnCount> &captions) {
    const std::array<QString, RecordModel::ColumnCount> standard = newCaptions();
    // -1 marks a field without a column. Such a field is accepted at the end only if it is blank.
    std::vector<int> columns(size_t(fields.size()), -1);
    std::array<bool, RecordModel::ColumnCount> taken{};
    // Set by a text column alone: a row that names nothing but "№" is no header by name.
    bool named = false;
    // Two passes: a caption of the collection wins over a new collection's.
    for (const auto *names : {&captions, &standard})
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const QString key = nameKey(fields[f]);
            // Skipping fields placed in the first pass is what lets the collection's captions win:
            // if its column 1 is called "Автор", that field goes to column 1 and not to the
            // standard column 2.
            if (key.isEmpty() || columns[size_t(f)] >= 0) continue;
            for (int c = 0; c < RecordModel::ColumnCount; ++c) {
                const QString name = c == 0 ? QStringLiteral("№") : (*names)[size_t(c)];
                // When two columns share a caption, the fields with that name take them from left
                // to right; a further one finds both taken and makes the whole row fail below.
                if (!taken[size_t(c)] && !name.trimmed().isEmpty() && nameKey(name) == key) {
                    columns[size_t(f)] = c;
                    taken[size_t(c)] = true;
                    named = named || c > 0;
                    break;
                }
            }
        }
    for (qsizetype f = 0; f < fields.size(); ++f)
        if (columns[size_t(f)] < 0 && !fields[f].trimmed().isEmpty()) return std::nullopt;
    // An empty result means the row is no header by name, and the caller then tries the other
    // readings of a first row.
    if (!named) return std::nullopt;
    return columns;
}

std::optional<qint32> numberOf(const QString &field, bool *ok) {
    // There are three outcomes: a blank field is fine but has no value, "12" gives 12, and text or
    // a number outside 32 bits clears *ok.
    const QString text = field.trimmed();
    *ok = true;
    if (text.isEmpty()) return std::nullopt;
    const qint32 n = text.toInt(ok);
    if (!*ok) return std::nullopt;
    return n;
}

bool isEmptyRow(const QStringList &fields) {
    return std::all_of(fields.begin(), fields.end(), [](const QString &f) { return f.isEmpty(); });
}

} // namespace

// Judges the file row by row: a bad row goes to table.bad with its line and reason, and reading
// goes on. Good rows add to `rows` and `numbers` together, so the same index in both belongs to
// the same record. A file that checkText() refuses comes back with `unreadable` set and no rows.
Table readCsv(const QByteArray &bytes, std::optional<Csv::Encoding> encoding,
              const std::array<QString, RecordModel::ColumnCount> &captions, bool empty) {
    Table table;
    table.unreadable = Csv::checkText(bytes, encoding);
    if (table.unreadable) return table;
    const QString text = Csv::decode(bytes, encoding, &table.encoding);
    table.separator = Csv::detectSeparator(text);
    std::vector<Csv::Row> rows = Csv::parse(text, table.separator);
    // Needed for the message about an unclosed quote. A last line without a line end counts as
    // well: "a\nb" gives 2, and so does "a\nb\n".
    int lastLine = 0; // lines as parse() counts them
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n')))
            ++lastLine;
    if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r')) ++lastLine;
    table.rows.reserve(rows.size());
    table.numbers.reserve(rows.size());
    // The column of each field: the number and the five texts in turn, until
    // a header names them otherwise.
    std::vector<int> columns = {0, 1, 2, 3, 4, 5};
    bool first = true;
    for (Csv::Row &row : rows) {
        QStringList &fields = row.fields;
        // An unclosed quote swallows the rest of the text, so this is the last row; none of its
        // fields are used, and lastLine tells how far the loss reaches.
        if (row.unclosed >= 0) {
            const int column =
                row.unclosed < qsizetype(columns.size()) ? columns[size_t(row.unclosed)] : -1;
            table.bad.push_back({row.line,
                                 BadRow::UnclosedQuote,
                                 column >= 0 ? column : row.unclosed + 1,
                                 false,
                                 {},
                                 std::max(lastLine, row.line)});
            first = false;
            continue;
        }
        // Done before any other test, so that captions and texts are compared, measured and kept
        // as they were before export.
        for (QString &f : fields)
            if (f.startsWith(u'\'')) f = Csv::unmark(f);
        // Spreadsheets pad rows to their widest one.
        while (fields.size() > qsizetype(columns.size()) && fields.back().isEmpty())
            fields.removeLast();
        // A row of nothing but separators is passed over without clearing `first`, so a header may
        // still follow it.
        if (isEmptyRow(fields)) continue;
        if (first) {
            first = false;
            // The first row can be a header that names its columns, a header by position starting
            // with "№", or already a record. The checks below try them in that order.
            const bool positional = fields.front().trimmed() == u"№";
            QStringList names = fields;
            // Blank names at the end are cut, so `columns` may come out shorter than later rows;
            // what those hold beyond it is dropped if empty and refused if not.
            while (!names.isEmpty() && names.back().trimmed().isEmpty())
                names.removeLast();
            // A header from Export keeps an empty caption in its place.
            const bool gaps =
                positional && std::any_of(names.begin(), names.end(),
                                          [](const QString &n) { return n.trimmed().isEmpty(); });
            // Matching by name is skipped for a header with gaps, whose blank fields would lose
            // their columns, and for a "№" header read with `empty` set, whose captions are to be
            // taken over instead. Both are then read by position.
            if (const auto named =
                    gaps || (positional && empty) ? std::nullopt : columnsNamed(names, captions)) {
                columns = *named;
                continue;
            }
            if (!positional) {
                bool ok = false;
                // Just the verdict matters here. A number or a blank first field makes this row a
                // record, and it falls through to the checks for records below.
                numberOf(fields.front(), &ok);
                if (!ok) {
                    // The row is reported and dropped, but the rows after it are still read with
                    // the six columns in their usual order.
                    table.bad.push_back(
                        {row.line, BadRow::UnknownFirstRow, 1, false, fields.front()});
                    continue;
                }
            } else {
                if (fields.size() > RecordModel::ColumnCount) {
                    table.bad.push_back(
                        {row.line, BadRow::TooManyFields, int(fields.size()), true});
                    continue;
                }
                // Captions are taken all or none: the first bad one is reported and the rest are
                // not looked at. The rows below are still read by position.
                bool good = true;
                for (int c = 1; c < fields.size() && good; ++c)
                    if (const auto kind = problem(fields[c], MaxCaption)) {
                        table.bad.push_back({row.line, *kind, c, true});
                        good = false;
                    }
                // The "№" is left out, so entry 0 belongs to column 1; apply() shifts the index
                // back.
                if (good) table.captions = fields.mid(1);
                continue;
            }
        }
        if (fields.size() > qsizetype(columns.size())) {
            if (columns.size() < size_t(RecordModel::ColumnCount)) {
                // The trimming above stopped at a field with text beyond the known columns, so
                // this search ends within the row. With three columns and the row a,b,c,,x it
                // stops at index 4, reported as field 5.
                qsizetype f = qsizetype(columns.size());
                while (fields[f].isEmpty())
                    ++f;
                table.bad.push_back({row.line, BadRow::NoColumn, int(f) + 1, false});
            } else
                table.bad.push_back({row.line, BadRow::TooManyFields, int(fields.size()), false});
            continue;
        }
        // Collected here first and added to the table only when the whole row is good. Columns the
        // header did not name stay empty.
        std::array<QString, Record::TextCount> texts;
        std::optional<qint32> number;
        std::optional<BadRow> bad;
        // Stops at the first problem, so a row is reported at most once.
        for (qsizetype f = 0; f < fields.size() && !bad; ++f) {
            const int c = columns[size_t(f)];
            if (c < 0) {
                // Under a field the header left blank, an empty value does no harm, but text would
                // be lost and is refused.
                if (!fields[f].isEmpty())
                    bad = BadRow{row.line, BadRow::NoColumn, int(f) + 1, false};
            } else if (c == 0) {
                bool ok = false;
                number = numberOf(fields[f], &ok);
                if (!ok) bad = BadRow{row.line, BadRow::NotNumber, 0, false, fields[f]};
            } else if (const auto kind = problem(fields[f], MaxText)) {
                bad = BadRow{row.line, *kind, c, false};
            } else {
                texts[size_t(c - 1)] = std::move(fields[f]);
            }
        }
        if (bad) {
            table.bad.push_back(std::move(*bad));
            continue;
        }
        table.rows.push_back(std::move(texts));
        // Holds no value when the number was blank or the file has no number column; prepare()
        // then assigns one.
        table.numbers.push_back(number);
    }
    return table;
}

namespace {

// A text of the file as a message quotes it: short enough to read.
QString quoted(const QString &text) {
    constexpr int kLongest = 30;
    // A text of 30 characters stays whole; one of 31 keeps its first 30 and gets an ellipsis.
    const QString t = text.size() > kLongest ? text.left(kLongest) + u'…' : text;
    return u'«' + t + u'»';
}

} // namespace

QString describe(const BadRow &bad, const std::array<QString, RecordModel::ColumnCount> &captions) {
    QString out = bad.header ? QStringLiteral("Строка %1 (заголовок): ").arg(bad.line)
                             : QStringLiteral("Строка %1: ").arg(bad.line);
    // For these kinds `column` is not a column index but a count of fields or a position from 1,
    // so they have to return before captions.at(): seven fields would be past the six captions,
    // and at() throws.
    switch (bad.kind) {
    case BadRow::TooManyFields:
        return out + QStringLiteral("полей больше шести (%1)").arg(bad.column);
    case BadRow::NoColumn:
        return out +
               QStringLiteral("текст в поле %1, которому заголовок не дал столбца").arg(bad.column);
    case BadRow::UnknownFirstRow:
        return out + quoted(bad.text) + QStringLiteral(" — не номер записи и не название столбца");
    default:
        break;
    }
    const QString &caption = captions.at(size_t(bad.column));
    // A column without a caption is named by its place counted from 1, so index 2 reads as 3.
    const QString column = caption.isEmpty() ? QStringLiteral("в столбце %1").arg(bad.column + 1)
                                             : QStringLiteral("в столбце «%1»").arg(caption);
    switch (bad.kind) {
    case BadRow::TooLong:
        // The limit shown has to be the one readCsv() applied: MaxCaption for a header, MaxText
        // for a record.
        return out + column +
               QStringLiteral(" больше %1 символов").arg(bad.header ? MaxCaption : MaxText);
    case BadRow::NotWindows1251:
        return out + column + QStringLiteral(" символы, которых нет в кодировке Windows-1251");
    case BadRow::LineBreak:
        return out + QStringLiteral("перевод строки ") + column;
    case BadRow::ControlCharacter:
        return out + QStringLiteral("управляющий символ ") + column;
    case BadRow::NotNumber:
        return out + column + QStringLiteral(" не номер записи: ") + quoted(bad.text);
    case BadRow::UnclosedQuote:
        // The range of lines is named only when the unclosed quote took more than its own line.
        return out + QStringLiteral("кавычка ") + column +
               (bad.lastLine > bad.line ? QStringLiteral(" не закрыта, строки %1–%2 не прочитаны")
                                              .arg(bad.line)
                                              .arg(bad.lastLine)
                                        : QStringLiteral(" не закрыта"));
    default:
        break;
    }
    return out;
}

QString describe(const Csv::Unreadable &unreadable, const QString &fileName) {
    const QString name = u'«' + fileName + u'»';
    const int line = unreadable.line;
    switch (unreadable.kind) {
    case Csv::Unreadable::NotText:
        return QStringLiteral("Файл %1 — не текст: в строке %2 есть байты, которых в тексте не "
                              "бывает. Импортировать можно только текст CSV")
            .arg(name)
            .arg(line);
    case Csv::Unreadable::StrayLine:
        return QStringLiteral("В файле %1 смешаны кодировки: файл в UTF-8, а строка %2 — в "
                              "другой кодировке. Сохраните файл в одной кодировке")
            .arg(name)
            .arg(line);
    case Csv::Unreadable::StrayUtf8Line:
        return QStringLiteral("В файле %1 смешаны кодировки: строка %2 в UTF-8, а другие строки "
                              "— в другой кодировке. Сохраните файл в одной кодировке")
            .arg(name)
            .arg(line);
    case Csv::Unreadable::NotUtf8:
        return QStringLiteral("Файл %1 не в кодировке UTF-8: строка %2 в другой кодировке. "
                              "Выберите другой тип файла")
            .arg(name)
            .arg(line);
    case Csv::Unreadable::Utf8Chosen1251:
        return QStringLiteral("Файл %1 в кодировке UTF-8, а не Windows-1251 (строка %2). "
                              "Выберите другой тип файла")
            .arg(name)
            .arg(line);
    }
    return QString();
}

Batch prepare(Table table, const RecordModel &records,
              const std::array<ValueHistory *, Record::TextCount> &histories) {
    Batch batch;
    batch.records.resize(table.rows.size());
    const bool empty = records.count() == 0;
    // New records count on from the number of records, not from the highest number in use: with 10
    // records the first row gets 11.
    const int first = records.count() + 1;
    for (size_t k = 0; k < table.rows.size(); ++k) {
        // Numbers from the file are kept only when the collection has no records. A row without
        // one then gets its place in the table, so the third row becomes 3. The size check also
        // covers a Table that carries no numbers.
        const std::optional<qint32> number =
            empty && k < table.numbers.size() ? table.numbers[k] : std::nullopt;
        batch.records[k].Number = number.value_or(first + int(k));
        // The texts move into the batch here, so the loop over the histories below has to read
        // them from batch.records.
        batch.records[k].Texts = std::move(table.rows[k]);
    }
    for (size_t h = 0; h < Record::TextCount; ++h) {
        // The editor's test: an exact match, letter case included.
        const TextList &entries = histories[h]->entries();
        QSet<QString> known;
        // Starts with the values the history has and grows with each new one, so a value that many
        // rows share is added once.
        known.reserve(entries.size() + qsizetype(batch.records.size()));
        for (const QString e : entries)
            known.insert(e);
        for (const Record &r : batch.records) {
            const QString &value = r.Texts[h];
            // An empty text stands for no value and does not enter a history.
            if (value.isEmpty() || known.contains(value)) continue;
            known.insert(value);
            batch.historyValues[h] << value;
        }
        // Sorting ahead pays off only for an empty history; for one with entries the new values
        // stay in the order of the file.
        if (entries.isEmpty()) sortForEmptyHistory(batch.historyValues[h]);
    }
    // Captions from a header read by position are for a collection without records; one that has
    // records keeps its own.
    if (records.count() == 0) batch.captions = std::move(table.captions);
    return batch;
}

void apply(Batch batch, RecordModel &records,
           const std::array<ValueHistory *, Record::TextCount> &histories) {
    // The numbers were counted on from the count() that prepare() saw, so a record appended in
    // between would clash with them.
    records.append(std::move(batch.records));
    for (size_t h = 0; h < Record::TextCount; ++h)
        histories[h]->insertMany(batch.historyValues[h]);
    // Caption 0 of the list belongs to column 1, as the "№" was cut off on reading. A header with
    // fewer captions leaves the remaining columns as they were.
    if (batch.captions)
        for (int c = 0; c < batch.captions->size() && c + 1 < RecordModel::ColumnCount; ++c)
            records.setCaption(c + 1, batch.captions->at(c));
}

} // namespace Exchange
