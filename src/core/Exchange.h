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

// A header row of the six column captions, then one row per record: its
// number and five texts.
QByteArray exportCsv(const RecordModel &records, Csv::Encoding encoding, QChar separator = u',');
// A page in UTF-8 with the name, author and dates above the table.
QByteArray exportHtml(const Heading &heading, const RecordModel &records);

// A row of the file that cannot become a record (or a header that cannot
// give captions), and why.
struct BadRow {
    enum Kind { TooManyFields, TooLong, NotWindows1251, LineBreak, ControlCharacter };
    int line = 0;
    Kind kind = TooManyFields;
    int column = 0;      // the offending column, 1 to 5; for TooManyFields the count of fields
    bool header = false; // the header row, whose texts are captions
    bool operator==(const BadRow &) const = default;
};

// A CSV file as import reads it.
struct Table {
    Csv::Encoding encoding = Csv::Encoding::Utf8;
    QChar separator = u',';
    // The captions of columns 1 to 5 in a header row that could give them:
    // the first row is a header when its first field is not a number.
    std::optional<QStringList> captions;
    std::vector<std::array<QString, Record::TextCount>> rows; // the good rows' five texts
    std::vector<BadRow> bad;
};

// Reads the rows of a CSV file: number (not used: imported records are
// numbered after the last) and five texts. A row of empty fields is skipped,
// empty fields past the sixth are ignored, and any other row a record cannot
// hold is a bad row.
Table readCsv(const QByteArray &bytes, std::optional<Csv::Encoding> encoding);

// One line of the message about a bad row, naming the column by `captions`.
QString describe(const BadRow &bad, const std::array<QString, RecordModel::ColumnCount> &captions);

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

// The batch for `table`'s good rows. The header's captions are taken only
// into a collection without records.
Batch prepare(Table table, const RecordModel &records,
              const std::array<ValueHistory *, Record::TextCount> &histories);
// Appends the records, adds the values to the histories and sets the captions.
void apply(Batch batch, RecordModel &records,
           const std::array<ValueHistory *, Record::TextCount> &histories);

} // namespace Exchange
