#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// Comma-separated text as RFC 4180 describes it: fields in double quotes when
// they hold the separator, a quote or a line break, a quote inside doubled,
// rows ended by CR LF. Reading is lenient where spreadsheets are: LF or CR
// alone also end a row, and a stray quote inside an unquoted field is kept.
namespace Csv {

// UTF-16 is only read, and only after its byte order mark.
enum class Encoding { Utf8, Windows1251, Utf16 };

// The field as it stands in a row: quoted when it has to be. A text a
// spreadsheet would take for a formula (starting with =, +, - or @) gets an
// apostrophe before it, the mark spreadsheets keep for "this is text", and
// quotes: the spreadsheet shows it, never computes it. A text that already
// starts with apostrophes before such a character gets one more, so that
// unmark() gives back every text exactly.
QString quote(const QString &field, QChar separator);
// The text of a field written by quote(): one apostrophe fewer where quote()
// added one.
QString unmark(const QString &field);
// Appends the first row of a file, fields quoted as needed, ended by CR LF. A
// field holding a comma, semicolon or tab is quoted whatever the separator:
// left bare, enough of them would outnumber the separators and make
// detectSeparator take the wrong one.
void appendFirstRow(QString &out, const QStringList &fields, QChar separator);

// The bytes of `text`: UTF-8 after a byte order mark, so that spreadsheets
// take it for UTF-8, or Windows-1251 with '?' for a character it lacks.
QByteArray encode(const QString &text, Encoding encoding);

// The text of a file. After a UTF-16 byte order mark: UTF-16, whatever was
// chosen. Without a chosen encoding: UTF-8 when the bytes start with its byte
// order mark or are valid UTF-8, else Windows-1251. `used` receives the
// encoding the text was read in.
QString decode(const QByteArray &bytes, std::optional<Encoding> chosen, Encoding *used = nullptr);

// Why a file cannot be read as text at all, or not in one encoding.
struct Unreadable {
    enum Kind {
        NotText,        // bytes no text holds (NUL)
        StrayLine,      // a file in UTF-8 with a line in another encoding
        StrayUtf8Line,  // a file in another encoding with a line in UTF-8
        NotUtf8,        // UTF-8 chosen, a line is not
        Utf8Chosen1251, // Windows-1251 chosen, the file is UTF-8
    };
    Kind kind = NotText;
    int line = 0; // the first line that shows it, from 1
    bool operator==(const Unreadable &) const = default;
};
// What keeps `bytes` from being read as text in `chosen` (or in the encoding
// found when none is chosen); nothing when they can be.
std::optional<Unreadable> checkText(const QByteArray &bytes, std::optional<Encoding> chosen);

// Comma, semicolon or tab: the one found most often outside quotes on the
// first row; a comma when none is there.
QChar detectSeparator(QStringView text);

struct Row {
    int line = 0; // the line the row starts on, from 1
    QStringList fields;
    int unclosed = -1; // the field whose quote is never closed, when one is not
};

// The rows of `text`. Empty lines are no rows; a quoted field may span lines,
// and a quote that is never closed runs to the end of the text.
std::vector<Row> parse(QStringView text, QChar separator);

} // namespace Csv
