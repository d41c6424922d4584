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

Q_DECLARE_METATYPE(Exchange::BadRow)

namespace {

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

const char16_t *const kCaptions[] = {u"№",    u"Название", u"Автор",
                                     u"Жанр", u"Кто взял", u"Комментарий"};

void setCaptions(RecordModel &m) {
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        m.setCaption(c, QString::fromUtf16(kCaptions[c]));
}

// Texts that need quoting in every way a CSV field can.
std::vector<Record> awkwardRecords() {
    return {
        Record{1, texts("Группа крови", "Кино", "Рок", "", "")},
        Record{2, texts("\"Кавычки\" в начале", "a,b", "c;d", "\"\"", "x;y,z")},
        Record{3, texts("  пробелы  ", "Ёлка — №1 «ёлочки» „лапки“", "", "Маша", ",")},
        Record{4, texts("", "", "", "", "")},
    };
}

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

QByteArray cp1251(const QString &text) {
    QByteArray out;
    if (!Cp1251::encode(text, out)) qFatal("not Windows-1251");
    return out;
}

std::array<ValueHistory *, Record::TextCount> pointers(std::array<ValueHistory, 5> &h) {
    return {&h[0], &h[1], &h[2], &h[3], &h[4]};
}

} // namespace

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
    void calcFiles_data();
    void calcFiles();
    void importAddsRecordsAndHistoriesInOneStep();
    void captionsOnlyIntoAnEmptyCollection();
    void manyValuesTakeTheOrderOfOneByOne();
    void html();
};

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
    m.setCaption(5, QStringLiteral("Заметки, разное"));
    m.append(awkwardRecords());
    const QString text =
        QStringLiteral("№,Название,Автор,Жанр,Кто взял,\"Заметки, разное\"\r\n"
                       "1,Группа крови,Кино,Рок,,\r\n"
                       "2,\"\"\"Кавычки\"\" в начале\",\"a,b\",c;d,\"\"\"\"\"\",\"x;y,z\"\r\n"
                       "3,  пробелы  ,Ёлка — №1 «ёлочки» „лапки“,,Маша,\",\"\r\n"
                       "4,,,,,\r\n");
    const QByteArray expected = utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : cp1251(text);
    QCOMPARE(Exchange::exportCsv(m, utf8 ? Csv::Encoding::Utf8 : Csv::Encoding::Windows1251),
             expected);
}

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
    QTest::newRow("empty fields") << ",,\n" << rows({{"", "", ""}}) << QList<int>{1};
    QTest::newRow("quoted separator and quotes")
        << "\"a,b\",\"say \"\"hi\"\"\",\"\"\n"
        << rows({{"a,b", "say \"hi\"", ""}}) << QList<int>{1};
    QTest::newRow("line break inside quotes counts lines")
        << "\"one\r\ntwo\nthree\",x\nnext\n"
        << rows({{"one\r\ntwo\nthree", "x"}, {"next"}}) << QList<int>{1, 4};
    QTest::newRow("stray quote in an unquoted field") << "5\" disk,b\n"
                                                      << rows({{"5\" disk", "b"}}) << QList<int>{1};
    QTest::newRow("text after a closing quote") << "\"ab\"c,d\n"
                                                << rows({{"abc", "d"}}) << QList<int>{1};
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
    QTest::newRow("semicolon") << "\"a,b\";c;d\n"
                               << ";";
    QTest::newRow("tab") << "a\tb\tc,d\n"
                         << "\t";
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
    QTest::newRow("UTF-8 with a mark")
        << QByteArray("\xEF\xBB\xBF") + word.toUtf8() << -1 << word << utf8;
    QTest::newRow("UTF-8 without a mark") << word.toUtf8() << -1 << word << utf8;
    QTest::newRow("ASCII") << QByteArray("abc") << -1 << QStringLiteral("abc") << utf8;
    QTest::newRow("Windows-1251") << cp1251(word) << -1 << word << win;
    QTest::newRow("Windows-1251 chosen for UTF-8 bytes")
        << QByteArray("\xD0\x81") << win << QStringLiteral("РЃ") << win;
    QTest::newRow("UTF-8 chosen for Windows-1251 bytes")
        << cp1251(word) << utf8 << QString(4, QChar::ReplacementCharacter) << utf8;
}

void TestExchange::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, chosen);
    QFETCH(QString, text);
    QFETCH(int, used);
    Csv::Encoding got{};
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
    source.append(awkwardRecords());

    const Exchange::Table table = Exchange::readCsv(
        Exchange::exportCsv(source, encoding), detect ? std::nullopt : std::optional(encoding));
    QCOMPARE(int(table.encoding), int(encoding));
    QVERIFY(table.bad.empty());
    RecordModel target;
    setCaptions(target);
    std::array<ValueHistory, 5> histories;
    Exchange::apply(Exchange::prepare(table, target, pointers(histories)), target,
                    pointers(histories));
    QCOMPARE(target.records(), source.records());
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        QCOMPARE(target.caption(c), source.caption(c));
}

void TestExchange::badRows_data() {
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QList<Exchange::BadRow>>("bad");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("imported"); // names of the good rows
    using B = Exchange::BadRow;
    const QString hundred(100, u'я'), ninetyNine(99, u'я');
    QTest::newRow("a line break inside a field")
        << "№,Название,Автор\n1,Кино,\"Виктор\nЦой\"\n2,ДДТ,Шевчук\n"
        << QList<B>{{2, B::LineBreak, 2, false}}
        << sl({"Строка 2: перевод строки в столбце «Автор»"}) << sl({"ДДТ"});
    QTest::newRow("too many fields") << "1,a,b,c,d,e,f\n2,g\n"
                                     << QList<B>{{1, B::TooManyFields, 7, false}}
                                     << sl({"Строка 1: полей больше шести (7)"}) << sl({"g"});
    QTest::newRow("empty fields past the sixth are padding")
        << "1,a,,,,,,,\n"
        << QList<B>{} << QStringList() << sl({"a"});
    QTest::newRow("99 characters fit, 100 do not")
        << QStringLiteral("1,") + ninetyNine + QStringLiteral("\n2,x,") + hundred + u'\n'
        << QList<B>{{2, B::TooLong, 2, false}}
        << sl({"Строка 2: в столбце «Автор» больше 99 символов"}) << QStringList{ninetyNine};
    QTest::newRow("characters Windows-1251 lacks")
        << "1,Кино\n2,東京\n3,😀\n"
        << QList<B>{{2, B::NotWindows1251, 1, false}, {3, B::NotWindows1251, 1, false}}
        << sl({"Строка 2: в столбце «Название» символы, которых нет в кодировке "
               "Windows-1251",
               "Строка 3: в столбце «Название» символы, которых нет в кодировке "
               "Windows-1251"})
        << sl({"Кино"});
    QTest::newRow("a tab inside a quoted field")
        << "1,\"a\tb\"\n"
        << QList<B>{{1, B::ControlCharacter, 1, false}}
        << sl({"Строка 1: управляющий символ в столбце «Название»"}) << QStringList();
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
    QTest::newRow("a number alone is an empty record") << "7\n"
                                                       << QList<B>{} << QStringList() << sl({""});
}

void TestExchange::badRows() {
    QFETCH(QString, csv);
    QFETCH(QList<Exchange::BadRow>, bad);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, imported);
    const Exchange::Table table = Exchange::readCsv(csv.toUtf8(), std::nullopt);
    QCOMPARE(QList<Exchange::BadRow>(table.bad.begin(), table.bad.end()), bad);
    std::array<QString, RecordModel::ColumnCount> captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions[size_t(c)] = QString::fromUtf16(kCaptions[c]);
    QStringList described;
    for (const Exchange::BadRow &b : table.bad)
        described << Exchange::describe(b, captions);
    QCOMPARE(described, messages);
    QStringList names;
    for (const Texts &t : table.rows)
        names << t[0];
    QCOMPARE(names, imported);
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
    const Exchange::Table table = Exchange::readCsv(fixture(qPrintable(file)), std::nullopt);
    QCOMPARE(int(table.encoding), encoding);
    QCOMPARE(table.separator, separator.at(0));
    QVERIFY(table.bad.empty());
    QCOMPARE(table.captions.value_or(QStringList()),
             sl({"Альбом", "Исполнитель", "Жанр", "Кто взял", "Заметки; разное"}));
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
    histories[1].insert(QStringLiteral("Кино"));
    const Exchange::Table table = Exchange::readCsv(QStringLiteral("№,Название,Автор\n"
                                                                   "40,Группа крови,Кино\n"
                                                                   "41,Звезда,кино\n"
                                                                   "42,Звезда,Кино\n"
                                                                   "43,,ДДТ\n")
                                                        .toUtf8(),
                                                    std::nullopt);
    int resets = 0, inserts = 0;
    QObject::connect(&records, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&records, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    Exchange::apply(Exchange::prepare(table, records, pointers(histories)), records,
                    pointers(histories));
    QCOMPARE(resets + inserts, 1); // one step for the list, however many rows
    QCOMPARE(records.count(), 5);
    for (int i = 0; i < records.count(); ++i)
        QCOMPARE(records.at(i).Number, i + 1); // numbered after the last, not as in the file
    QCOMPARE(records.at(4).Texts[1], QStringLiteral("ДДТ"));
    // As the editor's OK adds them: non-empty, an exact match counts, case does not.
    QCOMPARE(histories[0].entries(),
             (QStringList{QStringLiteral("Группа крови"), QStringLiteral("Звезда")}));
    QCOMPARE(histories[1].entries(),
             (QStringList{QStringLiteral("ДДТ"), QStringLiteral("Кино"), QStringLiteral("кино")}));
    QVERIFY(histories[2].entries().isEmpty());
}

void TestExchange::captionsOnlyIntoAnEmptyCollection() {
    const QByteArray csv = QStringLiteral("№,Альбом,Исполнитель\n1,a,b\n").toUtf8();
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
    QRandomGenerator random(16);
    const QStringList words = {QStringLiteral("кино"), QStringLiteral("Кино"),
                               QStringLiteral("ёж"),   QStringLiteral("Еж"),
                               QStringLiteral("abc"),  QStringLiteral("ABC"),
                               QStringLiteral("1999"), QStringLiteral("zebra")};
    QString csv;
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
        ValueHistory oneByOne;
        for (int i = 0; i < records.count(); ++i) {
            const QString v = records.at(i).Texts[size_t(h)]; // records are decoded as asked for
            if (!oneByOne.containsExact(v)) oneByOne.insert(v);
        }
        QVERIFY(histories[size_t(h)].count() > (h == 0 ? 4096 : 0));
        QCOMPARE(histories[size_t(h)].entries(), oneByOne.entries());
    }
}

void TestExchange::html() {
    RecordModel records;
    setCaptions(records);
    records.setCaption(5, QStringLiteral("<b>Заметки</b>"));
    records.append(awkwardRecords());
    records.append(Record{
        5,
        {QStringLiteral("<script>alert(1)</script>"), QStringLiteral("Tom & Jerry"), {}, {}, {}}});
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
    QVERIFY(page.contains(
        QStringLiteral("<tr><td class=\"number\">5</td><td>&lt;script&gt;alert(1)&lt;/script&gt;"
                       "</td><td>Tom &amp; Jerry</td><td></td><td></td><td></td></tr>")));
    QVERIFY(page.contains(QStringLiteral("<td>&quot;Кавычки&quot; в начале</td>")));
    QVERIFY(!page.contains(QLatin1String("<script>")));
    QCOMPARE(page.count(QLatin1String("<tr>")), 1 + records.count());
    QVERIFY(page.contains(QLatin1String("thead { display: table-header-group; }")));
}

TALMERA_TEST_MAIN(TestExchange)
#include "test_exchange.moc"
