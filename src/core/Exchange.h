#pragma once

#include "Csv.h"
#include "RecordModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class ValueHistory;

// The records in and out of other programs: CSV for spreadsheets, both ways,
// and an HTML page of the catalogue for a browser.
namespace Exchange {

inline constexpr int MaxText = 99;    // a record text, as the editor allows
inline constexpr int MaxCaption = 49; // a column caption

// What the HTML page shows above the table.
struct Heading {
    QString Name, Author, CreationDate, ModificationDate;
};

// The captions of a new collection's columns.
std::array<QString, RecordModel::ColumnCount> newCaptions();

// The separator a spreadsheet expects in a CSV file of that encoding: the
// comma in UTF-8, the semicolon where Russian conventions (a decimal comma)
// go with Windows-1251.
QChar separatorFor(Csv::Encoding encoding);

// A header row of the six column captions, then one row per record: its
// number and five texts.
QByteArray exportCsv(const RecordModel &records, Csv::Encoding encoding);
QByteArray exportCsv(const RecordModel &records, Csv::Encoding encoding, QChar separator);
// A page in UTF-8 with the name, author and dates above the table.
QByteArray exportHtml(const Heading &heading, const RecordModel &records);

// What Export writes.
enum class Format { CsvUtf8, CsvWindows1251, Html };
// The format for the file name typed: the one its extension names (.csv, or
// .html and .htm), else the chosen one. A .csv name with the page chosen is a
// CSV file in UTF-8.
Format formatFor(const QString &fileName, Format chosen);
QByteArray exportAs(Format format, const Heading &heading, const RecordModel &records);

// A row of the file that cannot become a record (or a header that cannot
// give captions), and why.
struct BadRow {
    enum Kind {
        TooManyFields,    // more than six fields where the file has no header naming them
        TooLong,          // a text longer than a record (or a caption) holds
        NotWindows1251,   // characters the collection file cannot hold
        LineBreak,        // a line break inside a text
        ControlCharacter, // another control character (a tab is a text's own)
        NotNumber,        // the number column holds something else
        NoColumn,         // a text in a field the header gives no column
        UnknownFirstRow,  // a first row that is neither a record nor a header
        UnclosedQuote,    // a quote never closed: the field runs to the end of the file
    };
    BadRow() = default;
    BadRow(int line, Kind kind, int column, bool header = false, QString text = {},
           int lastLine = 0)
        : line(line), kind(kind), column(column), header(header), text(std::move(text)),
          lastLine(lastLine) {}
    int line = 0;
    Kind kind = TooManyFields;
    // The offending column, 0 to 5; for TooManyFields the count of fields,
    // for NoColumn and UnknownFirstRow the field, from 1.
    int column = 0;
    bool header = false; // the header row, whose texts are captions
    QString text;        // for NotNumber and UnknownFirstRow, the field
    int lastLine = 0;    // for UnclosedQuote, the last line of the file
    bool operator==(const BadRow &) const = default;
};

// A CSV file as import reads it.
struct Table {
    Csv::Encoding encoding = Csv::Encoding::Utf8;
    QChar separator = u',';
    // When set, nothing in the file is read: it is not text, or not in one
    // encoding, or not in the one chosen.
    std::optional<Csv::Unreadable> unreadable;
    // The captions of columns 1 to 5 in a header row that gives them: one
    // that starts with "№" and does not name the columns as they are.
    std::optional<QStringList> captions;
    std::vector<std::array<QString, Record::TextCount>> rows; // the good rows' five texts
    std::vector<std::optional<qint32>> numbers; // the good rows' numbers where the file gives one
    std::vector<BadRow> bad;
};

// Reads the rows of a CSV file: number and five texts. The first row is a
// header when it names columns: by their captions in `captions` (the
// collection's) or as a new collection has them, in any order, with or
// without "№", letter case and spaces around aside; or when it starts with
// "№", as Export writes it: then, into a collection without records
// (`empty`), or when its names are not all captions, the fields are the
// number and the five texts in turn and the header's texts are captions, so
// such a collection becomes what was exported, captions and all.
// Without a header the fields are the number and the five texts in turn.
// A row of empty fields is skipped, empty fields past the last column are
// ignored, and any other row a record cannot hold is a bad row: nothing is
// left out unlisted.
Table readCsv(const QByteArray &bytes, std::optional<Csv::Encoding> encoding,
              const std::array<QString, RecordModel::ColumnCount> &captions = newCaptions(),
              bool empty = true);

// One line of the message about a bad row, naming the column by `captions`.
QString describe(const BadRow &bad, const std::array<QString, RecordModel::ColumnCount> &captions);
// The message about a file that cannot be read, named `fileName`.
QString describe(const Csv::Unreadable &unreadable, const QString &fileName);

// Everything an import adds to the collection, prepared so that applying it
// is one step.
struct Batch {
    std::vector<Record> records; // numbered after the last record
    // Per history, the values that are new to it, each once: what confirming
    // each record in the editor would add. Their order is the history's own
    // when the history is empty, else the order in which they first come.
    std::array<QStringList, Record::TextCount> historyValues;
    std::optional<QStringList> captions; // for columns 1 onwards
};

// The batch for `table`'s good rows. Into a collection without records the
// records keep the file's numbers (a row without one gets its place in the
// list) and the header's captions are taken; into one with records they are
// numbered after the last.
Batch prepare(Table table, const RecordModel &records,
              const std::array<ValueHistory *, Record::TextCount> &histories);
// Appends the records, adds the values to the histories and sets the captions.
void apply(Batch batch, RecordModel &records,
           const std::array<ValueHistory *, Record::TextCount> &histories);

} // namespace Exchange
