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

enum class Encoding { Utf8, Windows1251 };

// The field as it stands in a row: quoted when it has to be.
QString quote(const QString &field, QChar separator);
// Appends the first row of a file, fields quoted as needed, ended by CR LF. A
// field holding a comma, semicolon or tab is quoted whatever the separator:
// left bare, enough of them would outnumber the separators and make
// detectSeparator take the wrong one.
void appendFirstRow(QString &out, const QStringList &fields, QChar separator);

// The bytes of `text`: UTF-8 after a byte order mark, so that spreadsheets
// take it for UTF-8, or Windows-1251 with '?' for a character it lacks.
QByteArray encode(const QString &text, Encoding encoding);

// The text of a file. Without a chosen encoding: UTF-8 when the bytes start
// with its byte order mark or are valid UTF-8, else Windows-1251.
// `used` receives the encoding the text was read in.
QString decode(const QByteArray &bytes, std::optional<Encoding> chosen, Encoding *used = nullptr);

// Comma, semicolon or tab: the one found most often outside quotes on the
// first row; a comma when none is there.
QChar detectSeparator(QStringView text);

struct Row {
    int line = 0; // the line the row starts on, from 1
    QStringList fields;
};

// The rows of `text`. Empty lines are no rows; a quoted field may span lines,
// and a quote that is never closed runs to the end of the text.
std::vector<Row> parse(QStringView text, QChar separator);

} // namespace Csv
