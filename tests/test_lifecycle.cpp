// New, Open, Save, Save as, Close and Exit through the real window, and the info page.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/Cp1251.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/ReleaseButton.h"
#include "platform/StatusLine.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

using talmera::test::fixture;
using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::readFile;
using talmera::test::savedToday;
using talmera::test::Session;
using talmera::test::writeFile;

namespace {

// An answer for the editor: types the five texts and presses OK.
Modals::Answer typeRecord(const std::array<QString, 5> &texts) {
    // The five texts are captured by copy. The lambda runs later, once the editor is open, and by
    // then the caller's temporary array is gone. The widget handed in is ignored, because the
    // fields are reached through ChangeDisk.
    return [texts](QWidget *) {
        // An empty string in the array types nothing, so that field keeps what the editor put
        // there.
        for (int i = 0; i < 5; ++i)
            talmera::test::typeText(ChangeDisk->Edits[size_t(i)]->lineEdit(), texts[size_t(i)]);
        // OK ends the editor's modal loop. Without it, the command that opened the editor would
        // not return to the test.
        QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton);
    };
}

// Shortcuts reach only the active window; a closed dialog may leave none active.
void activate(QWidget *w) {
    w->activateWindow();
    // A failure here is recorded but returns just from this helper, so the calling test still runs
    // its next line.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// An answer for a file dialog: its name field emptied and the path keyed in,
// then Enter, as a user does it.
Modals::Answer typeFileName(const QString &path) {
    // The path is copied into the lambda because the dialog appears after this function has
    // returned.
    return [path](QWidget *dialog) {
        // The field is found by the object name that Qt's own file dialog gives it. A native
        // dialog has no such child and would fail the check below.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY2(edit, "no file name field");
        // Save as proposes a name, so the old text is selected and erased first. Otherwise the
        // path could be added to the proposal instead of replacing it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        talmera::test::typeText(edit, path);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Reads the name a file dialog proposes. A dialog without the field gives a null string, which
// then fails the caller's comparison with a real name.
QString fileDialogName(QWidget *dialog) {
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text() : QString();
}

} // namespace

// Drives the real window through its keys, buttons and handlers, and reads the results back from
// widgets and files. Qt Test calls init() and cleanup() around each test function and each data
// row, so every case starts with its own session and empty directory. Answers for modal dialogs
// are queued before the command that opens them, because that command blocks until the dialog
// closes; seen then tells which dialogs came up and in what order.
class TestLifecycle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newCollection();
    void newAskFirstAndNoDiscards();
    void saveRightAfterNewDoesNothing();
    void saveAsProposesTheNewName();
    void saveAsWritesTheChosenName();
    void firstSaveAsksLaterSavesDoNot();
    void openMissingFileIsSilent();
    void openRejectsWhatIsNotACollection();
    void closeWithNothingOpenEmptiesEverything();
    void exitWithChangesAsksOnce();
    void yesThenCancelledSaveKeepsEverythingOpen_data();
    void yesThenCancelledSaveKeepsEverythingOpen();
    void yesThenFailedWriteKeepsEverythingOpen();
    void newShowsNoStaleDate();
    void infoPageStatistics();
    void infoPageEdits();
    void roundTripThroughTheWindow();
    void fileDialogsStartFreshEachShowing_data();
    void fileDialogsStartFreshEachShowing();
    void largeOpenAndSaveKeepTheWindowAnswering_data();
    void largeOpenAndSaveKeepTheWindowAnswering();
    void columnWidthsAsRead_data();
    void columnWidthsAsRead();
    void captionShowsTheNameAsTyped_data();
    void captionShowsTheNameAsTyped();

private:
    // Owns the window and its helpers. The pointers m_forms, m_modals and w are borrowed from it
    // and are valid just between init() and cleanup().
    std::unique_ptr<talmera::test::Session> m_session;
    Forms *m_forms = nullptr;
    Modals *m_modals = nullptr;
    // Owned by hand: created in init() and deleted in cleanup(), which also removes the files a
    // test left in it.
    QTemporaryDir *m_dir = nullptr;
    TDataBase *w = nullptr;
    // Gives a full path inside the test's directory. The name is read as UTF-8, so Cyrillic file
    // names work.
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }
};

// The borrowed pointers are taken after the session exists. Any of them used before this point
// would be null or left over from the previous case.
void TestLifecycle::init() {
    m_dir = new QTemporaryDir;
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    m_forms = m_session->forms.get();
}

// The session ends before the directory goes, so the window is gone by the time its files are
// removed. The raw pointers are left dangling until the next init() sets them again.
void TestLifecycle::cleanup() {
    m_session->finish();
    m_session.reset();
    delete m_dir;
}

// Checks the whole state New leaves behind: the data on the info page, the status text, the
// default column widths and which commands are on.
void TestLifecycle::newCollection() {
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - Новая коллекция"));
    QCOMPARE(w->PageControl->currentIndex(), 0);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция создана"));
    QCOMPARE(w->pName->text(), QStringLiteral("Новая коллекция"));
    QCOMPARE(w->pAuthor->text(), QStringLiteral("Неизвестный"));
    QCOMPARE(w->pDate->text(), talmera::test::today());
    // Until the first save the file name is the placeholder NewFileName, not a path. Later tests
    // use this equality to tell that nothing was saved.
    QCOMPARE(w->FileName(), w->NewFileName);
    // A new collection counts as saved even though it has no file, which is why Save is off below
    // while Save as is on.
    QVERIFY(w->Opened && w->Saved());
    // The second column is 200 wide here, while the list as built at startup has 225, so this also
    // shows that New sets the widths itself.
    const int widths[] = {30, 200, 100, 100, 100, 200};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(w->ListView->columnWidth(c), widths[c]);
    QCOMPARE(w->Records->caption(3), QStringLiteral("Жанр"));
    QVERIFY(!w->mSave->isEnabled());
    QVERIFY(w->mSaveAs->isEnabled());
    QVERIFY(w->PageControl->isVisible());
}

// New over a changed collection must ask before it discards anything. Answering no drops the
// record and the editor's remembered values, and leaves a fresh, saved collection.
void TestLifecycle::newAskFirstAndNoDiscards() {
    w->mNewClick();
    // Just the first field is filled; one non-empty text is enough for the record to be added.
    m_modals->answer(typeRecord({QStringLiteral("Диск"), {}, {}, {}, {}}));
    w->mpAddClick();
    QCOMPARE(w->RecordCount(), 1);
    m_modals->answer(Modals::click(QStringLiteral("BitBtn2"))); // no
    w->tNew->click();
    // The list is compared whole, so an extra dialog, a missing one or a different order fails.
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("ChangeDisk"), QStringLiteral("AskForm")}));
    QCOMPARE(w->RecordCount(), 0);
    // The editor remembered the typed title. New has to empty that history too, or values of the
    // old collection would be offered in the new one.
    QVERIFY(ChangeDisk->Histories[0]->entries().isEmpty());
    QVERIFY(w->Opened && w->Saved());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция создана"));
}

// A fresh collection has nothing to save, so neither the key nor the handler may open a dialog or
// change the status text.
void TestLifecycle::saveRightAfterNewDoesNothing() {
    w->mNewClick();
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    // Calling the handler directly goes round the disabled menu item, so the handler must do
    // nothing by itself.
    w->mSaveClick();
    // Gives a dialog that opens from the event loop time to appear before seen is checked.
    QTest::qWait(20);
    QVERIFY(m_modals->seen.isEmpty());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция создана"));
}

// Looks at the name Save as offers and then cancels. Cancelling must leave the collection saved
// and still unnamed.
void TestLifecycle::saveAsProposesTheNewName() {
    w->mNewClick();
    QString proposed;
    // proposed is captured by reference. It outlives the dialog because the test waits for the
    // answer to be used before reading it.
    m_modals->answer([&](QWidget *d) {
        proposed = fileDialogName(d);
        Modals::reject()(d);
    });
    w->tSaveAs->click();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(proposed, QStringLiteral("Новая коллекция"));
    QVERIFY(w->Saved());
    QCOMPARE(w->FileName(), w->NewFileName);
}

// Save as under a name without an extension: the file on disk gets ".tlm", FileName() keeps the
// name as it was typed, and the file opened first stays as it was.
void TestLifecycle::saveAsWritesTheChosenName() {
    const QString old = path("three.tlm");
    const QByteArray oldBytes = fixture("three.tlm");
    writeFile(old, oldBytes);
    w->OpenFile(old);
    QVERIFY(w->Opened && w->Saved());
    const QString chosen = path("копия для Маши"); // no extension
    m_modals->answer(typeFileName(chosen));
    // A real mouse click, so the button's own event handling is part of what is tested.
    QTest::mouseClick(w->tSaveAs, Qt::LeftButton);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("SaveDialog")});
    QCOMPARE(w->FileName(), chosen);
    // A save puts the current date into the file, so the expected bytes are the fixture passed
    // through savedToday(). Hex text makes a mismatch readable.
    QCOMPARE(readFile(chosen + QStringLiteral(".tlm")).toHex(' '), savedToday(oldBytes).toHex(' '));
    QVERIFY(!QFile::exists(chosen));
    QCOMPARE(readFile(old), oldBytes);
    // The title shows the collection's name from its data, not the name of the file.
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - Моя фонотека"));
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция сохранена"));
    QVERIFY(w->Saved() && !w->mSave->isEnabled() && !w->tSave->isEnabled());

    // The next Save writes to the chosen name without asking.
    w->pAuthor->setFocus();
    // With the old author selected, typing replaces it instead of adding to it.
    w->pAuthor->selectAll();
    talmera::test::typeText(w->pAuthor, QStringLiteral("Маша"));
    // The file dialog has closed, and the Ctrl+S below needs an active window.
    activate(w);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    QVERIFY(w->Saved());
    // Still one entry, the dialog of the first save, so this save asked nothing.
    QCOMPARE(m_modals->seen.size(), 1);
    QCOMPARE(w->FileName(), chosen);
    QByteArray expected = savedToday(oldBytes);
    // The author takes 100 bytes from offset 200. "Маша" is four bytes in Windows-1251, so 96 zero
    // bytes follow it and the next field stays where it was.
    expected.replace(200, 100, QByteArray("\xcc\xe0\xf8\xe0").leftJustified(100, '\0'));
    QCOMPARE(readFile(chosen + QStringLiteral(".tlm")).toHex(' '), expected.toHex(' '));
    QCOMPARE(readFile(old), oldBytes);
}

// The first Save of a new collection acts like Save as and asks for a name. After that the name is
// known and Save writes without a dialog.
void TestLifecycle::firstSaveAsksLaterSavesDoNot() {
    w->mNewClick();
    // Setting the text from code counts as a change just as typing does, and it turns Save on.
    w->pAuthor->setText(QStringLiteral("Я"));
    QVERIFY(w->mSave->isEnabled());
    const QString name = path("disks"); // no extension
    m_modals->answer(Modals::acceptFile(name));
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("SaveDialog")});
    QCOMPARE(w->FileName(), name);
    QVERIFY(QFile::exists(name + QStringLiteral(".tlm")));
    QVERIFY(!QFile::exists(name));
    QVERIFY(w->Saved());
    QVERIFY(!w->mSave->isEnabled());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция сохранена"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - Новая коллекция")); // Save keeps it

    // A different text of two letters, so the second save can be told from the first by the file's
    // bytes.
    w->pAuthor->setText(QStringLiteral("Ты"));
    activate(w);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(m_modals->seen.size(), 1); // no dialog the second time
    // "Ты" is D2 FB in Windows-1251, and the third byte must be zero to end the text. The length 3
    // is given because the literal contains a zero byte.
    QVERIFY(readFile(name + QStringLiteral(".tlm")).mid(200, 3) == QByteArray("\xd2\xfb\0", 3));
    QCOMPARE(w->FileName(), name);
}

// Picking a file that does not exist shows no message. The window ends up closed with an empty
// file name, the same as after a cancelled dialog.
void TestLifecycle::openMissingFileIsSilent() {
    m_modals->answer(Modals::acceptFile(path("nothing.tlm")));
    w->tLoad->click();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("OpenDialog")});
    QVERIFY(!w->Opened);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция закрыта"));
    QCOMPARE(w->FileName(), QString());
    // Cancelled: the same.
    m_modals->answer(Modals::reject());
    w->mOpenClick();
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция закрыта"));
}

// A file of the wrong kind is refused with an error text, and the window goes back to its empty
// look.
void TestLifecycle::openRejectsWhatIsNotACollection() {
    const QString junk = path("notes.txt");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 3000 bytes is more than the 1172 of an empty collection, so the file cannot be refused
    // merely for being short.
    f.write(QByteArray(3000, 'x'));
    // Closing flushes the buffered bytes; otherwise the window might read a shorter file.
    f.close();
    m_modals->answer(Modals::acceptFile(junk));
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_O));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Ошибка открытия файла"));
    QVERIFY(!w->Opened && !w->Saved());
    // The refused path stays in FileName(), unlike after a missing file, where the name is empty.
    QCOMPARE(w->FileName(), junk);
    QVERIFY(w->BkGround->isVisible());
    QVERIFY(!w->PageControl->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера "));
}

// Close also empties what was put into the lists while no collection was open, so it must not stop
// early just because Opened is false.
void TestLifecycle::closeWithNothingOpenEmptiesEverything() {
    // The history and the record list are filled directly, which leaves Opened false.
    ChangeDisk->Histories[2]->insert(QStringLiteral("Рок"));
    w->Records->append(Record{1, {}});
    w->mCloseClick();
    QCOMPARE(w->RecordCount(), 0);
    QCOMPARE(ChangeDisk->Histories[2]->count(), 0);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция закрыта"));
    QCOMPARE(w->FileName(), QString());
}

// F10 on a changed collection asks one question. Answering no drops the change, closes the window
// and leaves the settings file written.
void TestLifecycle::exitWithChangesAsksOnce() {
    w->mNewClick();
    w->pName->setText(QStringLiteral("Мои"));
    m_modals->answer(Modals::click(QStringLiteral("BitBtn2")));
    QTest::keySequence(w, QKeySequence(Qt::Key_F10));
    QTRY_VERIFY(!w->isVisible());
    // An exact match with one entry: a second question during the same exit would make the list
    // longer and fail.
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("AskForm")});
    QVERIFY(!w->Opened);
    QVERIFY(QFile::exists(m_forms->iniPath()));
}

// The five ways to leave a collection, each of which must respect a cancelled save.
void TestLifecycle::yesThenCancelledSaveKeepsEverythingOpen_data() {
    QTest::addColumn<QString>("via");
    // Qt Test turns a C string streamed into a row into a QString, which is the type the column
    // declares.
    for (const char *via : {"Close", "New", "Open", "Exit", "window close"})
        QTest::newRow(via) << via;
}

// Answering yes and then cancelling the file dialog must stop the command that asked. If it went
// on, the unsaved work would be lost.
void TestLifecycle::yesThenCancelledSaveKeepsEverythingOpen() {
    QFETCH(QString, via);
    w->mNewClick();
    w->pName->setText(QStringLiteral("Несохранённая"));
    // Answers are used in the order they are queued: first the question, then the file dialog.
    m_modals->answer(Modals::click(QStringLiteral("BitBtn1"))); // yes, save
    m_modals->answer(Modals::reject());                         // but cancel the dialog
    // The row's text matches exactly one of these conditions, so one command runs per case.
    if (via == u"Close") w->mClose->trigger();
    if (via == u"New") w->mNew->trigger();
    if (via == u"Open") w->mOpen->trigger();
    if (via == u"Exit") w->mExit->trigger();
    if (via == u"window close") w->close();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("AskForm"), QStringLiteral("SaveDialog")}));
    QVERIFY(w->isVisible());
    QVERIFY(w->Opened);
    QVERIFY(!w->Saved());
    QCOMPARE(w->pName->text(), QStringLiteral("Несохранённая"));
    // The file name is still the placeholder, so the cancelled dialog left no half-chosen path
    // behind.
    QCOMPARE(w->FileName(), w->NewFileName);
    QVERIFY(w->mSave->isEnabled());
}

// A write that fails after yes must also stop the close. The collection stays open and unsaved, no
// part of a file remains, and a later Save succeeds.
void TestLifecycle::yesThenFailedWriteKeepsEverythingOpen() {
    w->mNewClick();
    w->pName->setText(QStringLiteral("Большая"));
    // The name already has its extension, so the file checks below use it unchanged.
    const QString name = path("big.tlm");
    // The disk "fills up": no file may grow past 1000 bytes, the header alone is 1172.
    m_modals->answer(Modals::click(QStringLiteral("BitBtn1")));
    m_modals->answer(Modals::acceptFile(name));
    {
        // The limit holds until the end of this block. The question, the dialog and the write all
        // have to happen inside it, so that the checks and the second save run without it.
        talmera::test::FileSizeLimit limit(1000);
        w->mClose->trigger();
    }
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Ошибка сохранения файла"));
    QVERIFY(w->Opened && !w->Saved());
    // The chosen name is kept although nothing was written, which is why the next Save needs no
    // dialog.
    QCOMPARE(w->FileName(), name);
    QVERIFY(!QFile::exists(name));
    // Hidden files are listed as well, so a leftover temporary file would be noticed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Room again: the next Save writes straight to the chosen name.
    w->mSaveClick();
    QVERIFY(w->Saved());
    // With no records the file is just its header of 1172 bytes.
    QCOMPARE(readFile(name).size(), 1172);
}

// Opens a file that has a modification date, then creates a new collection. The date must be
// cleared, since a new collection has never been saved.
void TestLifecycle::newShowsNoStaleDate() {
    const QString file = path("three.tlm");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(fixture("three.tlm"));
    f.close();
    m_modals->answer(Modals::acceptFile(file));
    w->mOpenClick();
    QVERIFY(w->Opened);
    QCOMPARE(w->pLast->text(), QStringLiteral("22.12.2026"));
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция загружена"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - Моя фонотека"));
    QVERIFY(w->Saved() && !w->mSave->isEnabled());
    w->mNewClick();
    QCOMPARE(w->pLast->text(), QString());
}

// The info page counts the non-empty values in each column. The counts are refreshed when the page
// is entered or gets the focus, not when a record is added.
void TestLifecycle::infoPageStatistics() {
    w->mNewClick();
    QCOMPARE(w->sNumber->text(), QStringLiteral("0"));
    // Records go straight into the model, so no command runs that could refresh the figures.
    w->Records->append(
        Record{1, {QStringLiteral("a"), QStringLiteral("Цой"), QStringLiteral("Рок"), {}, {}}});
    w->Records->append(
        Record{2, {QStringLiteral("b"), QStringLiteral(" "), QStringLiteral("Рок"), {}, {}}});
    w->Records->append(
        Record{3, {QStringLiteral("c"), QString(), QString(), {}, QStringLiteral("x")}});
    // Renames the column through the model; the label beside the author count must show the new
    // caption.
    w->Records->setCaption(2, QStringLiteral("Исполнитель"));
    // Nothing is recounted until the page is entered.
    QCOMPARE(w->sName->text(), QStringLiteral("0"));
    // Leaving for the data page and coming back makes the change of page that starts the recount.
    w->PageControl->setCurrentIndex(1);
    w->pAuthor->setFocus();
    w->PageControl->setCurrentIndex(0);
    QCOMPARE(w->fNumber->text(), QStringLiteral("№"));
    QCOMPARE(w->sNumber->text(), QStringLiteral("3"));
    QCOMPARE(w->sName->text(), QStringLiteral("3"));
    QCOMPARE(w->fAuthor->text(), QStringLiteral("Исполнитель"));
    // The values are "Цой", a single space and an empty string. The space is a value and the empty
    // string is not, so the count is 2.
    QCOMPARE(w->sAuthor->text(), QStringLiteral("2")); // a blank counts
    QCOMPARE(w->sType->text(), QStringLiteral("2"));   // equal values count twice
    QCOMPARE(w->sWho->text(), QStringLiteral("0"));
    QCOMPARE(w->sComment->text(), QStringLiteral("1"));
    // Focus arriving in the page from elsewhere recounts too.
    w->Records->append(Record{4, {QStringLiteral("d"), {}, {}, {}, {}}});
    // The focus is moved away first. Setting it on a field that already had it would send no event
    // and nothing would be recounted.
    w->ListView->setFocus();
    w->pName->setFocus();
    QCOMPARE(w->sName->text(), QStringLiteral("4"));
}

// Edits on the info page: the name appears in the title at once, the author does not, and both
// mark the collection as changed.
void TestLifecycle::infoPageEdits() {
    w->mNewClick();
    w->PageControl->setCurrentIndex(0);
    w->pName->setFocus();
    w->pName->selectAll();
    talmera::test::typeText(w->pName, QStringLiteral("Д"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - Д"));
    QVERIFY(!w->Saved() && w->mSave->isEnabled());
    QTest::keyClick(w->pName, Qt::Key_Backspace);
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - "));
    // Save is switched off and the document marked saved by hand, so the next edit has to turn
    // both round again.
    w->mSave->setEnabled(false);
    w->Document->setSaved();
    talmera::test::typeText(w->pAuthor, QStringLiteral("!"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - "));
    QVERIFY(!w->Saved() && w->mSave->isEnabled());
    // The fields hold what a collection file can: 99 characters of Windows-1251.
    w->pAuthor->clear();
    // 105 letters followed by one character that Windows-1251 does not have. The text must be cut
    // at 99, which with an ending zero fills the 100 bytes of the field.
    talmera::test::typeText(w->pAuthor, QString(105, u'ы') + QStringLiteral("\u0101"));
    QCOMPARE(w->pAuthor->text(), QString(99, u'ы'));
    QVERIFY(!w->pDate->isEnabled());
    QVERIFY(!w->pLast->isEnabled());
}

// Builds a collection by hand, saves it, compares the file with a stored one byte for byte, then
// opens it again and checks that everything came back.
void TestLifecycle::roundTripThroughTheWindow() {
    w->mNewClick();
    // A fixed creation date for the fixture.
    Collection fixed = w->Document->collection(QString());
    // New puts in the current date, which would differ from the stored file on other days, so a
    // fixed date is loaded in its place.
    fixed.CreationDate = QStringLiteral("01.02.2003");
    w->Document->load(std::move(fixed));
    w->pName->selectAll();
    talmera::test::typeText(w->pName, QStringLiteral("Фонотека Маши"));
    w->pAuthor->selectAll();
    talmera::test::typeText(w->pAuthor, QStringLiteral("Мария"));
    m_modals->answer(typeRecord({QStringLiteral("Белая гвардия"),
                                 QStringLiteral("Булгаков"),
                                 QStringLiteral("Аудиокнига"),
                                 {},
                                 {}}));
    QTest::keySequence(w, QKeySequence(Qt::Key_Insert));
    // The editor has just closed, and the next Insert reaches the window only if it is active.
    activate(w);
    m_modals->answer(
        typeRecord({QStringLiteral("Thriller"), QStringLiteral("Michael Jackson"),
                    QStringLiteral("Поп"), QStringLiteral("Петя"), QStringLiteral("Подарок")}));
    QTest::keySequence(w, QKeySequence(Qt::Key_Insert));
    QTRY_VERIFY(m_modals->allAnswered());
    w->Records->setCaption(3, QStringLiteral("Стиль"));
    QCOMPARE(w->RecordCount(), 2);

    const QString file = path("Фонотека Маши");
    m_modals->answer(Modals::acceptFile(file));
    // The collection has no file yet, so this Save asks for a name and uses the answer queued
    // above.
    w->mSaveClick();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(readFile(file + QStringLiteral(".tlm")).toHex(' '),
             savedToday(fixture("roundtrip.tlm")).toHex(' '));

    // Closing empties the window, so what is checked after reopening can come from the file alone.
    w->mCloseClick();
    QCOMPARE(w->RecordCount(), 0);
    // Unlike in the save dialog, the full name with ".tlm" is given, because this must be the file
    // as it exists on disk.
    m_modals->answer(Modals::acceptFile(file + QStringLiteral(".tlm")));
    w->mOpenClick();
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(w->Opened && w->Saved());
    QCOMPARE(w->pName->text(), QStringLiteral("Фонотека Маши"));
    QCOMPARE(w->pLast->text(), talmera::test::today());
    QCOMPARE(w->Records->caption(3), QStringLiteral("Стиль"));
    QCOMPARE(w->RecordCount(), 2);
    QCOMPARE(w->Records->at(1).Texts[4], QStringLiteral("Подарок"));
    // Opening fills the editor's history again, in the order of the records.
    QCOMPARE(ChangeDisk->Histories[1]->entries(),
             (QStringList{QStringLiteral("Булгаков"), QStringLiteral("Michael Jackson")}));
    QCOMPARE(w->sType->text(), QStringLiteral("2"));
}

// The same steps are run for the open and the save dialog.
void TestLifecycle::fileDialogsStartFreshEachShowing_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save as") << true;
}

// Shows the same kind of dialog twice in a row. Each time its name field must have the focus with
// its text ready to be typed over, and after it closes the keys must go to the window again.
void TestLifecycle::fileDialogsStartFreshEachShowing() {
    QFETCH(bool, save);
    const QString file = path("three.tlm");
    writeFile(file, fixture("three.tlm"));
    // The name typed into the focused name field, over whatever it proposes, then Enter.
    QStringList proposed;
    const auto typeName = [&](const QString &name) {
        // The name is copied because typeName() has returned before the dialog opens; proposed is
        // shared by reference with the test.
        return [&, name](QWidget *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            // The dialog may need a few turns of the event loop to give its name field the focus,
            // so this waits.
            QTRY_COMPARE(QApplication::focusWidget(), edit);
            // Recorded before typing. The field is deliberately not cleared: if its text were not
            // selected, the typed name would be added to it and the file name checks would fail.
            proposed << edit->text();
            talmera::test::typeText(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
        };
    };
    // Nothing of a dialog stays on screen once it is closed.
    const auto onlyTheWindowShown = [this] {
        // A completion list of the name field is a popup of its own and could outlast the dialog.
        QVERIFY(!QApplication::activePopupWidget());
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != w && top->isVisible()) QFAIL(qPrintable(top->objectName()));
    };

    if (save) w->mNewClick();
    // Two passes. When saving, each uses its own name; when opening, both choose the same file and
    // the loop merely repeats the showing.
    for (const QString &name : {path("first.tlm"), path("second.tlm")}) {
        m_modals->answer(typeName(save ? name : file));
        // When saving, the key sequence is empty and sends nothing; the button on the next line
        // opens the dialog instead.
        QTest::keySequence(w, save ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_O));
        if (save) w->tSaveAs->click();
        QTRY_VERIFY(m_modals->allAnswered());
        onlyTheWindowShown();
        QVERIFY(w->Opened);
        if (save) {
            QCOMPARE(w->FileName(), name);
            QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция сохранена"));
        } else {
            QCOMPARE(w->FileName(), file);
            QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция загружена"));
        }
        // The next key is the window's.
        activate(w);
        // The editor is cancelled, so no record is added. The collection stays saved, and opening
        // in the next pass asks no question.
        m_modals->answer(Modals::reject());
        QTest::keySequence(w, QKeySequence(Qt::Key_Insert));
        QTRY_VERIFY(m_modals->allAnswered());
        QCOMPARE(m_modals->seen.last(), QStringLiteral("ChangeDisk"));
        activate(w);
    }
    // Open proposes no name; Save as proposes the collection's own, to be typed over.
    QCOMPARE(proposed,
             save ? (QStringList{QStringLiteral("Новая коллекция"), QStringLiteral("first.tlm")})
                  : (QStringList{QString(), QString()}));
}

// Reading and writing are checked separately, since each has its own status text and its own way
// to start.
void TestLifecycle::largeOpenAndSaveKeepTheWindowAnswering_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("Open") << false;
    QTest::newRow("Save") << true;
}

// While a big file is read or written, the window must keep handling events but refuse New and
// closing. A zero timer serves as the user who tries these in the middle of the work.
void TestLifecycle::largeOpenAndSaveKeepTheWindowAnswering() {
    QFETCH(bool, save);
    // Large enough that the work outlasts many turns of the event loop.
    Collection c;
    c.CreationDate = QStringLiteral("01.02.2003");
    // Numbers start at 1 and titles at 0, so the last record, at index 49999, is "Диск 49999".
    for (int i = 0; i < 50000; ++i)
        c.Records.push_back(Record{i + 1, {QStringLiteral("Диск %1").arg(i), {}, {}, {}, {}}});
    const QString file = path("large.tlm");
    QVERIFY(CollectionFile::write(file, c));
    if (save) {
        w->OpenFile(file);
        w->pAuthor->setText(QStringLiteral("Я")); // a change to save
    } else {
        m_modals->answer(Modals::acceptFile(file));
    }
    const QString busyText =
        save ? QStringLiteral("Сохранение коллекции...") : QStringLiteral("Загрузка коллекции...");

    // Each turn of the event loop during the work: count it, and once try
    // what a user might: New by its key and its button, and closing the window.
    int turns = 0;
    // Starts as true so that the later check fails if the timer never got to try closing.
    bool closed = true;
    QTimer turn;
    // An interval of zero fires once per turn of the event loop, so turns shows how often the work
    // let events through.
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, [&] {
        // Turns outside the work, such as those while the file dialog is open, are left out by
        // looking at the status text.
        if (w->StatusLine->text() != busyText) return;
        // The increment comes after the comparison: the first turn sees 0 and goes on to the
        // attempts, later turns just count.
        if (turns++ > 0) return;
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_N));
        QTest::mouseClick(w->tNew, Qt::LeftButton);
        // close() returns false when the window refuses, and that is the result expected here.
        closed = w->close();
    });
    turn.start();
    // The key press returns after the work is over, so the timer runs inside this call and can be
    // stopped right after it.
    if (save)
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    else
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_O));
    turn.stop();

    QVERIFY(turns > 0);
    QVERIFY(!closed);
    QVERIFY(w->isVisible());
    // New never ran: it would have asked to save, or closed the collection.
    QVERIFY(w->Opened && w->Saved());
    // Both attempts at New would have replaced the path with the placeholder name.
    QCOMPARE(w->FileName(), file);
    QCOMPARE(w->RecordCount(), 50000);
    QCOMPARE(w->StatusLine->text(),
             save ? QStringLiteral("Коллекция сохранена") : QStringLiteral("Коллекция загружена"));
    QCOMPARE(w->Records->at(49999).Texts[0], QStringLiteral("Диск 49999"));
    // Reads the file back to show that the change made before saving reached the disk in spite of
    // the attempts.
    if (save) QCOMPARE(CollectionFile::read(file)->Author, QStringLiteral("Я"));
}

// Widths that a view might want to enlarge: zero and a few pixels.
void TestLifecycle::columnWidthsAsRead_data() {
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("narrow") << QList<int>{30, 11, 9, 0, 100, 200};
    QTest::newRow("all none") << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("a pixel or two") << QList<int>{1, 2, 1, 2, 1, 2};
}

// Column widths must be shown exactly as the file has them and written back the same, even when
// they are zero.
void TestLifecycle::columnWidthsAsRead() {
    QFETCH(QList<int>, widths);
    Collection c;
    c.Name = QStringLiteral("Узкие");
    c.CreationDate = QStringLiteral("01.02.2003");
    for (int i = 0; i < 6; ++i)
        c.Columns[size_t(i)] = {i ? QStringLiteral("Колонка %1").arg(i) : QStringLiteral("№"),
                                widths[i]};
    c.Records.push_back(Record{1, {QStringLiteral("Кино"), {}, {}, {}, {}}});
    const QString file = path("narrow.tlm");
    QVERIFY(CollectionFile::write(file, c));
    // Kept to compare with the file after the window has saved it.
    const QByteArray before = readFile(file);
    m_modals->answer(Modals::acceptFile(file));
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_O));
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(w->Opened);
    w->PageControl->setCurrentWidget(w->SheetData);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(w->ListView->columnWidth(i), widths[i]);
    // Marks the collection as changed without changing its data. Save is then allowed, and any
    // difference beyond the date would come from reading or writing.
    w->Document->setUnsaved();
    activate(w);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    QVERIFY(w->Saved());
    QCOMPARE(readFile(file).toHex(' '), savedToday(before).toHex(' '));
}

// Names containing "[*]", which Qt treats in a window title as the place for the mark of a
// modified window.
void TestLifecycle::captionShowsTheNameAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("in the middle") << "Диски [*] 2024";
    QTest::newRow("alone") << "[*]";
    QTest::newRow("twice in a row") << "[*][*]";
    QTest::newRow("three times") << "a[*]b[*][*][*]c";
}

// The name must appear in the title letter for letter, although Qt gives "[*]" a meaning of its
// own and reads a doubled one as a literal.
void TestLifecycle::captionShowsTheNameAsTyped() {
    QFETCH(QString, name);
    w->mNewClick();
    w->pName->setFocus();
    w->pName->selectAll();
    talmera::test::typeText(w->pName, name);
    QCOMPARE(w->pName->text(), name);
    // What the window manager shows, not what the widget was given.
    QTRY_COMPARE(w->windowHandle()->title(), QStringLiteral("Тальмера  - ") + name);
    // In a modified window Qt would put an asterisk in place of an unescaped "[*]", so the title
    // is checked in this state too.
    w->setWindowModified(true);
    QCOMPARE(w->windowHandle()->title(), QStringLiteral("Тальмера  - ") + name);
}

// The moc output is included below because a class with Q_OBJECT that is defined in a .cpp file
// needs it in the same unit.
TALMERA_TEST_MAIN(TestLifecycle)
#include "test_lifecycle.moc"
