// The .tlm codec against hand-built files, byte for byte, and the window's
// reading and writing through it.
#include "Application.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/Cp1251.h"
#include "core/TalmeraError.h"
#include "core/ValueHistory.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using talmera::test::fixture;
using talmera::test::Forms;
using talmera::test::readFile;
using talmera::test::writeFile;

namespace {

Record rec(qint32 number, std::array<QString, 5> texts) {
    return Record{number, std::move(texts)};
}

// The collection that three.tlm and leftovers.tlm hold.
Collection three() {
    // Record 3 has nothing but its number, one caption is empty with width 0 and two histories
    // have no entries, so absent texts are covered along with filled ones.
    Collection c;
    c.Name = QStringLiteral("Моя фонотека");
    c.Author = QStringLiteral("Иван Петров");
    c.CreationDate = QStringLiteral("01.02.2003");
    c.ModificationDate = QStringLiteral("22.12.2026");
    c.Columns = {Column{QStringLiteral("№"), 30},
                 Column{QStringLiteral("Название"), 225},
                 Column{QStringLiteral("Исполнитель"), 150},
                 Column{QStringLiteral("Жанр"), 80},
                 Column{QString(), 0},
                 Column{QStringLiteral("Комментарий"), 200}};
    c.Records = {rec(1, {QStringLiteral("Кино — Группа крови"), QStringLiteral("Виктор Цой"),
                         QStringLiteral("Рок"), QString(), QStringLiteral("Ремастер 2012")}),
                 rec(2, {QStringLiteral("Abbey Road"), QStringLiteral("The Beatles"),
                         QStringLiteral("Rock"), QStringLiteral("Маша"), QString()}),
                 rec(3, {})};
    c.Histories = {QStringList{QStringLiteral("Кино — Группа крови"), QStringLiteral("Abbey Road")},
                   QStringList{QStringLiteral("Виктор Цой")}, QStringList{}, QStringList{},
                   QStringList{QStringLiteral("ё"), QStringLiteral("Я"), QStringLiteral("a"),
                               QStringLiteral("B")}};
    return c;
}

// Name, Records and Histories keep their defaults, so the file of this collection is the header
// alone, 1172 bytes.
Collection empty() {
    Collection c;
    c.Author = QStringLiteral("Неизвестный");
    c.CreationDate = QStringLiteral("22.12.2026");
    c.ModificationDate = QStringLiteral("22.12.2026");
    c.Columns = {
        Column{QStringLiteral("№"), 30},         Column{QStringLiteral("Название"), 200},
        Column{QStringLiteral("Автор"), 100},    Column{QStringLiteral("Жанр"), 100},
        Column{QStringLiteral("Кто взял"), 100}, Column{QStringLiteral("Комментарий"), 200}};
    return c;
}

// Overwrites four bytes at `at` with `v`, lowest byte first, as the file stores its integers:
// 24748 (0x60AC) becomes AC 60 00 00. The cast to unsigned makes -1 come out as four FF bytes. The
// array must already reach to at + 4.
void putInt(QByteArray &bytes, int at, qint32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((quint32(v) >> (8 * i)) & 0xFF);
}

// The open file descriptors of this process that point at `path`.
int openCount(const QString &path) {
    int n = 0;
    // The links under /proc/self/fd name resolved absolute paths, so `path` is resolved too; a
    // temporary directory reached through a link would otherwise not compare equal.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
        if (fd.symLinkTarget() == target) ++n;
    return n;
}

} // namespace

// QtTest runs the private slots in the order declared, each X() once per row that X_data() adds.
// The tests share no state and patch files by offset, so they depend on this layout: a 1172-byte
// header with the name at 100, the dates at 300 and 310, the signature at 320, the record count at
// 324, five history counts from 328 and captions from 372 in steps of 50; then records of 604
// bytes, the number first and texts of 100 bytes each from offset 4; then history entries of 100
// bytes.
class TestCollectionFile : public QObject {
    Q_OBJECT
private slots:
    void codePageRoundTripsEveryByte();
    void codePageRefusesOtherCharacters();
    void writerMatchesHandBuiltFiles_data();
    void writerMatchesHandBuiltFiles();
    void readerReadsHandBuiltFiles_data();
    void readerReadsHandBuiltFiles();
    void readerTakesValuesAsStored();
    void fieldsWithoutNul();
    void textsOfEveryLengthKeepTheirNeighbours_data();
    void textsOfEveryLengthKeepTheirNeighbours();
    void datesAndLongTexts();
    void textsOutsideTheCodePageAreNotWritten();
    void targetName_data();
    void targetName();
    void rejectsWhatIsNotACollection_data();
    void rejectsWhatIsNotACollection();
    void findInBlocks_data();
    void findInBlocks();
    void numbersAfterDeletes_data();
    void numbersAfterDeletes();
    void fileChangedWhileRead_data();
    void fileChangedWhileRead();
    void numbersReadInPartsStayAsStored_data();
    void numbersReadInPartsStayAsStored();
    void writeIsAtomic();
    void windowReadsAndWritesThroughTheCodec();
    void windowLeavesRejectedFileClosedAndUnchanged();
};

void TestCollectionFile::codePageRoundTripsEveryByte() {
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString text = Cp1251::decode(all);
    // One byte gives one QChar, so a position in `text` is also the byte value. The spot checks
    // below depend on that; they are needed because a table with two letters swapped would still
    // survive the round trip.
    QCOMPARE(text.size(), 256);
    QByteArray back;
    QVERIFY(Cp1251::encode(text, back));
    QCOMPARE(back, all);
    QCOMPARE(text.at(0xC0), QChar(u'А'));
    QCOMPARE(text.at(0xFF), QChar(u'я'));
    QCOMPARE(text.at(0xA8), QChar(u'Ё'));
    QCOMPARE(text.at(0xB8), QChar(u'ё'));
    QCOMPARE(text.at(0xB9), QChar(u'№'));
    QCOMPARE(text.at(0x88), QChar(u'€'));
    // Windows-1251 assigns no character to 0x98. decode() gives Undefined98 for it and encode()
    // must turn that back into the same byte, or a file holding it would change when saved.
    QCOMPARE(text.at(0x98), QChar(Cp1251::Undefined98));
}

void TestCollectionFile::codePageRefusesOtherCharacters() {
    QByteArray out;
    // U+00C4 is the telling case: its code equals the byte that means "Д" in this code page, so an
    // encoder that passed low codes straight through would write the wrong letter instead of
    // refusing. It also comes after good characters, and the last text is a surrogate pair.
    for (const QString &s : {QStringLiteral("ā"), QStringLiteral("日本"),
                             QStringLiteral("ok \u00C4"), QStringLiteral("😀")}) {
        QVERIFY2(!Cp1251::encode(s, out), qPrintable(s));
        QVERIFY(!Cp1251::canEncode(s));
    }
    QVERIFY(Cp1251::canEncode(QStringLiteral("Ёжик «в» тумане — №5 € ‰")));
}

void TestCollectionFile::writerMatchesHandBuiltFiles_data() {
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("size");
    QTest::newRow("empty collection") << fixture("empty.tlm") << 1172;
    // 1172 for the header, 3 * 604 for the records and 7 * 100 for the history entries make 3684.
    QTest::newRow("three records, histories 2 1 0 0 4") << fixture("three.tlm") << 3684;
}

void TestCollectionFile::writerMatchesHandBuiltFiles() {
    QFETCH(QByteArray, expected);
    QFETCH(int, size);
    // The size doubles as the key to the collection, so a further row needs a choice of its own
    // here.
    const Collection c = size == 1172 ? empty() : three();
    const QByteArray bytes = CollectionFile::encode(c);
    QCOMPARE(bytes.size(), size);
    // Compared as spaced hex so that a failure shows the differing bytes readably.
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    // Pieces of any size add up to the same bytes.
    QByteArray pieces;
    CollectionFile::encode(c, 7, [&](QByteArrayView p) {
        pieces.append(p);
        return true;
    });
    QCOMPARE(pieces, expected);
}

// Two rows expect three(): what lies behind a text's NUL must not reach the collection.
// leftovers.tlm has no place among the writer's rows, because the writer fills that space with
// zeros.
void TestCollectionFile::readerReadsHandBuiltFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isThree");
    QTest::newRow("empty") << fixture("empty.tlm") << false;
    QTest::newRow("three") << fixture("three.tlm") << true;
    QTest::newRow("left-over bytes everywhere") << fixture("leftovers.tlm") << true;
}

void TestCollectionFile::readerReadsHandBuiltFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isThree);
    const std::optional<Collection> c = CollectionFile::decode(bytes);
    QVERIFY(c);
    const Collection expected = isThree ? three() : empty();
    QCOMPARE(c->Name, expected.Name);
    QCOMPARE(c->Author, expected.Author);
    QCOMPARE(c->CreationDate, expected.CreationDate);
    QCOMPARE(c->ModificationDate, expected.ModificationDate);
    for (size_t i = 0; i < c->Columns.size(); ++i) {
        QCOMPARE(c->Columns[i].Caption, expected.Columns[i].Caption);
        QCOMPARE(c->Columns[i].Width, expected.Columns[i].Width);
    }
    // Sizes come first: a mismatch leaves the test here, before the loop could index past the end
    // of the shorter list.
    QCOMPARE(c->Records.size(), expected.Records.size());
    for (size_t i = 0; i < c->Records.size(); ++i)
        QVERIFY(c->Records[i] == expected.Records[i]);
    for (size_t h = 0; h < 5; ++h)
        QCOMPARE(c->Histories[h], expected.Histories[h]);
}

// The reader does not tidy what it finds: repeated and negative record numbers, a negative width,
// duplicate and empty history entries and dates in other forms all come through. The first
// column's caption is the exception and is always "№".
void TestCollectionFile::readerTakesValuesAsStored() {
    const std::optional<Collection> c = CollectionFile::decode(fixture("asstored.tlm"));
    QVERIFY(c);
    QCOMPARE(c->Records.size(), size_t(3));
    QCOMPARE(c->Records[0].Number, 7);
    QCOMPARE(c->Records[1].Number, -3);
    QCOMPARE(c->Records[2].Number, 7);
    QCOMPARE(c->Columns[0].Caption, QStringLiteral("№")); // "Номер" in the file
    QCOMPARE(c->Columns[0].Width, 10);
    QCOMPARE(c->Columns[1].Width, -5);
    QCOMPARE(c->Histories[0],
             (QStringList{QStringLiteral("Второй"), QStringLiteral("Второй"), QString()}));
    QCOMPARE(c->CreationDate, QStringLiteral("1.1.99"));
    QCOMPARE(c->ModificationDate, QStringLiteral("2026-12-22"));
    QCOMPARE(c->Author, QString());
}

void TestCollectionFile::fieldsWithoutNul() {
    // Found by fuzzing: a text field with no NUL read 100 characters, one more
    // than any field holds, so saving the file again lost one.
    QByteArray bytes = fixture("three.tlm");
    // Each replacement fills its field to the last byte, leaving no NUL. The reader must still
    // stop one short, at 99 characters of 100 or 49 of 50, and must not run on into the next
    // field.
    bytes.replace(1172 + 4, 100, QByteArray(100, 'x')); // record 1, Name
    bytes.replace(372 + 50, 50, QByteArray(50, 'y'));   // column 1 caption
    bytes.replace(100, 100, QByteArray(100, '\xc6'));   // collection name
    std::optional<Collection> c = CollectionFile::decode(bytes);
    QVERIFY(c);
    QCOMPARE(c->Records[0].Texts[0], QString(99, u'x'));
    QCOMPARE(c->Records[0].Texts[1], QStringLiteral("Виктор Цой")); // the next field is its own
    QCOMPARE(c->Columns[1].Caption, QString(49, u'y'));
    QCOMPARE(c->Name, QString(99, u'Ж'));
    // The writer keeps the last byte of a text field for the NUL. Had decode() returned 100
    // characters, this second pass would give 99 and the two would differ.
    QCOMPARE(CollectionFile::decode(CollectionFile::encode(*c)), c);
    // For this input only two things are asked: that it can be read, and that saving and reading
    // it again changes nothing.
    const std::optional<Collection> found =
        CollectionFile::decode(fixture("found/text-without-nul.tlm"));
    QVERIFY(found);
    QCOMPARE(CollectionFile::decode(CollectionFile::encode(*found)), found);
}

void TestCollectionFile::textsOfEveryLengthKeepTheirNeighbours_data() {
    // Record 1's text `field` replaced by `length` bytes and its NUL, with
    // left-over bytes behind: lengths at the edges of the sixteen-byte steps
    // the reader scans in, up to the 99 a field holds.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("length");
    // Two fields by twelve lengths make 24 rows. Field 0 follows the record number directly; field
    // 3 is empty in three() and has a filled field 4 behind it, so damage to either neighbour
    // shows.
    for (const int field : {0, 3})
        for (const int length : {0, 1, 15, 16, 17, 63, 64, 95, 96, 97, 98, 99})
            QTest::addRow("field %d, %d bytes", field, length) << field << length;
}

void TestCollectionFile::textsOfEveryLengthKeepTheirNeighbours() {
    QFETCH(int, field);
    QFETCH(int, length);
    QByteArray bytes = fixture("three.tlm");
    const int at = 1172 + 4 + 100 * field;
    // Two versions are kept: `bytes` has zeros behind the text and is what saving must produce,
    // while `left` gets junk there and is what is read.
    bytes.replace(at, 100, QByteArray(length, 'x') + QByteArray(100 - length, '\0'));
    Collection expected = three();
    Record r = expected.Records[0];
    r.Texts[size_t(field)] = QString(length, u'x');
    expected.Records.set(0, r);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lengths.tlm"));
    QByteArray left = bytes;
    // With length 15 the NUL stands at at + 15 and 84 junk bytes follow from at + 16. With 99 the
    // NUL is the field's last byte and there is no room for junk.
    if (length < 99) left.replace(at + length + 1, 99 - length, QByteArray(99 - length, 'q'));
    writeFile(path, left);
    const std::optional<Collection> c = CollectionFile::read(path);
    QVERIFY(c);
    QCOMPARE(c->Records.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i)
        QCOMPARE(c->Records[i], expected.Records[i]);
    // Saved again, the file is what was read, less the left-over bytes.
    QCOMPARE(CollectionFile::encode(*c).toHex(' '), bytes.toHex(' '));
}

void TestCollectionFile::datesAndLongTexts() {
    Collection c = empty();
    // The writer cuts to the field rather than failing: a date to 10 bytes with no NUL, a name
    // from 120 characters to 99 and a caption from 60 to 49, the last two followed by a NUL. The
    // header therefore stays 1172 bytes long.
    c.CreationDate = QStringLiteral("22.12.2026 г."); // longer than the field
    c.ModificationDate = QStringLiteral("1.2.03");    // shorter
    c.Name = QString(120, u'Ж');                      // longer than the field holds
    c.Columns[3].Caption = QString(60, u'к');
    const QByteArray bytes = CollectionFile::encode(c);
    QCOMPARE(bytes.size(), 1172);
    QCOMPARE(bytes.mid(300, 10), QByteArray("22.12.2026"));
    // The length is given because a QByteArray made from the bare literal would end at its first
    // NUL.
    QCOMPARE(bytes.mid(310, 10), QByteArray("1.2.03\0\0\0\0", 10));
    QCOMPARE(bytes.mid(100, 99), QByteArray(99, '\xc6'));
    QCOMPARE(bytes.at(199), '\0');
    QCOMPARE(bytes.mid(372 + 3 * 50, 49), QByteArray(49, '\xea'));
    QCOMPARE(bytes.at(372 + 3 * 50 + 49), '\0');
    const std::optional<Collection> back = CollectionFile::decode(bytes);
    QVERIFY(back);
    // A full creation date does not run on into the modification date.
    QCOMPARE(back->CreationDate, QStringLiteral("22.12.2026"));
    QCOMPARE(back->ModificationDate, QStringLiteral("1.2.03"));
    QCOMPARE(back->Name, QString(99, u'Ж'));
    // An empty name is a NUL and 99 zeros.
    QCOMPARE(fixture("empty.tlm").mid(100, 100), QByteArray(100, '\0'));
}

void TestCollectionFile::textsOutsideTheCodePageAreNotWritten() {
    // Records are held as the file holds them, so such a text is refused as it comes in.
    Collection c = three();
    Record r = c.Records[1];
    r.Texts[4] = QStringLiteral("日本");
    QVERIFY_THROWS_EXCEPTION(talmera::Error, c.Records.set(1, r));
    QVERIFY_THROWS_EXCEPTION(talmera::Error, c.Records.push_back(r));
    // A refused set() or push_back() must leave the list exactly as it was, with no half-written
    // record and no extra row.
    QCOMPARE(c.Records, three().Records);
    // Histories are plain string lists and take any text, so here the refusal comes only when the
    // collection is encoded.
    c.Histories[4].append(QStringLiteral("日本"));
    QVERIFY_THROWS_EXCEPTION(talmera::Error, CollectionFile::encode(c));
}

// The rows share one rule: a name whose fourth character from the end is a point is kept, and any
// other gets ".tlm". So "disks.txt" stays, while "disks.db" and "disks.json" are extended. "a.b"
// has only three characters, which guards against looking before the start of the name.
void TestCollectionFile::targetName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("target");
    QTest::newRow("no extension") << "/d/disks"
                                  << "/d/disks.tlm";
    QTest::newRow("own extension") << "/d/disks.tlm"
                                   << "/d/disks.tlm";
    QTest::newRow("other three letters") << "/d/disks.txt"
                                         << "/d/disks.txt";
    QTest::newRow("two letters") << "/d/disks.db"
                                 << "/d/disks.db.tlm";
    QTest::newRow("four letters") << "/d/disks.json"
                                  << "/d/disks.json.tlm";
    QTest::newRow("short") << "a.b"
                           << "a.b.tlm";
    QTest::newRow("point fourth from end only") << ".abc"
                                                << ".abc";
    QTest::newRow("Cyrillic and blanks") << "/d/Мои \"диски\""
                                         << "/d/Мои \"диски\".tlm";
}

void TestCollectionFile::targetName() {
    QFETCH(QString, fileName);
    QFETCH(QString, target);
    QCOMPARE(CollectionFile::targetName(fileName), target);
}

void TestCollectionFile::rejectsWhatIsNotACollection_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = fixture("three.tlm");
    QByteArray b;
    QTest::newRow("empty file") << QByteArray();
    // One byte less than a complete header.
    QTest::newRow("short of the header") << good.left(1171);
    b = good;
    putInt(b, 320, 24748);
    QTest::newRow("wrong signature") << b;
    // Long enough to hold a header, so it has to be refused for its contents and not for its
    // length.
    QTest::newRow("text file") << QByteArray(2000, 'x');
    // Cut 10 bytes into the second record, so the first one is still complete.
    QTest::newRow("ends inside a record") << good.left(1172 + 604 + 10);
    QTest::newRow("ends inside a history entry") << good.left(good.size() - 1);
    b = good;
    putInt(b, 324, -1);
    QTest::newRow("negative record count") << b;
    b = good;
    // 328 + 8 is the third history count; the first two stay valid, so each count has to be
    // checked.
    putInt(b, 328 + 8, -2);
    QTest::newRow("negative history count") << b;
    b = good;
    // 0x7FFFFFFF records of 604 bytes come to about 1.3 * 10^12 bytes, far beyond 32 bits. The
    // size has to be worked out in a wider type and held against the file.
    putInt(b, 324, 0x7FFFFFFF);
    QTest::newRow("huge record count") << b;
    b = good;
    // Each count is a valid positive number, but the five together exceed 32 bits: a wrapped sum
    // would be 0x7FFFFFFB.
    for (int h = 0; h < 5; ++h)
        putInt(b, 328 + 4 * h, 0x7FFFFFFF);
    QTest::newRow("huge history counts") << b;
    b = good;
    // The fourth record would still fit into the bytes of the history entries: 1172 + 4 * 604 is
    // 3588, under 3684. Only the total, 4288 with the seven entries, gives the mistake away.
    putInt(b, 324, 4);
    QTest::newRow("one record more than there is") << b;
}

void TestCollectionFile::rejectsWhatIsNotACollection() {
    QFETCH(QByteArray, bytes);
    // decode() works from memory and read() from a file, and both must refuse. A bad file gives an
    // empty optional; an exception is kept for a file that cannot be opened.
    QVERIFY(!CollectionFile::decode(bytes));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.tlm"));
    writeFile(path, bytes);
    QVERIFY(!CollectionFile::read(path));
    QCOMPARE(openCount(path), 0);
}

void TestCollectionFile::findInBlocks_data() {
    // Blocks as a file may hold them: 100 000 records (a search long enough
    // to be shared out), the texts of row `row` replaced by `field` bytes at
    // field 0 or 4, the search from row `from`.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("found");
    const QByteArray full = QByteArray(98, 'a') + 'Z'; // 99 bytes, no NUL after them
    QTest::newRow("first row") << 0 << 0 << QByteArray("Цой") << QByteArray("Цой") << 0 << 0;
    QTest::newRow("last row, last field")
        << 99999 << 4 << QByteArray("x Цой") << QByteArray("Цой") << 0 << 99999;
    QTest::newRow("in the middle of a late slice")
        << 77777 << 0 << QByteArray("..Цой..") << QByteArray("Цой") << 0 << 77777;
    // The only match is in row 5 and the search starts at row 6, so it must not wrap round to the
    // beginning.
    QTest::newRow("before the start")
        << 5 << 0 << QByteArray("Цой") << QByteArray("Цой") << 6 << -1;
    // The length 9 counts UTF-8 bytes, 2 + 1 + 6, and carries the literal past its NUL. What
    // follows the NUL is left-over data and must not be found.
    QTest::newRow("after the NUL only")
        << 3 << 0 << QByteArray("ab\0Цой", 9) << QByteArray("Цой") << 0 << -1;
    // The 100 "q" fill field 0 completely, so "Цой" lands at the start of field 1. The two bytes
    // of the needle are adjacent in the block but belong to different texts.
    QTest::newRow("across two fields")
        << 3 << 0 << QByteArray(100, 'q') + "Цой" << QByteArray("qЦ") << 0 << -1;
    QTest::newRow("the 99th byte") << 8 << 0 << full << QByteArray("aZ") << 0 << 8;
    // "W" lands on the field's last byte, which belongs to the NUL and is no part of the text even
    // when something else stands there.
    QTest::newRow("not the 100th") << 8 << 0 << full + 'W' << QByteArray("ZW") << 0 << -1;
    QTest::newRow("case counts") << 8 << 0 << QByteArray("цой") << QByteArray("Цой") << 0 << -1;
}

void TestCollectionFile::findInBlocks() {
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, needle);
    QFETCH(int, from);
    QFETCH(int, found);
    QByteArray blocks(604 * 100000, '\0');
    for (int i = 0; i < 100000; ++i)
        std::memcpy(blocks.data() + 604 * i + 4, "Диск", 4);
    QByteArray encoded;
    // The rows are written in UTF-8 and the blocks hold code page 1251, where each letter is one
    // byte. Positions inside a field hold only after this conversion.
    QVERIFY(Cp1251::encode(QString::fromUtf8(bytes), encoded));
    std::memcpy(blocks.data() + 604 * row + 4 + 100 * field, encoded.constData(),
                size_t(encoded.size()));
    QByteArray pattern;
    QVERIFY(Cp1251::encode(QString::fromUtf8(needle), pattern));
    // The texts as read in one part, and in three, joined.
    std::vector<RecordList::Reading> parts;
    // Each pair is the first row and the number of rows. The parts must follow on without gaps:
    // 33333 + 44444 = 77777, and 22223 more make 100000. Row 77777, which one case searches for,
    // is thus the first row of the last part.
    for (const auto &[first, n] : {std::pair{0, 33333}, {33333, 44444}, {77777, 22223}}) {
        parts.emplace_back(n, first);
        parts.back().arrived(blocks.constData() + 604 * first, first, n);
    }
    QCOMPARE(RecordList::Reading::join(std::move(parts)).find(from, pattern), qsizetype(found));
    // The same record once changed, in a block of its own.
    RecordList list = RecordList::fromBlocks(blocks.constData(), 100000);
    QCOMPARE(list.find(from, pattern), qsizetype(found));
    list.set(size_t(row), list.at(size_t(row)));
    QCOMPARE(list.find(from, pattern), qsizetype(found));
}

void TestCollectionFile::fileChangedWhileRead_data() {
    // When the reader has this many bytes, another program cuts the file to
    // `size` bytes (or, with a negative size, adds that many).
    QTest::addColumn<qint64>("after");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // Records read in one part, or in three at once (parts of 3000 records).
    QTest::addColumn<qint32>("perPart");
    // Where the records end and the history entries begin: 6041172.
    const qint64 records = 1172 + 604 * 10000;
    // 200000 is more than the 10000 records of the file, so that setting leaves them in one part.
    for (const qint32 perPart : {200000, 3000}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", name, perPart == 3000 ? "three parts" : "one part");
        };
        row("emptied after the header") << qint64(1172) << qint64(0) << false << perPart;
        row("cut among the records")
            << qint64(1172) << qint64(1172 + 604 * 100) << false << perPart;
        row("cut in the last records")
            << qint64(1172) << qint64(1172 + 604 * 9000) << false << perPart;
        // All records are intact here and 15000 of the 20000 history entries remain, so the loss
        // shows only in the last section.
        row("cut among the history entries")
            << records << records + 100 * 15000 << false << perPart;
        row("cut by one byte at the end")
            << records << records + 100 * 20000 - 1 << false << perPart;
        // Bytes added behind the collection while it is read do no harm: the contents as first
        // written must still come back.
        row("grown at the end") << qint64(1172) << qint64(-5000) << true << perPart;
    }
}

void TestCollectionFile::fileChangedWhileRead() {
    QFETCH(qint64, after);
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QFETCH(qint32, perPart);
    const qint32 before = CollectionFile::setRecordsPerPartForTesting(perPart);
    // Restores the setting on every way out, including the early return of a failed check;
    // otherwise the tests that follow would read with this row's part size.
    const auto defaultParts =
        qScopeGuard([before] { CollectionFile::setRecordsPerPartForTesting(before); });
    // Large enough to be read in several pieces.
    Collection c = three();
    c.Records.clear();
    for (int i = 0; i < 10000; ++i)
        c.Records.push_back(rec(i + 1, {QStringLiteral("Диск %1").arg(i), {}, {}, {}, {}}));
    // Each of the five histories gets 4000 entries. With the records the file comes to 1172 +
    // 6040000 + 2000000 = 8041172 bytes.
    for (int i = 0; i < 20000; ++i)
        c.Histories[i % 5].append(QStringLiteral("значение %1").arg(i));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changing.tlm"));
    QVERIFY(CollectionFile::write(path, c));
    bool changed = false;
    const std::optional<Collection> back =
        CollectionFile::read(path, [&](qint64 done, qint64 total) {
            // The file is changed once, at the first report of at least `after` bytes; later
            // reports pass through.
            if (changed || done < after) return;
            // Checked before the cut, while the size on disk is still the one the reader started
            // with.
            QCOMPARE(total, QFileInfo(path).size());
            changed = true;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // A negative size is a number of bytes to append: -5000 adds 5000.
            if (size >= 0)
                QVERIFY(file.resize(size));
            else
                QVERIFY(file.seek(file.size()) && file.write(QByteArray(int(-size), 'x')) > 0);
        });
    // Without this a reader that never reported enough progress would leave the file alone, and
    // the "grown" rows would pass having tested nothing.
    QVERIFY(changed);
    // A shortened file must give no collection at all, not the part that was read before the cut.
    QCOMPARE(bool(back), read);
    if (read) QCOMPARE(*back, c);
}

void TestCollectionFile::numbersReadInPartsStayAsStored_data() {
    // `count` records numbered 1, 2, 3 ... but for the one at `odd`, read in
    // parts of `perPart` records (0: as the program reads them).
    QTest::addColumn<qint32>("perPart");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("odd");
    // Parts of 250 cover rows 0-249, 250-499, 500-749 and 750-999. The odd rows sit at both sides
    // of the first seam, inside a part and at the two ends of the list.
    QTest::newRow("in turn, four parts") << qint32(250) << 1000 << -1;
    QTest::newRow("the first record, four parts") << qint32(250) << 1000 << 0;
    QTest::newRow("the first part's last record") << qint32(250) << 1000 << 249;
    QTest::newRow("the second part's first record") << qint32(250) << 1000 << 250;
    QTest::newRow("in the third part") << qint32(250) << 1000 << 600;
    QTest::newRow("the last record") << qint32(250) << 1000 << 999;
    QTest::newRow("100 000 records, the first") << qint32(0) << 100000 << 0;
}

void TestCollectionFile::numbersReadInPartsStayAsStored() {
    QFETCH(qint32, perPart);
    QFETCH(int, count);
    QFETCH(int, odd);
    // 0 leaves the reader's own setting alone, and `before` then stays 0 so that the guard has
    // nothing to restore.
    const qint32 before = perPart > 0 ? CollectionFile::setRecordsPerPartForTesting(perPart) : 0;
    const auto defaultParts = qScopeGuard([before] {
        if (before > 0) CollectionFile::setRecordsPerPartForTesting(before);
    });
    // The header of an empty collection serves as the start: once its record count is set, the
    // blocks can simply be appended, since its history counts are zero and nothing follows the
    // records.
    QByteArray bytes = fixture("empty.tlm");
    putInt(bytes, 324, count);
    QByteArray blocks(604 * count, '\0');
    for (int i = 0; i < count; ++i) {
        // The odd record is numbered 7, so `odd` must not be 6: that row would be 7 in turn
        // anyway.
        putInt(blocks, 604 * i, i == odd ? 7 : i + 1);
        std::memcpy(blocks.data() + 604 * i + 4, "disc", 4);
    }
    bytes += blocks;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parts.tlm"));
    writeFile(path, bytes);
    const std::optional<Collection> c = CollectionFile::read(path);
    QVERIFY(c);
    QCOMPARE(c->Records.size(), size_t(count));
    for (int i = 0; i < count; ++i)
        if (c->Records.number(size_t(i)) != (i == odd ? 7 : i + 1))
            QFAIL(qPrintable(QStringLiteral("record %1 is numbered %2")
                                 .arg(i)
                                 .arg(c->Records.number(size_t(i)))));
    // One number out of turn anywhere, even in the first row or at a seam between parts, must make
    // the whole list count as not in turn.
    QCOMPARE(c->Records.numberedInTurnFrom(0), odd < 0);
    QVERIFY(CollectionFile::encode(*c) == bytes);
}

void TestCollectionFile::writeIsAtomic() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("disks"));
    QVERIFY(CollectionFile::write(path, three()));
    // The name given has no extension, so the file on disk gets ".tlm". A single entry also shows
    // that no temporary file was left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("disks.tlm")});
    QFile written(path + QStringLiteral(".tlm"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), fixture("three.tlm"));
    // Closed after each look and opened again after the next write: a handle kept open could go on
    // showing the old contents where the file was replaced by name.
    written.close();

    // A write that cannot finish leaves the file as it was and nothing beside it.
    Collection bad = three();
    // The bad text is in the last history, behind everything that can be encoded, so the failure
    // comes late in the collection.
    bad.Histories[4].append(QStringLiteral("日本"));
    QVERIFY_THROWS_EXCEPTION(talmera::Error, CollectionFile::write(path, bad));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), fixture("three.tlm"));
    written.close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("disks.tlm")});

    // The disk fills up part-way: the old file stays whole, nothing is left beside it.
    Collection bigger = three();
    // Ten records make 1172 + 6040 + 700 = 7912 bytes, well past the limit set below.
    bigger.Records.resize(10);
    bool written_ = true, grown = true;
    {
        // The limit holds for every file of the process, so the results are only noted inside this
        // block and checked after it has been lifted.
        talmera::test::FileSizeLimit limit(3000);
        written_ = CollectionFile::write(path, three());
        grown = CollectionFile::write(path, bigger);
    }
    QVERIFY(!written_); // 3684 bytes do not fit either
    QVERIFY(!grown);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), fixture("three.tlm"));
    written.close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("disks.tlm")});

    // A file that cannot be created raises the system's reason.
    try {
        // Running out of space returned false above; a path that cannot be created throws instead,
        // and the error must carry a text.
        CollectionFile::write(dir.filePath(QStringLiteral("no/such/dir/x.tlm")), three());
        QFAIL("no error");
    } catch (const talmera::Error &e) {
        QVERIFY(!e.text().isEmpty());
    }
    // A missing file throws as well, unlike one that opens but holds no collection, for which
    // read() returns an empty optional.
    QVERIFY_THROWS_EXCEPTION(talmera::Error,
                             CollectionFile::read(dir.filePath(QStringLiteral("none"))));
}

void TestCollectionFile::windowReadsAndWritesThroughTheCodec() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("three.tlm"));
    writeFile(source, fixture("three.tlm"));
    Forms forms;
    TDataBase *w = forms.window();
    w->Document->setFileName(source);
    QVERIFY(w->ReadCollection());
    QCOMPARE(w->pName->text(), QStringLiteral("Моя фонотека"));
    QCOMPARE(w->pAuthor->text(), QStringLiteral("Иван Петров"));
    QCOMPARE(w->pDate->text(), QStringLiteral("01.02.2003"));
    QCOMPARE(w->pLast->text(), QStringLiteral("22.12.2026"));
    QCOMPARE(w->RecordCount(), 3);
    QCOMPARE(w->Records->caption(2), QStringLiteral("Исполнитель"));
    QCOMPARE(w->ListView->columnWidth(1), 225);
    QCOMPARE(w->ListView->columnWidth(4), 0);
    // Column 0 shows the record number and the texts follow from column 1, so row 1, column 2 is
    // the second text of the second record.
    QCOMPARE(w->Records->data(w->View->index(1, 2)).toString(), QStringLiteral("The Beatles"));
    QCOMPARE(w->Records->data(w->View->index(2, 0)).toString(), QStringLiteral("3"));
    QCOMPARE(ChangeDisk->Histories[4]->entries(),
             (QStringList{QStringLiteral("ё"), QStringLiteral("Я"), QStringLiteral("a"),
                          QStringLiteral("B")}));

    // Written back, the file differs from the one read only in the date of saving.
    const QString target = dir.filePath(QStringLiteral("copy"));
    w->Document->setFileName(target);
    QVERIFY(w->WriteCollection());
    // The document keeps the name it was given, without an extension, although the file on disk is
    // copy.tlm.
    QCOMPARE(w->FileName(), target);
    QCOMPARE(w->pLast->text(), QStringLiteral("22.12.2026")); // saving leaves the page alone
    QFile f(target + QStringLiteral(".tlm"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The expected bytes are the original with only the ten at offset 310 replaced by today's
    // date.
    QCOMPARE(f.readAll().toHex(' '), talmera::test::savedToday(fixture("three.tlm")).toHex(' '));
    w->Document->setSaved();
}

void TestCollectionFile::windowLeavesRejectedFileClosedAndUnchanged() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("junk.tlm"));
    QByteArray bytes = fixture("three.tlm");
    // Only the signature is spoilt, so the rest would load if the window filled its fields before
    // the check.
    putInt(bytes, 320, 1);
    writeFile(path, bytes);
    Forms forms;
    TDataBase *w = forms.window();
    // A marker: if the failed read cleared or filled the page, this text would be gone. The title
    // is taken before the new file name is set, so the rejected file must not show in it either.
    w->pName->setText(QStringLiteral("до"));
    const QString title = w->windowTitle();
    w->Document->setFileName(path);
    QVERIFY(!w->ReadCollection());
    QCOMPARE(w->pName->text(), QStringLiteral("до"));
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->RecordCount(), 0);
    QCOMPARE(openCount(path), 0);
    QVERIFY(QFile::remove(path));
    w->Document->setSaved();
}

// Numbers as stored stay until a delete renumbers the rows after it; what
// comes after (adds, changes, more deletes, a copy written out) sees them.
// Steps: "dN" deletes row N and renumbers from there, "rN" removes row N
// alone with no renumbering, "aN" adds a record numbered N, "iR=N" puts one numbered N in at row R,
// "nR" renumbers from row R, "cR=N" sets row R's number to N.
void TestCollectionFile::numbersAfterDeletes_data() {
    QTest::addColumn<QList<qint32>>("stored");
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<QList<qint32>>("numbers");
    const QList<qint32> odd = {7, 3, 9, 4, 12, 5};
    QTest::newRow("none") << odd << QByteArray("") << odd;
    QTest::newRow("the first") << odd << QByteArray("d0") << QList<qint32>{1, 2, 3, 4, 5};
    // Row 2 (the 9) goes, leaving 7 3 4 12 5. Rows 2 to 4 then become 3, 4 and 5, while the 7 and
    // 3 before the deleted row stay as stored.
    QTest::newRow("the middle") << odd << QByteArray("d2") << QList<qint32>{7, 3, 3, 4, 5};
    QTest::newRow("the last") << odd << QByteArray("d5") << QList<qint32>{7, 3, 9, 4, 12};
    QTest::newRow("later, then earlier") << odd << QByteArray("d4 d1") << QList<qint32>{7, 2, 3, 4};
    QTest::newRow("earlier, then later") << odd << QByteArray("d1 d3") << QList<qint32>{7, 2, 3, 4};
    QTest::newRow("the last removed alone after a renumbering")
        << odd << QByteArray("d1 r4") << QList<qint32>{7, 2, 3, 4};
    // After "d1" the numbers are 7 2 3 4 5. Taking out row 2 alone closes the gap but leaves 7 2 4
    // 5: the later rows keep their numbers and do not slide down.
    QTest::newRow("removed alone inside the renumbered rows")
        << odd << QByteArray("d1 r2") << QList<qint32>{7, 2, 4, 5};
    QTest::newRow("removed alone before the renumbered rows")
        << odd << QByteArray("d3 r1") << QList<qint32>{7, 9, 4, 5};
    QTest::newRow("removed alone, then a delete")
        << odd << QByteArray("d3 r1 d0") << QList<qint32>{1, 2, 3};
    QTest::newRow("put back before the renumbered rows")
        << odd << QByteArray("d1 i1=3") << QList<qint32>{7, 3, 2, 3, 4, 5};
    QTest::newRow("put back among the renumbered rows")
        << odd << QByteArray("d0 i3=9") << QList<qint32>{1, 2, 3, 9, 4, 5};
    // "d0" gives 1 2 3 4 5 and the insert 1 2 30 3 4 5. "d4" removes the 4 and renumbers from row
    // 4 on, so the last row is 5; the 30 and the 3 before it stay.
    QTest::newRow("put back, then a delete after it")
        << odd << QByteArray("d0 i2=30 d4") << QList<qint32>{1, 2, 30, 3, 5};
    QTest::newRow("put back at the end")
        << odd << QByteArray("d0 i5=8") << QList<qint32>{1, 2, 3, 4, 5, 8};
    QTest::newRow("put back and renumbered")
        << odd << QByteArray("d2 i2=9 n2") << QList<qint32>{7, 3, 3, 4, 5, 6};
    QTest::newRow("added in turn") << odd << QByteArray("d0 a6") << QList<qint32>{1, 2, 3, 4, 5, 6};
    QTest::newRow("added with another number")
        << odd << QByteArray("d0 a40") << QList<qint32>{1, 2, 3, 4, 5, 40};
    // "c3=30" gives 7 2 3 30 5. The delete at row 0 renumbers everything behind it, so a number
    // set by hand does not survive it.
    QTest::newRow("changed to another number")
        << odd << QByteArray("d1 c3=30 d0") << QList<qint32>{1, 2, 3, 4};
    QTest::newRow("changed, then deleted before it")
        << odd << QByteArray("d2 c4=30 d0") << QList<qint32>{1, 2, 3, 4};
    QTest::newRow("changed after a delete")
        << odd << QByteArray("d0 c2=30") << QList<qint32>{1, 2, 30, 4, 5};
}

void TestCollectionFile::numbersAfterDeletes() {
    QFETCH(QList<qint32>, stored);
    QFETCH(QByteArray, steps);
    QFETCH(QList<qint32>, numbers);
    RecordList list;
    for (qint32 n : stored)
        list.push_back(Record{n, {QStringLiteral("запись %1").arg(n)}});
    for (const QByteArray &step : steps.split(' ')) {
        // Splitting an empty text gives one empty step, which is the "none" row.
        if (step.isEmpty()) continue;
        const QList<QByteArray> args = step.mid(1).split('=');
        // For "i2=30" the parts are "2" and "30". `a` is the row for each step but "aN", where it
        // is the new record's number.
        const int a = args[0].toInt();
        switch (step[0]) {
        case 'd':
            list.remove(size_t(a));
            // After the removal the next row has moved up to index `a`, so numbering restarts at
            // the same index.
            list.renumberFrom(size_t(a));
            break;
        case 'r':
            list.remove(size_t(a));
            break;
        case 'a':
            list.push_back(Record{a, {}});
            break;
        case 'i':
            list.insert(size_t(a), Record{args[1].toInt(), {}});
            break;
        case 'n':
            list.renumberFrom(size_t(a));
            break;
        case 'c': {
            Record r = list.at(size_t(a));
            r.Number = args[1].toInt();
            list.set(size_t(a), r);
            break;
        }
        }
    }
    QList<qint32> got;
    for (size_t r = 0; r < list.size(); ++r) {
        got.append(list.number(r));
        // A number can be had in three ways: from at(), from number() and from the first four
        // bytes that writeBlock() puts out. All must agree, or the list would show one number and
        // save another.
        QCOMPARE(list.at(r).Number, list.number(r));
        char block[RecordList::BlockSize];
        list.writeBlock(r, block);
        qint32 written;
        std::memcpy(&written, block, 4);
        QCOMPARE(written, list.number(r));
    }
    QCOMPARE(got, numbers);
    // Runs up to and including the size: the empty tail counts as in turn. For 1 2 30 4 5 the
    // answer is false from rows 0 to 2 and true from row 3 on, as the numbers before the start do
    // not matter.
    for (qsizetype r = 0; r <= got.size(); ++r) {
        bool inTurn = true;
        for (qsizetype i = r; i < got.size(); ++i)
            inTurn = inTurn && got[i] == i + 1;
        QCOMPARE(list.numberedInTurnFrom(size_t(r)), inTurn);
    }
}

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file:
// its meta-object code has to see the class definition above.
TALMERA_TEST_MAIN(TestCollectionFile)
#include "test_collectionfile.moc"
