// Odd and hostile input wherever a user or a file can put it, and disks that
// fail under a save: each has a defined outcome, and nothing is lost.
#include "Application.h"
#include "Change.h"
#include "Columnname.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/IniFile.h"
#include "core/RecordModel.h"
#include "platform/StatusLine.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <unistd.h>

using talmera::test::FileSizeLimit;
using talmera::test::fixture;
using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::readFile;
using talmera::test::Session;
using talmera::test::writeFile;

// Drives the real main window with bad settings, over-long text, malformed collection files and
// failing saves, and checks what the user sees as well as what is left on disk. Qt Test calls
// init() and cleanup() around each test and each data row, so every row starts with a new Session.
// Tests that expect a dialog queue its answer in m_modals before the action that opens it, then
// wait until all answers are used. The raw pointers point into m_session and hold only until it is
// reset.
class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settingsWithHostileValues_data();
    void settingsWithHostileValues();
    void textFieldsAtTheirLimits_data();
    void textFieldsAtTheirLimits();
    void pastedControlAndForeignCharacters();
    void hostileCollectionFiles_data();
    void hostileCollectionFiles();
    void columnWidthsFromAFile();
    void fileNamesWithBlanksCyrillicAndQuotes();
    void diskFullKeepsTheOldFile();
    void unwritableTargets_data();
    void unwritableTargets();

private:
    std::unique_ptr<Session> m_session;
    TDataBase *w = nullptr;
    Modals *m_modals = nullptr;
};

void TestHostile::init() {
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
}

void TestHostile::cleanup() {
    // finish() needs the live session, so it comes before the reset that destroys it and leaves w
    // and m_modals dangling.
    m_session->finish();
    m_session.reset();
}

// A window far off every screen comes back onto one.
const QPoint kOnScreen(-1, -1);

void TestHostile::settingsWithHostileValues_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("points");
    // QSize(-1, -1) is not valid, so the exact size check is skipped for this row and only the
    // screen bounds apply. The font size is not clamped to some maximum but falls back to 8.
    QTest::newRow("huge") << QByteArray(
                                 "[Window]\nTop=2000000000\nLeft=99999999\nWidth=2147483647\n"
                                 "Height=99999\n[Font]\nSize=2147483647\n")
                          << kOnScreen << QSize(-1, -1) << 8;
    // Left is the smallest 32-bit value, so negating it or subtracting from it would overflow.
    QTest::newRow("negative") << QByteArray(
                                     "[Window]\nTop=-5\nLeft=-2147483648\nWidth=-100\nHeight=-1\n"
                                     "State=-1\n[Font]\nSize=-12\nColor=-1\n")
                              << kOnScreen << QSize(-1, -1) << 8;
    // Unreadable numbers count as missing keys: the expected position and size match the next row,
    // which has no [Window] section. A number may not be read in part either, so a Width of 1e3
    // gives 592, not 1 or 1000.
    QTest::newRow("not numbers") << QByteArray(
                                        "[Window]\nTop=one\nLeft=0x\nWidth=1e3\nHeight=\n"
                                        "[Font]\nSize=big\nColor=red\n[ToolBar]\nVisible=maybe\n")
                                 << QPoint(95, 52) << QSize(592, 463) << 8;
    // An unknown font name does not discard the size beside it: 14 is kept.
    QTest::newRow("unknown font") << QByteArray("[Font]\nName=No Such Font 123\nSize=14\n")
                                  << QPoint(95, 52) << QSize(592, 463) << 14;
}

void TestHostile::settingsWithHostileValues() {
    QFETCH(QByteArray, ini);
    QFETCH(QPoint, pos);
    QFETCH(QSize, size);
    QFETCH(int, points);
    // A program of its own, over this settings file.
    m_session->finish();
    // The session's program has to be gone before Forms builds another one over the new settings
    // directory.
    m_session.reset();
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("talmera.ini")), ini);
    // Declared outside the block so that it outlives the window and also records a box raised
    // while the window closes.
    Modals modals;
    {
        Forms forms(dir.path());
        TDataBase *d = forms.window();
        if (pos == kOnScreen)
            QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(d->pos()));
        else
            QCOMPARE(d->pos(), pos);
        if (size.isValid()) QCOMPARE(d->size(), size);
        // A size no screen has is cut to the screens'.
        const QSize screens = QGuiApplication::primaryScreen()->availableVirtualSize();
        QVERIFY(d->width() >= 0 && d->width() <= screens.width());
        QVERIFY(d->height() >= 0 && d->height() <= screens.height());
        QCOMPARE(d->FontDialog->Font.pointSize(), points);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // QFont gives -1 as the point size of a font set in pixels, so this also shows that the
        // list still has a size in points.
        QVERIFY(d->ListView->font().pointSize() > 0);
        d->close();
    }
    QVERIFY(modals.unexpected.isEmpty());
    // The file is written back with values that read.
    const IniFile back(dir.filePath(QStringLiteral("talmera.ini")));
    qint32 v = 0;
    // Only that each key parses matters here; the number itself lands in v and is not looked at.
    for (const char *key : {"Top", "Left", "Width", "Height", "State"})
        QVERIFY(IniFile::parseInteger(
            back.readString(QStringLiteral("Window"), QLatin1String(key), {}), v));
    m_session = std::make_unique<Session>(); // for cleanup()
    w = m_session->w;
    m_modals = &m_session->modals;
}

void TestHostile::textFieldsAtTheirLimits_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    QTest::newRow("collection name") << "pName" << 99;
    QTest::newRow("collection author") << "pAuthor" << 99;
    QTest::newRow("record field") << "eComment" << 99;
    QTest::newRow("column caption") << "ColumnName" << 49;
    QTest::newRow("search text") << "FindText" << 255;
}

void TestHostile::textFieldsAtTheirLimits() {
    QFETCH(QString, field);
    QFETCH(int, limit);
    w->mNewClick();
    // Three of the fields are reached through their forms. The search field is found by object
    // name, and findChild() returns null when there is none, hence the check that follows.
    QLineEdit *const edit = field == u"pName"        ? w->pName
                            : field == u"pAuthor"    ? w->pAuthor
                            : field == u"eComment"   ? ChangeDisk->eComment->lineEdit()
                            : field == u"ColumnName" ? ColumnNameForm->ColumnName
                                                     : w->FindDialog->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->clear();
    // The limit counts characters, not UTF-8 bytes: 99 of these two-byte letters must fit a field
    // whose limit is 99.
    talmera::test::typeText(edit, QString(limit, u'щ'));
    QCOMPARE(edit->text(), QString(limit, u'щ'));
    talmera::test::typeText(edit, QStringLiteral("ю")); // one past
    QCOMPARE(edit->text(), QString(limit, u'щ'));
    // Pasted past the limit: cut at it.
    edit->clear();
    // For a limit of 99 this pastes 119 letters and 99 must remain.
    QGuiApplication::clipboard()->setText(QString(limit + 20, u'z'));
    edit->paste();
    QCOMPARE(edit->text().size(), limit);
}

void TestHostile::pastedControlAndForeignCharacters() {
    w->mNewClick();
    QLineEdit *name = w->pName;
    const QString before = name->text();
    // A paste with one unacceptable character is refused whole, not stripped: "tab\there" must not
    // arrive as "tabhere". This differs from a paste that is merely too long, which is cut.
    for (const QString &pasted : {QStringLiteral("tab\there"), QStringLiteral("nul\u0000here"),
                                  QStringLiteral("bell\u0007"), QStringLiteral("Smetana \u0158"),
                                  QStringLiteral("emoji \U0001F600")}) {
        QGuiApplication::clipboard()->setText(pasted);
        // Moves the cursor to the end without selecting, so an accepted paste would lengthen the
        // name and show up in the comparison.
        name->end(false);
        name->paste();
        QCOMPARE(name->text(), before);
    }
    // The collection has not changed.
    QVERIFY(w->Saved());
}

void TestHostile::hostileCollectionFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray header(1172, '\0');
    // Stores v as four bytes, lowest first: 1000000 is 0x000F4240 and becomes 40 42 0F 00. The
    // cast to unsigned keeps the shift well defined for negative values.
    const auto put = [](QByteArray &b, int at, qint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((quint32(v) >> (8 * i)) & 0xFF);
    };
    put(header, 320, 24749);
    QByteArray million = header;
    put(million, 324, 1000000); // a million records promised, none there
    QTest::newRow("a million records promised") << million;
    // A QByteArray copy detaches on its first write, so header stays unchanged for the rows built
    // from it later.
    QByteArray sum = header;
    put(sum, 324, 1);
    // Fills five counts at offsets 328 to 344. Their true sum is 5368709120, but in 32 bits it
    // wraps to 1073741824, a positive number that a plain test for negative values would let
    // through.
    for (int h = 0; h < 5; ++h)
        put(sum, 328 + 4 * h, 0x40000000); // overflows 32 bits when summed
    QTest::newRow("counts that overflow when added") << sum + QByteArray(604, 'a');
    // 324 bytes end right after the number at offset 320, so the record count at 324 is already
    // missing.
    QTest::newRow("only a signature") << header.left(324);
}

void TestHostile::hostileCollectionFiles() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.tlm"));
    writeFile(path, bytes);
    w->mNewClick();
    w->pName->setText(QStringLiteral("до"));
    // Marked as saved before closing, because no answer is queued for a question about unsaved
    // changes.
    w->Document->setSaved();
    w->mCloseClick();
    // Queued before the trigger, since the file dialog is modal and has to be answered while it
    // runs.
    m_modals->answer(Modals::acceptFile(path));
    w->mOpen->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Ошибка открытия файла"));
    // A failed open leaves no collection at all, not a half-filled one.
    QVERIFY(!w->Opened);
    QCOMPARE(w->RecordCount(), 0);
    QVERIFY(QFile::remove(path)); // not left open
}

void TestHostile::columnWidthsFromAFile() {
    Collection c;
    // The lowest 32-bit value below is written as a subtraction because 2147483648 does not fit an
    // int, and the minus sign is applied only after the literal is read.
    c.Columns = {Column{QStringLiteral("№"), 0},
                 Column{QStringLiteral("a"), -50},
                 Column{QStringLiteral("b"), 100000},
                 Column{QStringLiteral("c"), 1},
                 Column{QStringLiteral("d"), -2147483647 - 1},
                 Column{QStringLiteral("e"), 80}};
    c.Records.push_back(Record{1, {QStringLiteral("x"), {}, {}, {}, {}}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.tlm"));
    QVERIFY(CollectionFile::write(path, c));
    w->OpenFile(path);
    QVERIFY(w->Opened);
    // Negative widths show as the narrowest column; huge ones are cut to what a view takes.
    QCOMPARE(w->ListView->columnWidth(1), 0);
    QCOMPARE(w->ListView->columnWidth(4), 0);
    QVERIFY(w->ListView->columnWidth(2) <= 32767);
    QCOMPARE(w->ListView->columnWidth(5), 80);
    // Opening changed nothing, so the collection is marked unsaved to make Saved() afterwards
    // prove that the save went through.
    w->Document->setUnsaved();
    w->mSaveClick();
    QVERIFY(w->Saved());
    const std::optional<Collection> back = CollectionFile::read(path);
    QVERIFY(back);
    // The corrected width reaches the file too: -50 went in and 0 comes back.
    QCOMPARE(back->Columns[1].Width, 0);
    QCOMPARE(back->Columns[5].Width, 80);
}

void TestHostile::fileNamesWithBlanksCyrillicAndQuotes() {
    QTemporaryDir dir;
    w->mNewClick();
    w->pAuthor->setText(QStringLiteral("Я"));
    const QString name = dir.filePath(QStringLiteral("Мои \"лучшие\" диски 'и' $HOME; rm"));
    // The name is set directly, so saving needs no file dialog. It has no extension: the file on
    // disk gains .tlm while FileName() keeps the name as given.
    w->Document->setFileName(name);
    w->mSaveClick();
    QVERIFY(w->Saved());
    QCOMPARE(w->FileName(), name);
    QVERIFY(QFile::exists(name + QStringLiteral(".tlm")));
    // Exactly one file shows that quotes, semicolon and $HOME were taken literally and that no
    // second file was made along the way.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    w->mCloseClick();
    w->OpenFile(name + QStringLiteral(".tlm"));
    QVERIFY(w->Opened);
    QCOMPARE(w->pAuthor->text(), QStringLiteral("Я"));
}

void TestHostile::diskFullKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("disks.tlm"));
    w->mNewClick();
    w->Document->setFileName(file);
    w->pAuthor->setText(QStringLiteral("первый"));
    w->mSaveClick();
    const QByteArray before = readFile(file);
    // A collection without records is just the 1172-byte header.
    QCOMPARE(before.size(), 1172);
    for (int i = 0; i < 10; ++i)
        w->Records->append(Record{i + 1, {QStringLiteral("диск"), {}, {}, {}, {}}});
    w->Document->setUnsaved();
    {
        // The new file needs 1172 + 10 * 604 = 7212 bytes. Under 4000 only four whole records fit
        // after the header, so writing fails partway. The limit lasts until the end of this block.
        FileSizeLimit limit(4000); // room for the header and a few records only
        w->mSaveClick();
    }
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Ошибка сохранения файла"));
    // The collection must stay unsaved after the failure, or the user could close it and lose the
    // ten records.
    QVERIFY(!w->Saved());
    QCOMPARE(readFile(file), before);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would fail
    // the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("disks.tlm")});
    // With room again the same Save writes every byte.
    w->mSaveClick();
    QVERIFY(w->Saved());
    const std::optional<Collection> back = CollectionFile::read(file);
    QVERIFY(back);
    QCOMPARE(back->Records.size(), size_t(10));
    QCOMPARE(readFile(file).size(), 1172 + 10 * 604 + 100 * 0);
}

void TestHostile::unwritableTargets_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a directory that cannot be written") << "read-only";
    QTest::newRow("a directory where the file should be") << "directory";
    QTest::newRow("the directory removed after the dialog") << "vanished";
}

void TestHostile::unwritableTargets() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString target;
    if (kind == u"read-only") {
        // Root writes into any directory it may change, so there /proc stands in.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ro")));
        // Read and execute without write: the directory can be entered, but no file can be created
        // in it.
        QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                              QFile::ReadOwner | QFile::ExeOwner);
        target = geteuid() == 0 ? QStringLiteral("/proc/talmera-test.tlm")
                                : dir.filePath(QStringLiteral("ro/disks.tlm"));
    } else if (kind == u"directory") {
        target = dir.filePath(QStringLiteral("disks.tlm"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("disks.tlm")));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gone")));
        target = dir.filePath(QStringLiteral("gone/disks.tlm"));
    }
    w->mNewClick();
    w->pAuthor->setText(QStringLiteral("Я"));
    QString error;
    // With a name already set, Save goes straight to the error box. The other two kinds have no
    // name yet and pass through the file dialog first, so they queue one more answer.
    if (kind == u"directory")
        w->Document->setFileName(target); // saved there before; now a directory stands in its place
    else
        m_modals->answer([&](QWidget *d) {
            if (kind == u"vanished") QDir(dir.path()).rmdir(QStringLiteral("gone"));
            Modals::acceptFile(target)(d);
        });
    // Answers are used in the order queued, so this one meets the error box. Both lambdas capture
    // locals by reference, which is why the test waits for all answers before going on. The text
    // is copied before accept() closes the box.
    m_modals->answer([&](QWidget *box) {
        error = static_cast<QMessageBox *>(box)->text();
        static_cast<QMessageBox *>(box)->accept();
    });
    w->mSave->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen.last(), QStringLiteral("ErrorDisplay"));
    // More than one character, so a lone full stop does not pass as a message.
    QVERIFY2(error.size() > 1 && error.endsWith(u'.'), qPrintable(error));
    // The box says which file could not be saved, then why.
    const QString named = QStringLiteral("Не удаётся сохранить файл \"%1\". ")
                              .arg(QDir::toNativeSeparators(CollectionFile::targetName(target)));
    // The extra length demands a reason after the file name, beyond a bare full stop.
    QVERIFY2(error.startsWith(named) && error.size() > named.size() + 1, qPrintable(error));
    QVERIFY(w->Opened);
    QVERIFY(!w->Saved());
    // The chosen name is kept although nothing was written to it, and the status line still shows
    // the message from creating the collection.
    QCOMPARE(w->FileName(), target);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция создана"));
    // Gives write permission back before dir is deleted at the end of the test. For the other
    // kinds there is no "ro", and the call merely returns false.
    QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The moc output is included below because a Q_OBJECT class declared in a .cpp file needs its
// generated code in the same translation unit.
TALMERA_TEST_MAIN(TestHostile)
#include "test_hostile.moc"
