// The program on a desktop: a collection named on the command line, a file
// dropped on the window, the recent collections of the File menu.
#include "Application.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/Cp1251.h"
#include "core/IniFile.h"
#include "core/RecordModel.h"
#include "platform/StatusLine.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using talmera::test::fixture;
using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::readFile;
using talmera::test::Session;
using talmera::test::writeFile;

namespace {

// A valid collection file whose name field holds `name`.
QByteArray collectionNamed(const QString &name) {
    // The name is stored in Windows-1251, one byte a letter: "Брошенная" becomes 9 bytes and is
    // followed by 91 zero bytes.
    QByteArray encoded;
    Cp1251::encode(name, encoded);
    // The fixture brings the three records that the tests count after opening; here just its name
    // is exchanged.
    QByteArray bytes = fixture("three.tlm");
    // The field is the 100 bytes from offset 100. leftJustified() pads but does not cut, so a name
    // must encode to at most 100 bytes; a longer one would make the file grow and push the data
    // behind the field out of place.
    bytes.replace(100, 100, encoded.leftJustified(100, '\0'));
    return bytes;
}

// A key with a text, as a keyboard with the Russian layout sends it.
void press(QWidget *w, char16_t c, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QString text(QChar{c});
    // Qt's key codes for letters equal the Unicode value of the capital, so ф (U+0444) is sent as
    // key 0x0424, the code of Ф. The text keeps the letter as it was passed.
    const auto key = Qt::Key(text.toUpper().at(0).unicode());
    QTest::sendKeyEvent(QTest::Press, w, key, text, modifiers);
    QTest::sendKeyEvent(QTest::Release, w, key, text, modifiers);
}

// The captions come back raw, with the & of the mnemonic, such as "&1 " before a path, so a test
// checks the number and the file together.
QStringList recentCaptions(TDataBase *w) {
    QStringList captions;
    for (QAction *a : w->mRecent->actions())
        captions << a->text();
    return captions;
}

// Opens the File menu and its recent list with the keyboard, then presses
// `key` in the list.
void pickRecent(TDataBase *w, Qt::Key key) {
    // Shortcuts and menu mnemonics work in an active window, so the activation has to be complete
    // before the first key is sent.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Alt with the letter goes to the window and opens the menu bar entry. Once the menu is up it
    // takes the keys itself, so the next letter goes to mFile without Alt. Each step waits for its
    // menu to be visible, since a key sent earlier would find no open menu.
    press(w, u'ф', Qt::AltModifier);
    QTRY_VERIFY(w->mFile->isVisible());
    press(w->mFile, u'п');
    QTRY_VERIFY(w->mRecent->isVisible());
    QTest::keyClick(w->mRecent, key);
}

// A copy of the program with the settings beside `exeDir`: opens `file`, says
// so, then closes its window, or dies, at the word on its input.
int openThenWait(int argc, char **argv) {
    // The arguments are those main() has counted: argv[2] is the settings directory, argv[3] the
    // collection. The environment is prepared before the application object exists, and the
    // application is declared before the forms, so it also outlives them.
    talmera::test::prepareEnvironment();
    TApplication app(argc, argv);
    app.loadTranslations();
    Forms forms(QString::fromLocal8Bit(argv[2]));
    TDataBase *w = forms.window();
    w->show();
    w->openArguments({QString::fromLocal8Bit(argv[3])});
    std::printf("%s\n", w->Opened ? "opened" : "not opened");
    // With stdout on a pipe the line would stay in the buffer while this process blocks in
    // fgets(), and the parent, which waits for the line before it sends a word, would wait in
    // vain.
    std::fflush(stdout);
    char word[16] = {};
    // End of input without a word ends the process with code 3, so a copy whose parent has gone
    // does not linger.
    if (!std::fgets(word, sizeof word, stdin)) return 3;
    // SIGKILL cannot be handled: no close(), no destructors, no flushing. What the settings file
    // holds afterwards was written while the collection was being opened. A word other than "kill"
    // leads to the normal close.
    if (qstrncmp(word, "kill", 4) == 0) raise(SIGKILL);
    w->close();
    return 0;
}

} // namespace

// QTest calls init() and cleanup() around each test function and, for data-driven ones, around
// each row. So each row starts with an empty temporary directory and a new session, and nothing a
// row opens or saves is seen by the next.
class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void dropOpensThroughOpen_data();
    void dropOpensThroughOpen();
    void dropOfAnythingElseIsRefused_data();
    void dropOfAnythingElseIsRefused();
    void recentOrderAndLimit();
    void recentMissingFileIsDropped();
    void recentKeptInTheSettingsFile();
    void recentKeptAcrossCopiesAndCrashes();

private:
    // Gives an absolute path in the temporary directory and does not ask whether the file exists,
    // so it serves for files still to be written or missing on purpose.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Drags `file` over the window's centre and drops it, delivered by Qt
    // from the window to the widget under the pointer.
    bool drop(const QStringList &files, QWidget *over);

    // Owns the window and the modal answers that w and m_modals point to; both pointers are dead
    // once it is reset.
    std::unique_ptr<Session> m_session;
    // Owned through a plain pointer: made in init(), deleted in cleanup().
    QTemporaryDir *m_dir = nullptr;
    TDataBase *w = nullptr;
    Modals *m_modals = nullptr;
};

void TestDesktop::init() {
    m_dir = new QTemporaryDir;
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
}

void TestDesktop::cleanup() {
    // recentKeptInTheSettingsFile() ends the session itself, so there may be none left here. The
    // directory is deleted last, while no window is left that has one of its files open.
    if (m_session) m_session->finish();
    m_session.reset();
    delete m_dir;
}

// `files` are created before the call, `arguments` are what the program is given, and `opened`
// tells whether a collection must be open afterwards.
void TestDesktop::commandLine_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a collection") << QStringList{QStringLiteral("a.tlm")}
                                  << QStringList{QStringLiteral("a.tlm")} << true;
    QTest::newRow("not a collection") << QStringList{QStringLiteral("notes.txt")}
                                      << QStringList{QStringLiteral("notes.txt")} << false;
    QTest::newRow("missing file") << QStringList{} << QStringList{QStringLiteral("none.tlm")}
                                  << false;
    // The test makes the temporary directory current, so "." is an existing path that is not a
    // file.
    QTest::newRow("a directory") << QStringList{} << QStringList{QStringLiteral(".")} << false;
    // Both files are valid, so the refusal can come from nothing but their number.
    QTest::newRow("a second argument")
        << QStringList{QStringLiteral("a.tlm"), QStringLiteral("b.tlm")}
        << QStringList{QStringLiteral("a.tlm"), QStringLiteral("b.tlm")} << false;
    // Root reads a file whatever its permissions say, so the row would fail for that user.
    if (geteuid() != 0)
        QTest::newRow("unreadable") << QStringList{QStringLiteral("locked.tlm")}
                                    << QStringList{QStringLiteral("locked.tlm")} << false;
}

void TestDesktop::commandLine() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, arguments);
    QFETCH(bool, opened);
    // The name decides the contents: a .txt file gets plain text, others a valid collection. So
    // the locked file and the pair are refused for another reason than what is in them.
    for (const QString &f : files)
        writeFile(path(f), f.endsWith(u".txt") ? QByteArray("just notes\n")
                                               : collectionNamed(QStringLiteral("Коллекция ") + f));
    // An empty permission set takes reading away from the owner too.
    if (files.contains(QStringLiteral("locked.tlm")))
        QFile::setPermissions(path(QStringLiteral("locked.tlm")), QFileDevice::Permissions());
    // Relative to the current directory, as a shell passes them.
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    w->openArguments(arguments);
    // The current directory belongs to the whole process. It is put back before the checks,
    // because a failing check leaves the function at once.
    QDir::setCurrent(before);

    QCOMPARE(w->Opened, opened);
    QVERIFY(m_modals->seen.isEmpty()); // never an error box: the program goes on
    if (opened) {
        QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция загружена"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - Коллекция a.tlm"));
        // The argument was relative, but the window must hold the full path: the current directory
        // has changed since.
        QCOMPARE(w->FileName(), path(QStringLiteral("a.tlm")));
        QCOMPARE(w->RecordCount(), 3);
        QVERIFY(w->PageControl->isVisible());
    } else {
        // The rows that fail share one message and leave the window as it starts: background
        // shown, New enabled, no name in the title.
        QCOMPARE(w->StatusLine->text(), QStringLiteral("Ошибка открытия файла"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера "));
        QVERIFY(w->BkGround->isVisible());
        QVERIFY(w->tNew->isEnabled());
    }
}

// Returns true when both the drag and the drop were accepted. The drop is sent even after a
// refused drag, so a refusal is also tested against a drop that comes anyway.
bool TestDesktop::drop(const QStringList &files, QWidget *over) {
    // The events go to the QWindow, not to `over`, so that Qt itself finds the child under the
    // position, as it does for a real drag.
    QWindow *window = w->windowHandle();
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    data->setText(files.join(u'\n')); // as file managers do: a text field would take it
    const QPoint at = over->mapTo(w, over->rect().center());
    // From the widget to the top-level widget, to the screen, then into the window's own
    // coordinates, which the events carry.
    const QPointF pos = window->mapFromGlobal(w->mapToGlobal(at));
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // An event can be accepted and still carry IgnoreAction, which means that nothing would be
    // done with the data; that counts as refused.
    const bool accepted = enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
    QDropEvent dropped(pos, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
    // The events merely point to the data, so it has to live until both have been handled, and the
    // sender deletes it.
    delete data;
    return accepted && dropped.isAccepted();
}

void TestDesktop::dropOpensThroughOpen_data() {
    QTest::addColumn<bool>("saveFirst");
    QTest::addColumn<bool>("onNameField");
    QTest::newRow("no to the save question, on the list") << false << false;
    QTest::newRow("yes to the save question, on the name field") << true << true;
}

void TestDesktop::dropOpensThroughOpen() {
    QFETCH(bool, saveFirst);
    QFETCH(bool, onNameField);
    const QString dropped = path(QStringLiteral("dropped.tlm"));
    writeFile(dropped, collectionNamed(QStringLiteral("Брошенная")));
    // An unsaved collection is open.
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_N));
    // One character typed into the author field is enough to make the new collection unsaved, so
    // that opening another one has to ask.
    w->pAuthor->setFocus();
    QTest::keyClick(w->pAuthor, Qt::Key_End);
    talmera::test::typeText(w->pAuthor, QStringLiteral("!"));
    QVERIFY(!w->Saved());
    // The list is on the other page, which must be in front for the pointer to hit it.
    if (!onNameField) w->PageControl->setCurrentWidget(w->SheetData);

    const QString saved = path(QStringLiteral("before.tlm"));
    // The answers are queued before the drop, as the dialogs ask for them while they run. They are
    // used in order: first the question, then, after yes, the file name for saving.
    m_modals->answer(
        Modals::click(saveFirst ? QStringLiteral("BitBtn1") : QStringLiteral("BitBtn2")));
    if (saveFirst) m_modals->answer(Modals::acceptFile(saved));
    QVERIFY(drop({dropped}, onNameField ? static_cast<QWidget *>(w->pName)
                                        : static_cast<QWidget *>(w->ListView)));
    // These checks poll, so the opening need not be complete when drop() returns.
    QTRY_VERIFY(m_modals->allAnswered());
    QTRY_COMPARE(w->StatusLine->text(), QStringLiteral("Коллекция загружена"));

    QStringList expected{QStringLiteral("AskForm")};
    if (saveFirst) expected << QStringLiteral("SaveDialog");
    QCOMPARE(m_modals->seen, expected);
    // Yes writes before.tlm; no must leave no such file behind.
    QCOMPARE(QFile::exists(saved), saveFirst);
    QCOMPARE(w->FileName(), dropped);
    QCOMPARE(w->pName->text(), QStringLiteral("Брошенная")); // not the path typed into it
    QCOMPARE(w->RecordCount(), 3);
    QVERIFY(w->Opened && w->Saved());
}

void TestDesktop::dropOfAnythingElseIsRefused_data() {
    QTest::addColumn<QStringList>("dropped");
    // The drag is taken by the name; what the name stands for is looked at
    // once it is dropped.
    QTest::addColumn<bool>("taken");
    QTest::newRow("a text file") << QStringList{QStringLiteral("notes.txt")} << false;
    QTest::newRow("two collections")
        << QStringList{QStringLiteral("a.tlm"), QStringLiteral("b.tlm")} << false;
    QTest::newRow("a FIFO named like a collection")
        << QStringList{QStringLiteral("fifo.tlm")} << true;
    QTest::newRow("a directory named like a collection")
        << QStringList{QStringLiteral("dir.tlm")} << true;
    // As on the command line, root would be able to read the file and the row would not hold.
    if (geteuid() != 0)
        QTest::newRow("unreadable") << QStringList{QStringLiteral("locked.tlm")} << true;
}

void TestDesktop::dropOfAnythingElseIsRefused() {
    QFETCH(QStringList, dropped);
    QFETCH(bool, taken);
    writeFile(path(QStringLiteral("notes.txt")), "notes");
    writeFile(path(QStringLiteral("a.tlm")), collectionNamed(QStringLiteral("a")));
    writeFile(path(QStringLiteral("b.tlm")), collectionNamed(QStringLiteral("b")));
    writeFile(path(QStringLiteral("locked.tlm")), collectionNamed(QStringLiteral("locked")));
    QFile::setPermissions(path(QStringLiteral("locked.tlm")), QFileDevice::Permissions());
    // A blocking open of a FIFO for reading waits until a writer comes, and here none does. If the
    // program opened it like a plain file, the test would hang instead of seeing the error
    // message.
    QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.tlm"))).constData(), 0600), 0);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dir.tlm")));
    const QString open = path(QStringLiteral("open.tlm"));
    writeFile(open, collectionNamed(QStringLiteral("Открытая")));
    // The open collection has no changes, so a question box could not be excused by unsaved data.
    w->openArguments({open});
    QVERIFY(w->Opened);
    w->PageControl->setCurrentWidget(w->SheetData);

    QStringList files;
    for (const QString &name : dropped)
        files << path(name);
    QCOMPARE(drop(files, w->ListView), taken);
    // A drop that was taken ends in a message that can be waited for. A refused one gives no sign,
    // so the event loop runs for 20 ms to let an unwanted opening show itself.
    if (taken)
        QTRY_COMPARE(w->StatusLine->text(), QStringLiteral("Ошибка открытия файла"));
    else
        QTest::qWait(20);
    // The open collection stays, unasked.
    QVERIFY(w->Opened && w->Saved());
    QCOMPARE(w->FileName(), open);
    QCOMPARE(w->pName->text(), QStringLiteral("Открытая"));
    QCOMPARE(w->RecordCount(), 3);
    QVERIFY(m_modals->seen.isEmpty());
    // The message is still the one from opening open.tlm, so a refused drag does not even touch
    // the status line.
    if (!taken) QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция загружена"));
}

void TestDesktop::recentOrderAndLimit() {
    QStringList files;
    for (int i = 1; i <= 10; ++i) {
        files << path(QStringLiteral("c%1.tlm").arg(i));
        writeFile(files.last(), collectionNamed(QStringLiteral("c%1").arg(i)));
    }
    QCOMPARE(recentCaptions(w), QStringList());
    // With no entries the submenu is disabled, so it cannot be opened empty.
    QVERIFY(!w->mRecent->menuAction()->isEnabled());
    // Nine through the Open dialog, then the third once more.
    for (int i = 0; i < 9; ++i) {
        // The answer has to be waiting before the click that brings up the dialog.
        m_modals->answer(Modals::acceptFile(files[i]));
        w->tLoad->click();
    }
    m_modals->answer(Modals::acceptFile(files[2]));
    w->tLoad->click();
    // A new collection saved under a name without an extension counts by the
    // file it wrote.
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_N));
    // The name goes in as "new" and the list must show new.tlm.
    m_modals->answer(Modals::acceptFile(path(QStringLiteral("new"))));
    w->tSaveAs->click();
    QTRY_VERIFY(m_modals->allAnswered());

    // Nine opened files leave c9 to c2, as the list holds eight and c1 falls off. Opening c3 again
    // moves it to the front without a second entry. The saved new.tlm then pushes out c2, which
    // leaves new, c3, c9, c8, c7, c6, c5, c4. files[] counts from 0, so files[2] is c3.
    const QStringList expected{QStringLiteral("&1 ") + path(QStringLiteral("new.tlm")),
                               QStringLiteral("&2 ") + files[2],
                               QStringLiteral("&3 ") + files[8],
                               QStringLiteral("&4 ") + files[7],
                               QStringLiteral("&5 ") + files[6],
                               QStringLiteral("&6 ") + files[5],
                               QStringLiteral("&7 ") + files[4],
                               QStringLiteral("&8 ") + files[3]};
    QCOMPARE(recentCaptions(w), expected);
    QVERIFY(w->mRecent->menuAction()->isEnabled());

    // The number opens it, through Open.
    pickRecent(w, Qt::Key_3);
    QTRY_COMPARE(w->FileName(), files[8]);
    QCOMPARE(w->pName->text(), QStringLiteral("c9"));
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция загружена"));
    // Picking an entry moves it to the top and the length stays eight: it is moved, not added.
    QCOMPARE(recentCaptions(w).first(), QStringLiteral("&1 ") + files[8]);
    QCOMPARE(recentCaptions(w).size(), 8);
}

void TestDesktop::recentMissingFileIsDropped() {
    const QString kept = path(QStringLiteral("kept.tlm")), gone = path(QStringLiteral("gone.tlm"));
    writeFile(kept, collectionNamed(QStringLiteral("kept")));
    writeFile(gone, collectionNamed(QStringLiteral("gone")));
    // The order matters: kept.tlm is opened last, so it is number 1 and the open collection, and
    // gone.tlm is number 2.
    w->openArguments({gone});
    w->openArguments({kept});
    QVERIFY(QFile::remove(gone));
    QCOMPARE(recentCaptions(w),
             (QStringList{QStringLiteral("&1 ") + kept, QStringLiteral("&2 ") + gone}));

    pickRecent(w, Qt::Key_2);
    // The file was deleted before the menu opened, yet its entry was still there to pick; it goes
    // when picking it finds no file.
    QTRY_COMPARE(recentCaptions(w), QStringList{QStringLiteral("&1 ") + kept});
    QCOMPARE(w->StatusLine->text(),
             QStringLiteral("Файл %1 не найден и убран из списка").arg(gone));
    // The open collection stays as it was.
    QVERIFY(w->Opened);
    QCOMPARE(w->FileName(), kept);
    QVERIFY(m_modals->seen.isEmpty());
}

void TestDesktop::recentKeptInTheSettingsFile() {
    // The test builds its own forms on its own settings directory, so the session from init() has
    // to end first. From here on w and m_modals must not be used.
    m_session->finish();
    m_session.reset();
    QTemporaryDir exe;
    const QString ini = exe.filePath(QStringLiteral("talmera.ini"));
    // Things the program must keep although it does not use them: a comment, a section of its own
    // and the key Pinned inside [Recent]. The three old entries name files that do not exist, and
    // they too have to survive.
    const QByteArray foreign = "; my notes\n[Window]\nTop=10\n[Mine]\nKey=Value\n"
                               "[Recent]\nPinned=yes\nFile1=/old/one.tlm\nFile2=/old/two.tlm\n"
                               "File3=/old/three.tlm\n";
    writeFile(ini, foreign);
    QStringList files;
    for (int i = 1; i <= 2; ++i) {
        files << path(QStringLiteral("к%1.tlm").arg(i));
        writeFile(files.last(), collectionNamed(QStringLiteral("k")));
    }
    {
        Forms forms(exe.path());
        TDataBase *win = forms.window();
        QCOMPARE(win->RecentFiles,
                 (QStringList{QStringLiteral("/old/one.tlm"), QStringLiteral("/old/two.tlm"),
                              QStringLiteral("/old/three.tlm")}));
        // The two files take turns, and the last turn, i = 7, opens files[1]. Eight openings
        // therefore add two entries, files[1] before files[0], ahead of the old ones.
        for (int i = 0; i < 8; ++i)
            win->openArguments({files[i % 2]});
        win->close();
    }
    const QByteArray written = readFile(ini);
    for (const char *line : {"; my notes\n", "[Mine]\nKey=Value\n", "Pinned=yes\n"})
        QVERIFY2(written.contains(line), line);
    QByteArray recent = written.mid(written.indexOf("[Recent]"));
    // Cuts at the next section header; the + 1 keeps the newline that ends the last entry. This
    // needs a section after [Recent], else indexOf() gives -1 and nothing is left to compare.
    recent.truncate(recent.indexOf("\n[") + 1);
    QCOMPARE(recent, "[Recent]\nPinned=yes\nFile1=" + files[1].toUtf8() +
                         "\nFile2=" + files[0].toUtf8() +
                         "\nFile3=/old/one.tlm\nFile4=/old/two.tlm\n" + "File5=/old/three.tlm\n");
    // The newline in front makes each key match at the start of a line, not as the tail of a
    // longer key.
    for (const char *key :
         {"Top=", "Left=", "Width=", "Height=", "State=", "Name=", "Size=", "Color=", "Visible="})
        QVERIFY2(written.contains(QByteArray("\n") + key), key);
    {
        // A second set of forms reads the file back, which shows that the order written is the
        // order loaded.
        Forms forms(exe.path());
        QCOMPARE(forms.window()->RecentFiles,
                 (QStringList{files[1], files[0], QStringLiteral("/old/one.tlm"),
                              QStringLiteral("/old/two.tlm"), QStringLiteral("/old/three.tlm")}));
    }
}

void TestDesktop::recentKeptAcrossCopiesAndCrashes() {
    QTemporaryDir exe;
    QStringList files;
    for (const char *name : {"a.tlm", "b.tlm", "c.tlm"}) {
        files << path(QLatin1String(name));
        writeFile(files.last(), collectionNamed(QLatin1String(name)));
    }
    // Starts this same test program in its helper mode and returns once the copy has its
    // collection open, so the order of the calls below is the order of opening.
    const auto start = [&](QProcess &copy, const QString &file,
                           const QString &settingsDir = QString()) {
        // The copy's error output goes to the test's own, while its stdout stays readable here for
        // the one line it prints.
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--open-then-wait"),
                    settingsDir.isEmpty() ? exe.path() : settingsDir, file});
        QVERIFY(copy.waitForStarted(30000));
        // Output may arrive in pieces, so the loop waits until a whole line is there.
        while (!copy.canReadLine())
            QVERIFY2(copy.waitForReadyRead(60000), "the copy never said it opened the file");
        QCOMPARE(copy.readLine().trimmed(), QByteArray("opened"));
    };
    // The copy acts on the word and ends. A death by signal is reported as CrashExit, a return
    // from main() as NormalExit.
    const auto end = [](QProcess &copy, const char *word, QProcess::ExitStatus status) {
        copy.write(word);
        copy.closeWriteChannel();
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitStatus(), status);
    };
    // Reads the first three entries from the disk at each call; a missing one gives an empty
    // string.
    const auto recent = [&] {
        const IniFile ini(exe.filePath(QStringLiteral("talmera.ini")));
        QStringList list;
        for (int i = 1; i <= 3; ++i)
            list << ini.readString(QStringLiteral("Recent"), QStringLiteral("File%1").arg(i), {});
        return list;
    };
    // One copy opens a and goes on running; another opens b and exits first.
    QProcess first, second;
    start(first, files[0]);
    start(second, files[1]);
    // The copy that opened a knows nothing of b and closes last. If closing wrote back the list it
    // had in memory, b would be lost; the expected list is b, then a.
    end(second, "close\n", QProcess::NormalExit);
    end(first, "close\n", QProcess::NormalExit);
    QCOMPARE(recent(), (QStringList{files[1], files[0], QString()}));
    // A copy killed after opening c has written it already.
    QProcess killed;
    start(killed, files[2]);
    end(killed, "kill\n", QProcess::CrashExit);
    QCOMPARE(recent(), (QStringList{files[2], files[1], files[0]}));

    // A window already open shows what another copy added once its File menu opens.
    w->openArguments({files[1]});
    QProcess other;
    // This copy gets the settings directory of the window under test instead of `exe`, so the two
    // share one list. That list began empty, which is why a.tlm is not in it.
    start(other, files[2], m_session->forms->exeDir());
    end(other, "close\n", QProcess::NormalExit);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    press(w, u'ф', Qt::AltModifier);
    QTRY_VERIFY(w->mFile->isVisible());
    QCOMPARE(recentCaptions(w),
             (QStringList{QStringLiteral("&1 ") + files[2], QStringLiteral("&2 ") + files[1]}));
    // The open menu is a popup that holds the keyboard and mouse, so it is closed before cleanup()
    // ends the session.
    QTest::keyClick(w->mFile, Qt::Key_Escape);
    QTRY_VERIFY(!w->mFile->isVisible());
}

int main(int argc, char **argv) {
    // The helper mode is looked for first: openThenWait() makes its own application object, of
    // which a process can have one at a time, and QTest would not know the option.
    if (argc == 4 && qstrcmp(argv[1], "--open-then-wait") == 0) return openThenWait(argc, argv);
    talmera::test::prepareEnvironment();
    TApplication app(argc, argv);
    app.loadTranslations();
    TestDesktop tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "test_desktop.moc"
