// The settings file reader and writer on its own, without a window.
#include "Application.h"
#include "TestSupport.h"
#include "core/IniFile.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Checks IniFile mostly on byte strings in memory: a test builds one with fromBytes, reads or
// writes a value and compares toBytes with the exact bytes expected, so line ends, spelling and
// code page count as well. The last two slots work with real files in a temporary folder. For two
// programs writing at once the test starts its own executable twice with --update-rounds. main
// sends such a copy to updateRounds before it creates an application object, and the copy answers
// through its exit code and the shared file.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void integers_data();
    void integers();
    void booleans_data();
    void booleans();
    void findsWithoutRegardToCase();
    void firstOfRepeatedSectionAndKeyCounts();
    void writingKeepsEveryOtherLine();
    void writingAddsKeysAndSections();
    void keepsBinaryAndCodePageBytes();
    void lineEndsAndNulsKeptByteForByte_data();
    void lineEndsAndNulsKeptByteForByte();
    void codePageOfTheFileIsKept();
    void saveIsAtomicAndReportsFailure();
    void updatesOfTwoCopiesAtOnceLoseNothing();
};

namespace {

// One copy of the program changing one key of its own again and again, each
// time in the file as it is at that moment.
int updateRounds(char **argv) {
    // Reached from main after argc was found to be 5, so argv[2] to argv[4] exist: the file, the
    // key and the number of rounds.
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString key = QString::fromLocal8Bit(argv[3]);
    // A text that is no number gives 0 here: no round runs and the copy still ends with success.
    for (int i = 0; i < QByteArray(argv[4]).toInt(); ++i)
        if (!IniFile::update(path, path, [&](IniFile &ini) {
                // A missing key reads as 0, so the first round writes 1 and round 200 writes 200.
                // The count is taken from the file handed to the callback, not from a variable, so
                // a lost write shows up as a count that ends too low.
                ini.writeInteger(QStringLiteral("Counts"), key,
                                 ini.readInteger(QStringLiteral("Counts"), key, 0) + 1);
                // Some bulk, so that writing takes a while.
                ini.writeString(QStringLiteral("Bulk"), key, QString(20000, u'x'));
            }))
            return 1;
    // 0 is the exit code updatesOfTwoCopiesAtOnceLoseNothing waits for; a failed update has
    // already left with 1.
    return 0;
}

} // namespace

void TestIniFile::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Must equal the default written out in integers(). Rows that expect it say that the text is
    // refused; none of the texts is 77, so a refusal cannot be mistaken for a number read.
    const int def = 77;
    QTest::newRow("plain") << "52" << 52;
    QTest::newRow("blanks around") << "  -7 " << -7;
    QTest::newRow("plus sign") << "+3" << 3;
    QTest::newRow("system colour") << "-2147483640" << -2147483640;
    // Hex digits fill the 32 bits, sign bit included: 0x80000008 is 2147483656, less 4294967296
    // gives -2147483640, the same value as the decimal row above.
    QTest::newRow("hex dollar") << "$80000008" << -2147483640;
    QTest::newRow("hex 0x") << "0x10" << 16;
    // 2147483648 does not fit an int, so the literal is a long long and is cast back: the type put
    // into a row has to match the column's.
    QTest::newRow("lowest") << "-2147483648" << int(-2147483648LL);
    // The highest int is 2147483647. A decimal number above it must give the default and not wrap
    // round to a negative one, unlike the hex row.
    QTest::newRow("one past highest") << "2147483648" << def;
    QTest::newRow("huge") << "99999999999999999999" << def;
    QTest::newRow("letters") << "abc" << def;
    // The whole value has to be a number; the leading 12 is not taken on its own.
    QTest::newRow("trailing junk") << "12px" << def;
    QTest::newRow("fraction") << "1.5" << def;
    QTest::newRow("empty") << "" << def;
    QTest::newRow("two signs") << "--1" << def;
}

void TestIniFile::integers() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    const IniFile ini = IniFile::fromBytes("[S]\nK=" + text.toUtf8() + "\n");
    QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("K"), 77), expected);
}

void TestIniFile::booleans_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");
    // Where the value should decide, the default is the opposite of the expected result, so
    // returning the default by mistake fails the row.
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("any other number") << QByteArray("-5") << false << true;
    // The two words come with defaults opposite to their meaning. Code that understood "yes" or
    // "false" would fail here.
    QTest::newRow("word is not a number") << QByteArray("yes") << false << false;
    QTest::newRow("word keeps default") << QByteArray("false") << true << true;
}

void TestIniFile::booleans() {
    QFETCH(QByteArray, text);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    const IniFile ini = IniFile::fromBytes("[ToolBar]\nVisible=" + text + "\n");
    QCOMPARE(ini.readBool(QStringLiteral("ToolBar"), QStringLiteral("Visible"), def), expected);
}

void TestIniFile::findsWithoutRegardToCase() {
    IniFile ini = IniFile::fromBytes("[wInDoW]\n  tOp = 10\n[FONT]\nname=Arial\n");
    QCOMPARE(ini.readInteger(QStringLiteral("Window"), QStringLiteral("Top"), 0), 10);
    QCOMPARE(ini.readString(QStringLiteral("Font"), QStringLiteral("Name"), QString()),
             QStringLiteral("Arial"));
    // Writing goes to the key that is there, keeping its spelling.
    ini.writeInteger(QStringLiteral("Window"), QStringLiteral("Top"), 11);
    // The written line is built anew as tOp=11, without the blanks it had before the key and
    // around the equals sign; the other lines stay as they were.
    QCOMPARE(ini.toBytes(), QByteArray("[wInDoW]\ntOp=11\n[FONT]\nname=Arial\n"));
}

void TestIniFile::firstOfRepeatedSectionAndKeyCounts() {
    // K=1 wins over K=2 in the same section and over K=3 in the second [A].
    const IniFile ini = IniFile::fromBytes("[A]\nK=1\nK=2\n[A]\nK=3\nL=4\n");
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("K"), 0), 1);
    // A key only in the second copy of the section is not seen.
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("L"), 0), 0);
}

void TestIniFile::writingKeepsEveryOtherLine() {
    // Holds what a rewrite from parsed keys would lose: a note before the first section, blanks
    // around an equals sign, an empty line and a line with no equals sign.
    const QByteArray original = "; my notes\r\n[Window]\r\nTop=1\r\nExtra = keep me\r\n\r\n"
                                "[Plugins]\r\nfoo=bar\r\nnot a key line\r\n";
    IniFile ini = IniFile::fromBytes(original);
    ini.writeInteger(QStringLiteral("Window"), QStringLiteral("Top"), 5);
    QCOMPARE(ini.toBytes(), QByteArray("; my notes\r\n[Window]\r\nTop=5\r\nExtra = keep me\r\n\r\n"
                                       "[Plugins]\r\nfoo=bar\r\nnot a key line\r\n"));
}

void TestIniFile::writingAddsKeysAndSections() {
    // The empty line before [Other] shows that Left goes right after Top=1, not below the gap. x=y
    // has no line end, so one must be put in before [Font] can follow.
    IniFile ini = IniFile::fromBytes("[Window]\nTop=1\n\n[Other]\nx=y");
    ini.writeInteger(QStringLiteral("Window"), QStringLiteral("Left"), 2);
    // Up to here the text is plain ASCII and gives no sign of a code page, so the Cyrillic value
    // goes in as UTF-8, two bytes a letter.
    ini.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Тест"));
    ini.writeBool(QStringLiteral("ToolBar"), QStringLiteral("Visible"), false);
    // New keys go after the last key of their section, new sections at the end;
    // a file without a final line end keeps having none.
    QCOMPARE(ini.toBytes(),
             QByteArray("[Window]\nTop=1\nLeft=2\n\n[Other]\nx=y\n[Font]\n"
                        "Name=\xd0\xa2\xd0\xb5\xd1\x81\xd1\x82\n[ToolBar]\nVisible=0"));

    // With no text to take a line end from, the lines get \n, the last one too.
    IniFile empty;
    empty.writeInteger(QStringLiteral("Window"), QStringLiteral("Top"), 52);
    QCOMPARE(empty.toBytes(), QByteArray("[Window]\nTop=52\n"));
}

void TestIniFile::keepsBinaryAndCodePageBytes() {
    // A blob with NULs and bytes that are not UTF-8, and a value in Windows-1251.
    static const char blobBytes[] = "\x00\x01\xff\xfe[\x80\x98]\x00=\x7f";
    // The length is given because the blob starts with a NUL, where a plain C string would end.
    // The 1 taken off is the NUL the compiler adds.
    const QByteArray blob(blobBytes, sizeof(blobBytes) - 1);
    const QByteArray original = QByteArray("[Font]\nName=\xd2\xe5\xf1\xf2\n") + blob + "\n";
    IniFile ini = IniFile::fromBytes(original);
    QCOMPARE(ini.readString(QStringLiteral("Font"), QStringLiteral("Name"), QString()),
             QStringLiteral("Тест"));
    // Five letters become five bytes, D8 F0 E8 F4 F2. As UTF-8 they would be ten, and the file
    // would mix two encodings.
    ini.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Шрифт"));
    // The file's own code page is kept for what is written into it.
    QCOMPARE(ini.toBytes(), QByteArray("[Font]\nName=\xd8\xf0\xe8\xf4\xf2\n") + blob + "\n");
}

void TestIniFile::lineEndsAndNulsKeptByteForByte_data() {
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("expected"); // after Window/Top := 5
    // n comes from sizeof on the literal, so NULs inside count and the closing one is taken off. A
    // pointer alone would not know the length, hence the macro.
    const auto bytes = [](const char *s, size_t n) { return QByteArray(s, qsizetype(n - 1)); };
#define BYTES(s) bytes(s, sizeof(s))
    // An editor shows a lone CR as a line break: the user's line after it is a line.
    QTest::newRow("a lone CR after the key written")
        << BYTES("[Window]\nTop=1\rMine=keep\n") << BYTES("[Window]\nTop=5\rMine=keep\n");
    QTest::newRow("NUL and lone CRs")
        << BYTES("[Window]\r\nLeft=1\r\x00note\rTop=1\r\n[Mine]\rk=\x00v\r")
        << BYTES("[Window]\r\nLeft=1\r\x00note\rTop=5\r\n[Mine]\rk=\x00v\r");
    // After x=y and its CRLF come two empty lines, one ended by a lone CR and one by CRLF; both
    // must survive.
    QTest::newRow("each line keeps its own line end")
        << BYTES("[Window]\r\nTop=1\nx=y\r\n\r\r\n") << BYTES("[Window]\r\nTop=5\nx=y\r\n\r\r\n");
    // The lone CR already ends the last line, so no further line end goes before [Window].
    QTest::newRow("a line added after a lone CR at the end")
        << BYTES("[Mine]\nk=v\r") << BYTES("[Mine]\nk=v\r[Window]\nTop=5\n");
#undef BYTES
}

void TestIniFile::lineEndsAndNulsKeptByteForByte() {
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, expected);
    IniFile ini = IniFile::fromBytes(original);
    // Reading and writing back without a change must give the same bytes; checked first, so that a
    // difference further down can be blamed on the write.
    QCOMPARE(ini.toBytes(), original);
    ini.writeInteger(QStringLiteral("Window"), QStringLiteral("Top"), 5);
    QCOMPARE(ini.toBytes(), expected);
}

void TestIniFile::codePageOfTheFileIsKept() {
    // Found by fuzzing: a file ending inside a UTF-8 sequence was taken for
    // UTF-8, so a Cyrillic value written into it came back garbled.
    IniFile cut = IniFile::fromBytes("[Other]\nName=\xd2");
    // D2 opens a two-byte UTF-8 sequence that is cut off, so the file counts as Windows-1251. The
    // value is read back from the bytes, which makes the encoding be worked out again.
    cut.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Шрифт"));
    QCOMPARE(IniFile::fromBytes(cut.toBytes())
                 .readString(QStringLiteral("Font"), QStringLiteral("Name"), {}),
             QStringLiteral("Шрифт"));
    QCOMPARE(cut.toBytes(), QByteArray("[Other]\nName=\xd2\n[Font]\nName=\xd8\xf0\xe8\xf4\xf2"));
    // A value Windows-1251 cannot hold turns the whole file to UTF-8.
    IniFile ini = IniFile::fromBytes("[Font]\nName=\xd2\xe5\xf1\xf2\n[Mine]\nk=\xc6\n");
    ini.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("游ゴシック"));
    const IniFile back = IniFile::fromBytes(ini.toBytes());
    QCOMPARE(back.readString(QStringLiteral("Font"), QStringLiteral("Name"), {}),
             QStringLiteral("游ゴシック"));
    // Nothing was written to this key. Its byte C6 had to be converted along with the rest, as it
    // would be invalid in a UTF-8 file.
    QCOMPARE(back.readString(QStringLiteral("Mine"), QStringLiteral("k"), {}), QStringLiteral("Ж"));
}

void TestIniFile::saveIsAtomicAndReportsFailure() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("talmera.ini"));
    IniFile ini;
    ini.writeInteger(QStringLiteral("Window"), QStringLiteral("Top"), 3);
    QVERIFY(ini.save(path));
    QCOMPARE(IniFile(path).readInteger(QStringLiteral("Window"), QStringLiteral("Top"), 0), 3);
    // A helper file left behind by save would show up in this list.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("talmera.ini")});

    QString error;
    QVERIFY(!ini.save(dir.filePath(QStringLiteral("no/such/dir/talmera.ini")), &error));
    QVERIFY(!error.isEmpty());
}

void TestIniFile::updatesOfTwoCopiesAtOnceLoseNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("talmera.ini"));
    const int rounds = 200;
    QProcess first, second;
    // Both copies are started before either is waited for, so that their updates overlap.
    for (QProcess *copy : {&first, &second}) {
        copy->setProcessChannelMode(QProcess::ForwardedChannels);
        copy->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--update-rounds"), path,
                     copy == &first ? QStringLiteral("First") : QStringLiteral("Second"),
                     QString::number(rounds)});
    }
    for (QProcess *copy : {&first, &second}) {
        QVERIFY(copy->waitForFinished(120000));
        QCOMPARE(copy->exitCode(), 0);
    }
    const IniFile ini(path);
    QCOMPARE(ini.readInteger(QStringLiteral("Counts"), QStringLiteral("First"), 0), rounds);
    QCOMPARE(ini.readInteger(QStringLiteral("Counts"), QStringLiteral("Second"), 0), rounds);
    // Unlike the list in saveIsAtomicAndReportsFailure, this one includes hidden files.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("talmera.ini")});
}

int main(int argc, char **argv) {
    // Comes before the test set-up, so a copy runs no tests and QTest does not meet an option it
    // does not know.
    if (argc == 5 && qstrcmp(argv[1], "--update-rounds") == 0) return updateRounds(argv);
    talmera::test::prepareEnvironment();
    TApplication app(argc, argv);
    app.loadTranslations();
    TestIniFile tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "test_inifile.moc"
