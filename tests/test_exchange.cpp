// CSV and HTML out, CSV in: quoting, encodings, separators, headers and bad rows.
#include "Application.h"
#include "TestSupport.h"
#include "core/Cp1251.h"
#include "core/Csv.h"
#include "core/Exchange.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"

#include <QRandomGenerator>
#include <QTest>

using talmera::test::fixture;
using Rows = QList<QStringList>;
using Texts = std::array<QString, Record::TextCount>;

// The macro has to stand at file scope, outside any namespace, and before the type is used as a
// column of test data.
Q_DECLARE_METATYPE(Exchange::BadRow)

namespace {

// The narrow literals are read as UTF-8, so Cyrillic can be written directly in the rows.
QStringList sl(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}

Rows rows(std::initializer_list<std::initializer_list<const char *>> list) {
    Rows out;
    for (const auto &r : list)
        out << sl(r);
    return out;
}

Texts texts(const char *a, const char *b, const char *c, const char *d, const char *e) {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c), QString::fromUtf8(d),
            QString::fromUtf8(e)};
}

// The index is the column of the model: 0 is the number, and column c from 1 to 5 goes with
// Texts[c - 1]. The same names are what the expected messages quote.
const char16_t *const kCaptions[] = {u"№",    u"Название", u"Автор",
                                     u"Жанр", u"Кто взял", u"Комментарий"};

void setCaptions(RecordModel &m) {
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        m.setCaption(c, QString::fromUtf16(kCaptions[c]));
}

// Texts that need quoting in every way a CSV field can.
std::vector<Record> awkwardRecords() {
    // Record 2 has quotes, a comma and a semicolon in separate fields, so the two separators need
    // different fields quoted. Record 3 has spaces at both ends and signs from the upper half of
    // Windows-1251. Record 4 has no text at all but must still make a row.
    return {
        Record{1, texts("Группа крови", "Кино", "Рок", "", "")},
        Record{2, texts("\"Кавычки\" в начале", "a,b", "c;d", "\"\"", "x;y,z")},
        Record{3, texts("  пробелы  ", "Ёлка — №1 «ёлочки» „лапки“", "", "Маша", ",")},
        Record{4, texts("", "", "", "", "")},
    };
}

// What a round trip must keep: numbers out of turn, repeated and zero, a tab,
// texts a spreadsheet would compute, apostrophes.
std::vector<Record> trickyRecords() {
    // The numbers become 10, 3, 7 and 0, and the records added below bring a second 7 and a -2. An
    // import that sorted, renumbered or dropped repeats would therefore show.
    std::vector<Record> out = awkwardRecords();
    out[0].Number = 10;
    out[1].Number = 3;
    out[2].Number = 7;
    out[3].Number = 0;
    out.push_back(Record{7, texts("a\tb", "=1+2", "-", "@дом", "+7 495")});
    out.push_back(Record{-2, texts("'=HYPERLINK(\"x\")", "''-", "'", "- тире", "=")});
    return out;
}

// The fields and the line numbers are taken out separately, so that a failed comparison says which
// of the two is wrong.
Rows rowsOf(const std::vector<Csv::Row> &rows) {
    Rows out;
    for (const Csv::Row &r : rows)
        out << r.fields;
    return out;
}

QList<int> linesOf(const std::vector<Csv::Row> &rows) {
    QList<int> out;
    for (const Csv::Row &r : rows)
        out << r.line;
    return out;
}

// The texts given here are the tests' own literals, so one that Windows-1251 cannot hold is a
// mistake in the test and stops the program at once.
QByteArray cp1251(const QString &text) {
    QByteArray out;
    if (!Cp1251::encode(text, out)) qFatal("not Windows-1251");
    return out;
}

// The pointers only borrow: the array must outlive them. Their order is that of Record::Texts, so
// the first history belongs to the name.
std::array<ValueHistory *, Record::TextCount> pointers(std::array<ValueHistory, 5> &h) {
    return {&h[0], &h[1], &h[2], &h[3], &h[4]};
}

} // namespace

// The tests go from the parts (quoting, parsing, finding the separator, decoding) to the whole
// path. On that path readCsv turns bytes into a table of good rows, captions and bad rows, prepare
// fits the table to a collection and its histories, and apply carries that out. Nothing reaches
// the model before apply.
class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void quote_data();
    void quote();
    void exportBytes_data();
    void exportBytes();
    void parse_data();
    void parse();
    void separator_data();
    void separator();
    void decode_data();
    void decode();
    void roundTrip_data();
    void roundTrip();
    void badRows_data();
    void badRows();
    void importFile_data();
    void importFile();
    void headerIntoACollectionWithRecords_data();
    void headerIntoACollectionWithRecords();
    void exportFormat_data();
    void exportFormat();
    void calcFiles_data();
    void calcFiles();
    void importAddsRecordsAndHistoriesInOneStep();
    void captionsOnlyIntoAnEmptyCollection();
    void manyValuesTakeTheOrderOfOneByOne();
    void html();
};

// A field is put in quotes when it holds the separator in use, a quote or a line break. One that
// starts with =, +, - or @ also gets an apostrophe in front, so "=1+2" is written in quotes as
// '=1+2.
void TestExchange::quote_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "Кино"
                           << ","
                           << "Кино";
    QTest::newRow("empty") << ""
                           << ","
                           << "";
    QTest::newRow("comma") << "a,b"
                           << ","
                           << "\"a,b\"";
    QTest::newRow("semicolon, comma separator") << "a;b"
                                                << ","
                                                << "a;b";
    QTest::newRow("semicolon separator") << "a;b"
                                         << ";"
                                         << "\"a;b\"";
    QTest::newRow("tab separator") << "a\tb"
                                   << "\t"
                                   << "\"a\tb\"";
    QTest::newRow("quotes doubled") << "say \"hi\""
                                    << ","
                                    << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "a\nb"
                                << ","
                                << "\"a\nb\"";
    QTest::newRow("spaces kept as they are") << "  a  "
                                             << ","
                                             << "  a  ";
    // What a spreadsheet would compute is marked as text.
    QTest::newRow("formula") << "=1+2"
                             << ";"
                             << "\"'=1+2\"";
    QTest::newRow("plus") << "+7 495"
                          << ","
                          << "\"'+7 495\"";
    QTest::newRow("minus") << "-"
                           << ","
                           << "\"'-\"";
    QTest::newRow("at") << "@home"
                        << ","
                        << "\"'@home\"";
    // The mark has to be reversible. '=x already looks marked, so it gets a second apostrophe, and
    // reading takes one off again. An apostrophe before an ordinary letter is left alone both
    // ways.
    QTest::newRow("an apostrophe before a formula") << "'=x"
                                                    << ","
                                                    << "\"''=x\"";
    QTest::newRow("an apostrophe alone stays") << "'a"
                                               << ","
                                               << "'a";
    QTest::newRow("an equals sign inside stays") << "a=b"
                                                 << ","
                                                 << "a=b";
}

void TestExchange::quote() {
    QFETCH(QString, field);
    QFETCH(QString, separator);
    QFETCH(QString, quoted);
    QCOMPARE(Csv::quote(field, separator.at(0)), quoted);
}

void TestExchange::exportBytes_data() {
    QTest::addColumn<bool>("utf8");
    QTest::newRow("UTF-8") << true;
    QTest::newRow("Windows-1251") << false;
}

// The bytes written out by hand: a header, CR LF after every row, the
// encoding's bytes, a byte order mark before UTF-8 only.
void TestExchange::exportBytes() {
    QFETCH(bool, utf8);
    RecordModel m;
    setCaptions(m);
    // This caption is expected in quotes in both forms, even where the semicolon separates,
    // although the field a,b in a row of that form stays bare. The separator is found from the
    // first row, so a stray comma there must not be open to counting.
    m.setCaption(5, QStringLiteral("Заметки, разное"));
    m.append(awkwardRecords());
    // Inner quotes are doubled and then the field is wrapped: a text of two quotes comes out as
    // six, four for the doubled pair and two around them.
    QString text =
        QStringLiteral("№,Название,Автор,Жанр,Кто взял,\"Заметки, разное\"\r\n"
                       "1,Группа крови,Кино,Рок,,\r\n"
                       "2,\"\"\"Кавычки\"\" в начале\",\"a,b\",c;d,\"\"\"\"\"\",\"x;y,z\"\r\n"
                       "3,  пробелы  ,Ёлка — №1 «ёлочки» „лапки“,,Маша,\",\"\r\n"
                       "4,,,,,\r\n");
    // Windows-1251 for spreadsheets set to Russian conventions: semicolons.
    if (!utf8)
        text =
            QStringLiteral("№;Название;Автор;Жанр;Кто взял;\"Заметки, разное\"\r\n"
                           "1;Группа крови;Кино;Рок;;\r\n"
                           "2;\"\"\"Кавычки\"\" в начале\";a,b;\"c;d\";\"\"\"\"\"\";\"x;y,z\"\r\n"
                           "3;  пробелы  ;Ёлка — №1 «ёлочки» „лапки“;;Маша;,\r\n"
                           "4;;;;;\r\n");
    const QByteArray expected = utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : cp1251(text);
    QCOMPARE(Exchange::exportCsv(m, utf8 ? Csv::Encoding::Utf8 : Csv::Encoding::Windows1251),
             expected);
}

// The line given for a row is the one it starts on, counted from 1, whatever line ends the text
// uses.
void TestExchange::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("CR LF") << "a,b\r\nc,d\r\n"
                           << rows({{"a", "b"}, {"c", "d"}}) << QList<int>{1, 2};
    QTest::newRow("LF, no end") << "a,b\nc,d" << rows({{"a", "b"}, {"c", "d"}}) << QList<int>{1, 2};
    QTest::newRow("CR") << "a\rb\r" << rows({{"a"}, {"b"}}) << QList<int>{1, 2};
    QTest::newRow("empty lines are no rows") << "\r\na\r\n\r\n\nb\n"
                                             << rows({{"a"}, {"b"}}) << QList<int>{2, 5};
    // Two separators make three empty fields, and to the parser that is a row. Leaving out rows
    // without any text is done later, by readCsv.
    QTest::newRow("empty fields") << ",,\n" << rows({{"", "", ""}}) << QList<int>{1};
    QTest::newRow("quoted separator and quotes")
        << "\"a,b\",\"say \"\"hi\"\"\",\"\"\n"
        << rows({{"a,b", "say \"hi\"", ""}}) << QList<int>{1};
    QTest::newRow("line break inside quotes counts lines")
        << "\"one\r\ntwo\nthree\",x\nnext\n"
        << rows({{"one\r\ntwo\nthree", "x"}, {"next"}}) << QList<int>{1, 4};
    // A quote opens a quoted field only at the field's start; anywhere else it is an ordinary
    // character.
    QTest::newRow("stray quote in an unquoted field") << "5\" disk,b\n"
                                                      << rows({{"5\" disk", "b"}}) << QList<int>{1};
    QTest::newRow("text after a closing quote") << "\"ab\"c,d\n"
                                                << rows({{"abc", "d"}}) << QList<int>{1};
    // Without a closing quote the field takes the rest of the text, separators and the last line
    // end included.
    QTest::newRow("quote never closed") << "a,\"bc\nd,e\n"
                                        << rows({{"a", "bc\nd,e\n"}}) << QList<int>{1};
    QTest::newRow("separator at the very end") << "a," << rows({{"a", ""}}) << QList<int>{1};
}

void TestExchange::parse() {
    QFETCH(QString, text);
    QFETCH(Rows, rows);
    QFETCH(QList<int>, lines);
    const std::vector<Csv::Row> parsed = Csv::parse(text, u',');
    QCOMPARE(rowsOf(parsed), rows);
    QCOMPARE(linesOf(parsed), lines);
}

void TestExchange::separator_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::newRow("comma") << "a,b,c\n1;2\n"
                           << ",";
    // The comma is inside quotes and part of a text; the two semicolons outside them decide.
    QTest::newRow("semicolon") << "\"a,b\";c;d\n"
                               << ";";
    QTest::newRow("tab") << "a\tb\tc,d\n"
                         << "\t";
    // With no separator in the row, the comma is the answer, so a file of one column can be read
    // too.
    QTest::newRow("one column") << "a\nb\n"
                                << ",";
    QTest::newRow("after empty lines") << "\n\na;b\n"
                                       << ";";
    QTest::newRow("only the first row counts") << "a,b\nc;d;e;f\n"
                                               << ",";
}

void TestExchange::separator() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QCOMPARE(Csv::detectSeparator(text), separator.at(0));
}

void TestExchange::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("chosen"); // -1 detect, else the encoding
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("used");
    const int utf8 = int(Csv::Encoding::Utf8), win = int(Csv::Encoding::Windows1251);
    const QString word = QStringLiteral("Ёлка");
    // The mark decides the encoding and is not part of the decoded text.
    QTest::newRow("UTF-8 with a mark")
        << QByteArray("\xEF\xBB\xBF") + word.toUtf8() << -1 << word << utf8;
    QTest::newRow("UTF-8 without a mark") << word.toUtf8() << -1 << word << utf8;
    // Plain ASCII reads the same in both encodings; it is reported as UTF-8.
    QTest::newRow("ASCII") << QByteArray("abc") << -1 << QStringLiteral("abc") << utf8;
    // These bytes do not form valid UTF-8, and that is what makes detection turn to Windows-1251.
    QTest::newRow("Windows-1251") << cp1251(word) << -1 << word << win;
    // D0 81 is "Ё" in UTF-8, but an encoding that was chosen is obeyed, so the two bytes become
    // two letters. At this level nothing is refused; readCsv is what turns such a file down.
    QTest::newRow("Windows-1251 chosen for UTF-8 bytes")
        << QByteArray("\xD0\x81") << win << QStringLiteral("РЃ") << win;
    // None of the four bytes forms a valid UTF-8 sequence with its neighbour, so each gives one
    // replacement character.
    QTest::newRow("UTF-8 chosen for Windows-1251 bytes")
        << cp1251(word) << utf8 << QString(4, QChar::ReplacementCharacter) << utf8;
}

void TestExchange::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, chosen);
    QFETCH(QString, text);
    QFETCH(int, used);
    Csv::Encoding got{};
    // The table writes "detect" as -1, because an optional is not a column type here; it becomes
    // an empty optional.
    const auto encoding = chosen < 0 ? std::nullopt : std::optional(Csv::Encoding(chosen));
    QCOMPARE(Csv::decode(bytes, encoding, &got), text);
    QCOMPARE(int(got), used);
}

void TestExchange::roundTrip_data() {
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("detect");
    QTest::addColumn<QString>("caption"); // of column 2
    const QString one = QStringLiteral("Исполнитель; группа");
    QTest::newRow("UTF-8, detected") << true << true << one;
    QTest::newRow("UTF-8, chosen") << true << false << one;
    QTest::newRow("Windows-1251, detected") << false << true << one;
    QTest::newRow("Windows-1251, chosen") << false << false << one;
    // More than the header's five commas: the separator is still the comma.
    const QString many = QStringLiteral("Кто;с кем;где;когда;зачем;почему;как");
    // Seven words hold six semicolons against the five commas that separate the header. If the
    // caption were written without quotes, detection would choose the semicolon.
    QTest::newRow("UTF-8, semicolons outnumber commas") << true << true << many;
    QTest::newRow("Windows-1251, semicolons outnumber commas") << false << true << many;
}

// Export, then import into an empty collection: the same records and captions.
void TestExchange::roundTrip() {
    QFETCH(bool, utf8);
    QFETCH(bool, detect);
    QFETCH(QString, caption);
    const Csv::Encoding encoding = utf8 ? Csv::Encoding::Utf8 : Csv::Encoding::Windows1251;
    RecordModel source;
    setCaptions(source);
    source.setCaption(2, caption);
    source.setCaption(4, QStringLiteral("\"Кто\", взял"));
    // A caption that begins like a formula is marked on export as a field is, and must come back
    // without the apostrophe.
    source.setCaption(5, QStringLiteral("=Заметки"));
    source.append(trickyRecords());

    const Exchange::Table table = Exchange::readCsv(
        Exchange::exportCsv(source, encoding), detect ? std::nullopt : std::optional(encoding));
    QCOMPARE(int(table.encoding), int(encoding));
    QVERIFY(table.bad.empty());
    // The target starts with the standard captions, so the comparison at the end passes only if
    // the header's captions were taken over. Being empty, it also keeps the file's numbers.
    RecordModel target;
    setCaptions(target);
    std::array<ValueHistory, 5> histories;
    Exchange::apply(Exchange::prepare(table, target, pointers(histories)), target,
                    pointers(histories));
    QCOMPARE(target.records(), source.records());
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        QCOMPARE(target.caption(c), source.caption(c));
}

// A BadRow here is the line, the kind of trouble, the column (or, for too many fields, how many
// there were) and whether it is the header. A bad row is left out and listed, and the rows around
// it are still imported.
void TestExchange::badRows_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QList<Exchange::BadRow>>("bad");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("imported"); // names of the good rows
    using B = Exchange::BadRow;
    // "я" takes two bytes in UTF-8, so 99 of them are 198 bytes. The row that uses them shows that
    // the limit counts characters, not bytes.
    const QString hundred(100, u'я'), ninetyNine(99, u'я');
    QTest::newRow("a line break inside a field")
        << "№,Название,Автор\n1,Кино,\"Виктор\nЦой\"\n2,ДДТ,Шевчук\n"
        << QList<B>{{2, B::LineBreak, 2, false}}
        << sl({"Строка 2: перевод строки в столбце «Автор»"}) << sl({"ДДТ"});
    // Six fields are the most a row can fill: the number and five texts. The 7 in the expected
    // value is the count of fields, not a column.
    QTest::newRow("too many fields") << "1,a,b,c,d,e,f\n2,g\n"
                                     << QList<B>{{1, B::TooManyFields, 7, false}}
                                     << sl({"Строка 1: полей больше шести (7)"}) << sl({"g"});
    // Empty fields beyond the sixth lose no text, so the row is accepted.
    QTest::newRow("empty fields past the sixth are padding")
        << "1,a,,,,,,,\n"
        << QList<B>{} << QStringList() << sl({"a"});
    QTest::newRow("99 characters fit, 100 do not")
        << QStringLiteral("1,") + ninetyNine + QStringLiteral("\n2,x,") + hundred + u'\n'
        << QList<B>{{2, B::TooLong, 2, false}}
        << sl({"Строка 2: в столбце «Автор» больше 99 символов"}) << QStringList{ninetyNine};
    // Both characters of the Tokyo row are missing from Windows-1251, but a row is listed once.
    QTest::newRow("characters Windows-1251 lacks")
        << "1,Кино\n2,東京\n3,😀\n"
        << QList<B>{{2, B::NotWindows1251, 1, false}, {3, B::NotWindows1251, 1, false}}
        << sl({"Строка 2: в столбце «Название» символы, которых нет в кодировке "
               "Windows-1251",
               "Строка 3: в столбце «Название» символы, которых нет в кодировке "
               "Windows-1251"})
        << sl({"Кино"});
    QTest::newRow("a tab is a text's own") << "1,\"a\tb\"\n"
                                           << QList<B>{} << QStringList() << sl({"a\tb"});
    QTest::newRow("another control character")
        << "1,\"a\x01b\"\n"
        << QList<B>{{1, B::ControlCharacter, 1, false}}
        << sl({"Строка 1: управляющий символ в столбце «Название»"}) << QStringList();
    // The limit for a caption is 49 characters, lower than the 99 for a text. A bad header is
    // reported as a header, and the records below it are still read.
    QTest::newRow("a header too long for a caption")
        << QStringLiteral("№,") + QString(50, u'x') + QStringLiteral("\n1,a\n")
        << QList<B>{{1, B::TooLong, 1, true}}
        << sl({"Строка 1 (заголовок): в столбце «Название» больше 49 символов"}) << sl({"a"});
    QTest::newRow("the line a row starts on")
        << "\n№,Название\n\"1\",\"a\nb\"\n\n3,\"c\",d,e,f,g,h\n"
        << QList<B>{{3, B::LineBreak, 1, false}, {6, B::TooManyFields, 7, false}}
        << sl({"Строка 3: перевод строки в столбце «Название»", "Строка 6: полей больше шести (7)"})
        << QStringList();
    QTest::newRow("rows of empty fields are skipped")
        << "1,a\n,,,,,\n\n2,b\n"
        << QList<B>{} << QStringList() << sl({"a", "b"});
    // A number is enough to make a record, unlike a row in which every field is empty. An exported
    // record without texts relies on this to come back.
    QTest::newRow("a number alone is an empty record") << "7\n"
                                                       << QList<B>{} << QStringList() << sl({""});
}

void TestExchange::badRows() {
    QFETCH(QString, csv);
    QFETCH(QList<Exchange::BadRow>, bad);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, imported);
    const Exchange::Table table = Exchange::readCsv(csv.toUtf8(), std::nullopt);
    // QList is built from the vector because that is the column's type, and QCOMPARE needs the
    // same type on both sides.
    QCOMPARE(QList<Exchange::BadRow>(table.bad.begin(), table.bad.end()), bad);
    std::array<QString, RecordModel::ColumnCount> captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions[size_t(c)] = QString::fromUtf16(kCaptions[c]);
    QStringList described;
    for (const Exchange::BadRow &b : table.bad)
        described << Exchange::describe(b, captions);
    QCOMPARE(described, messages);
    QStringList names;
    // table.rows holds the texts of good rows only, so this list also shows that no bad row
    // slipped through.
    for (const Texts &t : table.rows)
        names << t[0];
    QCOMPARE(names, imported);
}

// Every row is read as if into a new collection. A header that starts with № and has names in
// other places is taken as an export: the fields keep their positions and the names become the
// captions. Without № in front, known names decide which column each field goes to.
void TestExchange::importFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("chosen");           // -1: found by the import
    QTest::addColumn<QStringList>("messages"); // the bad rows, or why the file is refused
    QTest::addColumn<QStringList>("records");  // number|texts, in a new collection
    QTest::addColumn<QStringList>("captions"); // of columns 1 to 5 after it
    const int utf8 = int(Csv::Encoding::Utf8), win = int(Csv::Encoding::Windows1251);
    const QStringList standard = sl({"Название", "Автор", "Жанр", "Кто взял", "Комментарий"});
    // Both helpers start from the same UTF-8 literal; u gives its bytes in UTF-8 and w in
    // Windows-1251. Joining their results makes the files of mixed encoding below.
    const auto u = [](const char *t) { return QString::fromUtf8(t).toUtf8(); };
    const auto w = [](const char *t) { return cp1251(QString::fromUtf8(t)); };

    // Columns placed by the header's names.
    QTest::newRow("header without №, Windows-1251")
        << w("Название;Автор;Жанр\r\nПесняры;Мулявин;Фолк\r\nДДТ;Шевчук;Рок\r\n") << -1
        << QStringList() << sl({"1|Песняры|Мулявин|Фолк||", "2|ДДТ|Шевчук|Рок||"}) << standard;
    QTest::newRow("header without №, tabs")
        << u("Название\tАвтор\nПесняры\tМулявин\n") << -1 << QStringList()
        << sl({"1|Песняры|Мулявин|||"}) << standard;
    // № is the second field, so the names place the columns: 10 is read as the number and "Цой"
    // goes to the author, although it stands first.
    QTest::newRow("header in another order, № inside")
        << u("Автор,№,Комментарий,Название\nЦой,10,Лучший,Кино\n") << -1 << QStringList()
        << sl({"10|Кино|Цой|||Лучший"}) << standard;
    // What Export wrote comes back as it was, captions and all.
    QTest::newRow("an exported header with captions in another order")
        << u("№,Автор,Название\n5,Цой,Кино\n") << -1 << QStringList() << sl({"5|Цой|Кино|||"})
        << sl({"Автор", "Название", "Жанр", "Кто взял", "Комментарий"});
    QTest::newRow("header names, case and spaces aside")
        << u(" название ; АВТОР\nКино;Цой\n") << -1 << QStringList() << sl({"1|Кино|Цой|||"})
        << standard;
    QTest::newRow("header with a field it does not name")
        << u("Название,,Жанр\nКино,,Рок\nДДТ,Шевчук,Рок\n") << -1
        << sl({"Строка 3: текст в поле 2, которому заголовок не дал столбца"})
        << sl({"1|Кино||Рок||"}) << standard;
    // Without a header every row starts with its number.
    QTest::newRow("no header, a name where the number goes")
        << w("Песняры;Мулявин\nДДТ;Шевчук\n3;Кино;Цой\n") << -1
        << sl({"Строка 1: «Песняры» — не номер записи и не название столбца",
               "Строка 2: в столбце «№» не номер записи: «ДДТ»"})
        << sl({"3|Кино|Цой|||"}) << standard;
    // The names are new, but № comes first, so they become captions. Rows with an empty number are
    // numbered from 1.
    QTest::newRow("a header from other captions, the № column empty")
        << u("№,Альбом,Исполнитель\n,Кино,Цой\n,ДДТ,Шевчук\n") << -1 << QStringList()
        << sl({"1|Кино|Цой|||", "2|ДДТ|Шевчук|||"})
        << sl({"Альбом", "Исполнитель", "Жанр", "Кто взял", "Комментарий"});
    // Numbers may be out of order, repeated or zero. The last row has none and gets 6, its place
    // among the records, not one more than the largest.
    QTest::newRow("numbers kept as the file has them")
        << u("№,Название\n10,a\n3,b\n7,c\n0,d\n7,e\n,f\n") << -1 << QStringList()
        << sl({"10|a||||", "3|b||||", "7|c||||", "0|d||||", "7|e||||", "6|f||||"}) << standard;
    QTest::newRow("an unclosed quote")
        << u("1,a\n2,\"b\n3,c\n4,d\n") << -1
        << sl({"Строка 2: кавычка в столбце «Название» не закрыта, строки 2–4 не прочитаны"})
        << sl({"1|a||||"}) << standard;
    // Encodings.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Each UTF-16 unit is written as two bytes by hand: № is U+2116, so it becomes 16 21 in the
    // first array and 21 16 in the second.
    for (QChar c : QStringLiteral("№;Название\r\n5;Ёлка\r\n")) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16 little-endian")
        << le << -1 << QStringList() << sl({"5|Ёлка||||"}) << standard;
    // The byte order mark outweighs the encoding that was chosen.
    QTest::newRow("UTF-16 big-endian, UTF-8 chosen")
        << be << utf8 << QStringList() << sl({"5|Ёлка||||"}) << standard;
    QByteArray binary = u("1,a\n2,b");
    // The length is given because the bytes include zeros, at which a plain C string would end.
    binary += QByteArray("\x00\x01\x02\xFF\x00", 5);
    QTest::newRow("not text")
        << binary << -1
        << sl({"Файл «x.csv» — не текст: в строке 2 есть байты, которых в тексте не бывает. "
               "Импортировать можно только текст CSV"})
        << QStringList() << standard;
    QTest::newRow("a Windows-1251 line in UTF-8")
        << u("1,Ёлка\n2,Кино\n") + w("3,Цой\n") + u("4,Рок\n") << -1
        << sl({"В файле «x.csv» смешаны кодировки: файл в UTF-8, а строка 3 — в другой "
               "кодировке. Сохраните файл в одной кодировке"})
        << QStringList() << standard;
    QTest::newRow("a UTF-8 line in Windows-1251")
        << w("1;Ёлка\n2;Кино\n") + u("3;Цой\n") + w("4;Рок\n") << -1
        << sl({"В файле «x.csv» смешаны кодировки: строка 3 в UTF-8, а другие строки — в "
               "другой кодировке. Сохраните файл в одной кодировке"})
        << QStringList() << standard;
    QTest::newRow("Windows-1251 with UTF-8 chosen")
        << w("1;abc\n2;Кино\n") << utf8
        << sl({"Файл «x.csv» не в кодировке UTF-8: строка 2 в другой кодировке. Выберите "
               "другой тип файла"})
        << QStringList() << standard;
    QTest::newRow("UTF-8 with Windows-1251 chosen")
        << u("1;abc\n2;Кино\n") << win
        << sl({"Файл «x.csv» в кодировке UTF-8, а не Windows-1251 (строка 2). Выберите "
               "другой тип файла"})
        << QStringList() << standard;
    // What our export marked as text comes back as it was.
    QTest::newRow("formula marks")
        << u("1;\"'=1+2\"\n2;'-5\n3;''@x\n4;'plain\n5;'\n") << -1 << QStringList()
        << sl({"1|=1+2||||", "2|-5||||", "3|'@x||||", "4|'plain||||", "5|'||||"}) << standard;
}

// A file imported into a new collection: what is listed, what becomes records.
void TestExchange::importFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, chosen);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, records);
    QFETCH(QStringList, captions);
    const Exchange::Table table =
        Exchange::readCsv(bytes, chosen < 0 ? std::nullopt : std::optional(Csv::Encoding(chosen)));
    RecordModel target;
    setCaptions(target);
    std::array<QString, RecordModel::ColumnCount> names;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        names[size_t(c)] = target.caption(c);
    QStringList described;
    // unreadable is set when the whole file is refused. Its message goes into the same list as
    // those for bad rows, so one column of the table covers both.
    if (table.unreadable)
        described << Exchange::describe(*table.unreadable, QStringLiteral("x.csv"));
    for (const Exchange::BadRow &b : table.bad)
        described << Exchange::describe(b, names);
    QCOMPARE(described, messages);
    std::array<ValueHistory, 5> histories;
    // The table is applied even when the file was refused. Such a table must add no record and
    // leave the captions as they were, which the comparisons below confirm.
    Exchange::apply(Exchange::prepare(table, target, pointers(histories)), target,
                    pointers(histories));
    QStringList got;
    for (int i = 0; i < target.count(); ++i) {
        const Record r = target.at(i);
        // A record is written as its number and five texts with bars between, so an empty text
        // shows as two bars together: "1|Кино||Рок||" has no author and no one who took it.
        got << QString::number(r.Number) + u'|' +
                   QStringList(r.Texts.begin(), r.Texts.end()).join(u'|');
    }
    QCOMPARE(got, records);
    QStringList after;
    for (int c = 1; c < RecordModel::ColumnCount; ++c)
        after << target.caption(c);
    QCOMPARE(after, captions);
}

void TestExchange::headerIntoACollectionWithRecords_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("record"); // the one added after the one there
    // The header has the artist first, and the collection's own captions send "Цой" to column 2.
    // The file's number 1 is not used: the new record is numbered 2, after the one there.
    QTest::newRow("the collection's captions, with №") << "№;Исполнитель;Альбом\n1;Цой;Кино\n"
                                                       << "2|Кино|Цой|||";
    // The standard names are understood even though this collection has renamed two of them.
    QTest::newRow("a new collection's captions") << "Автор,Название,Кто взял\nЦой,Кино,Маша\n"
                                                 << "2|Кино|Цой||Маша|";
    // "Группа" matches no column. Although "Альбом" does, the fields then go in by position, so
    // "Цой" lands in the first text.
    QTest::newRow("captions the collection does not have, with №")
        << "№,Группа,Альбом\n1,Цой,Кино\n"
        << "2|Цой|Кино|||";
}

// Into a collection with records the header's names place the columns; its
// captions stay.
void TestExchange::headerIntoACollectionWithRecords() {
    QFETCH(QString, csv);
    QFETCH(QString, record);
    RecordModel target;
    setCaptions(target);
    target.setCaption(1, QStringLiteral("Альбом"));
    target.setCaption(2, QStringLiteral("Исполнитель"));
    target.append(Record{1, {}});
    std::array<QString, RecordModel::ColumnCount> captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions[size_t(c)] = target.caption(c);
    // Unlike the other calls here, this one hands readCsv the collection's captions, which it
    // needs to match the header's names with columns.
    const Exchange::Table table = Exchange::readCsv(csv.toUtf8(), std::nullopt, captions, false);
    QVERIFY(table.bad.empty());
    std::array<ValueHistory, 5> histories;
    Exchange::apply(Exchange::prepare(table, target, pointers(histories)), target,
                    pointers(histories));
    QCOMPARE(target.count(), 2);
    const Record r = target.at(1);
    QCOMPARE(QString::number(r.Number) + u'|' +
                 QStringList(r.Texts.begin(), r.Texts.end()).join(u'|'),
             record);
    QCOMPARE(target.caption(1), QStringLiteral("Альбом"));
    QCOMPARE(target.caption(2), QStringLiteral("Исполнитель"));
}

void TestExchange::exportFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("format");
    using F = Exchange::Format;
    QTest::newRow("a page named with CSV chosen") << "page.html" << int(F::CsvUtf8) << int(F::Html);
    QTest::newRow(".HTM") << "a/page.HTM" << int(F::CsvWindows1251) << int(F::Html);
    // The name asks for CSV but the chosen type says nothing of its encoding, so UTF-8 is used.
    QTest::newRow("a CSV name with the page chosen")
        << "disks.csv" << int(F::Html) << int(F::CsvUtf8);
    QTest::newRow("a CSV name keeps the chosen encoding")
        << "disks.csv" << int(F::CsvWindows1251) << int(F::CsvWindows1251);
    // .txt points to no format, so the chosen type stands.
    QTest::newRow("another extension keeps the chosen type")
        << "disks.txt" << int(F::Html) << int(F::Html);
}

void TestExchange::exportFormat() {
    QFETCH(QString, name);
    QFETCH(int, chosen);
    QFETCH(int, format);
    QCOMPARE(int(Exchange::formatFor(name, Exchange::Format(chosen))), format);
}

void TestExchange::calcFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("separator");
    QTest::newRow("comma, UTF-8") << "calc/disks-utf8.csv" << int(Csv::Encoding::Utf8) << ",";
    QTest::newRow("semicolon, Windows-1251")
        << "calc/disks-cp1251.csv" << int(Csv::Encoding::Windows1251) << ";";
}

// What LibreOffice Calc wrote from the table in calc/disks.fods.
void TestExchange::calcFiles() {
    QFETCH(QString, file);
    QFETCH(int, encoding);
    QFETCH(QString, separator);
    // Encoding and separator are left for readCsv to find, as for a file the user has just picked.
    const Exchange::Table table = Exchange::readCsv(fixture(qPrintable(file)), std::nullopt);
    QCOMPARE(int(table.encoding), encoding);
    QCOMPARE(table.separator, separator.at(0));
    QVERIFY(table.bad.empty());
    // If no header was recognised, value_or gives an empty list and the comparison fails with a
    // message, instead of reading an optional without a value.
    QCOMPARE(table.captions.value_or(QStringList()),
             sl({"Альбом", "Исполнитель", "Жанр", "Кто взял", "Заметки; разное"}));
    // The texts hold separators of both kinds, nested quotes, spaces at the ends and a name made
    // of digits, which must stay a text. Numbers are not part of table.rows.
    const std::vector<Texts> expected = {
        texts("Группа крови", "Кино", "Рок", "", "Альбом 1988 года, с песней \"Кончится лето\""),
        texts("Ночь; день", "ДДТ", "Рок, панк", "Маша", ""),
        texts("\"Кавычки\" в начале", "Sting", "Pop", "", "a,b;c \"d\" \"\"e\"\""),
        texts("Ёлка — праздник №1", "Дед Мороз", "Детское", "Петя", "«ёлочки» и „лапки“"),
        texts("1987", "  с пробелами  ", "", "", ""),
    };
    QCOMPARE(table.rows, expected);
}

void TestExchange::importAddsRecordsAndHistoriesInOneStep() {
    RecordModel records;
    setCaptions(records);
    records.append(Record{1, {QStringLiteral("Было"), {}, {}, {}, {}}});
    std::array<ValueHistory, 5> histories;
    // "Кино" is in the history beforehand, so the file's "Кино" must not be added again while
    // "кино" must.
    histories[1].insert(QStringLiteral("Кино"));
    const Exchange::Table table = Exchange::readCsv(QStringLiteral("№,Название,Автор\n"
                                                                   "40,Группа крови,Кино\n"
                                                                   "41,Звезда,кино\n"
                                                                   "42,Звезда,Кино\n"
                                                                   "43,,ДДТ\n")
                                                        .toUtf8(),
                                                    std::nullopt);
    // The signals are connected after the first record is added, so only what apply does is
    // counted.
    int resets = 0, inserts = 0;
    QObject::connect(&records, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&records, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    Exchange::apply(Exchange::prepare(table, records, pointers(histories)), records,
                    pointers(histories));
    // Either a reset or an insertion will do, but just one of them. A signal for each row would
    // make an attached view update once per record.
    QCOMPARE(resets + inserts, 1); // one step for the list, however many rows
    QCOMPARE(records.count(), 5);
    for (int i = 0; i < records.count(); ++i)
        QCOMPARE(records.at(i).Number, i + 1); // numbered after the last, not as in the file
    QCOMPARE(records.at(4).Texts[1], QStringLiteral("ДДТ"));
    // As the editor's OK adds them: non-empty, an exact match counts, case does not.
    QCOMPARE(histories[0].entries(),
             (QStringList{QStringLiteral("Группа крови"), QStringLiteral("Звезда")}));
    // "кино" differs from "Кино" in case only, so it is a value of its own and stands after the
    // older one. "ДДТ" comes from a record without a name: each text is added on its own.
    QCOMPARE(histories[1].entries(),
             (QStringList{QStringLiteral("ДДТ"), QStringLiteral("Кино"), QStringLiteral("кино")}));
    // The file has no third text column, and empty texts do not enter a history.
    QVERIFY(histories[2].entries().isEmpty());
}

void TestExchange::captionsOnlyIntoAnEmptyCollection() {
    const QByteArray csv = QStringLiteral("№,Альбом,Исполнитель\n1,a,b\n").toUtf8();
    // The same file is imported twice. Only the collection without records may take its captions,
    // because in the other one they already describe existing data.
    for (bool empty : {true, false}) {
        RecordModel records;
        setCaptions(records);
        if (!empty) records.append(Record{1, {}});
        std::array<ValueHistory, 5> histories;
        Exchange::apply(
            Exchange::prepare(Exchange::readCsv(csv, std::nullopt), records, pointers(histories)),
            records, pointers(histories));
        QCOMPARE(records.caption(1), empty ? QStringLiteral("Альбом") : QStringLiteral("Название"));
        QCOMPARE(records.caption(2),
                 empty ? QStringLiteral("Исполнитель") : QStringLiteral("Автор"));
        QCOMPARE(records.caption(3), QStringLiteral("Жанр")); // the header named no more
    }
}

// Thousands of values, some equal but for case, some repeated, in no order:
// the histories end as if each record had been confirmed in the editor.
void TestExchange::manyValuesTakeTheOrderOfOneByOne() {
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    QRandomGenerator random(16);
    const QStringList words = {QStringLiteral("кино"), QStringLiteral("Кино"),
                               QStringLiteral("ёж"),   QStringLiteral("Еж"),
                               QStringLiteral("abc"),  QStringLiteral("ABC"),
                               QStringLiteral("1999"), QStringLiteral("zebra")};
    QString csv;
    // A row looks like "1,кино 17,ABC". Names are drawn from 8 words and 6000 numbers, so most
    // differ but some repeat; authors come from the 8 words alone, so they repeat heavily.
    for (int i = 0; i < 12000; ++i)
        csv += QStringLiteral("%1,%2 %3,%4\n")
                   .arg(i + 1)
                   .arg(words.at(random.bounded(int(words.size()))))
                   .arg(random.bounded(6000))
                   .arg(words.at(random.bounded(int(words.size()))));
    RecordModel records;
    std::array<ValueHistory, 5> histories;
    Exchange::apply(Exchange::prepare(Exchange::readCsv(csv.toUtf8(), std::nullopt), records,
                                      pointers(histories)),
                    records, pointers(histories));
    QCOMPARE(records.count(), 12000);
    for (int h : {0, 1}) {
        // This history is built as the editor would build it: value by value in the order of the
        // records, passing over exact repeats. The order of insertion matters, because it settles
        // the order of values equal but for case.
        ValueHistory oneByOne;
        for (int i = 0; i < records.count(); ++i) {
            const QString v = records.at(i).Texts[size_t(h)]; // records are decoded as asked for
            if (!oneByOne.containsExact(v)) oneByOne.insert(v);
        }
        // The name history must have grown beyond 4096 values, so that the comparison covers a
        // long list. Of authors there can be eight at most, so more than none is enough.
        QVERIFY(histories[size_t(h)].count() > (h == 0 ? 4096 : 0));
        QCOMPARE(histories[size_t(h)].entries(), oneByOne.entries());
    }
}

void TestExchange::html() {
    RecordModel records;
    setCaptions(records);
    // Captions come from the user as texts do, so they must be escaped as well; this one would
    // turn bold if they were not.
    records.setCaption(5, QStringLiteral("<b>Заметки</b>"));
    records.append(awkwardRecords());
    records.append(Record{
        5,
        {QStringLiteral("<script>alert(1)</script>"), QStringLiteral("Tom & Jerry"), {}, {}, {}}});
    // The four strings are the title, the author, the date of creation and the date of change, in
    // that order. The title and the author hold characters that HTML reserves.
    const QString page = QString::fromUtf8(
        Exchange::exportHtml({QStringLiteral("Моя <фонотека>"), QStringLiteral("Иван & Co"),
                              QStringLiteral("01.02.2003"), QStringLiteral("22.12.2026")},
                             records));
    QVERIFY(page.startsWith(QLatin1String("<!DOCTYPE html>")));
    QVERIFY(page.contains(QLatin1String("<meta charset=\"utf-8\">")));
    QVERIFY(page.contains(QStringLiteral("<title>Моя &lt;фонотека&gt;</title>")));
    QVERIFY(page.contains(QStringLiteral("<h1>Моя &lt;фонотека&gt;</h1>")));
    QVERIFY(page.contains(QStringLiteral("<p>Автор: Иван &amp; Co</p>")));
    QVERIFY(page.contains(QStringLiteral("<p>Дата создания: 01.02.2003</p>")));
    QVERIFY(page.contains(QStringLiteral("<p>Дата изменения: 22.12.2026</p>")));
    QVERIFY(page.contains(QStringLiteral("<th>&lt;b&gt;Заметки&lt;/b&gt;</th></tr>\n</thead>")));
    // The row is compared whole, so it also fixes that empty texts still get their cells; without
    // them the later columns would shift.
    QVERIFY(page.contains(
        QStringLiteral("<tr><td class=\"number\">5</td><td>&lt;script&gt;alert(1)&lt;/script&gt;"
                       "</td><td>Tom &amp; Jerry</td><td></td><td></td><td></td></tr>")));
    QVERIFY(page.contains(QStringLiteral("<td>&quot;Кавычки&quot; в начале</td>")));
    // The escaped form was found above; this makes sure that the raw tag is nowhere else on the
    // page.
    QVERIFY(!page.contains(QLatin1String("<script>")));
    // Five records and the header make six rows. The count looks for the bare tag, so giving the
    // rows an attribute would break it.
    QCOMPARE(page.count(QLatin1String("<tr>")), 1 + records.count());
    // This style makes a browser repeat the header row on every printed page of a long table.
    QVERIFY(page.contains(QLatin1String("thead { display: table-header-group; }")));
}

TALMERA_TEST_MAIN(TestExchange)
#include "test_exchange.moc"
