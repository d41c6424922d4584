// Find, the history cleanup dialog, the help document and the about box.
#include "About.h"
#include "Application.h"
#include "Change.h"
#include "Clear.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/StatusLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::Session;

// Stands in for the desktop's opener, xdg-open, found first on the PATH: notes
// each file it is given, and ends as a program for the file would have
// started (0) or not (4), or as if the desktop had none for it (3).
class FakeOpener {
public:
    // PATH is read into m_path before the body changes it, so the destructor can put back the
    // exact old value. docExit is the exit code for files ending in .doc, pageExit the one for
    // everything else.
    FakeOpener(int docExit, int pageExit) : m_path(qgetenv("PATH")) {
        const QString script = m_dir.filePath(QStringLiteral("xdg-open"));
        // The script appends its first argument as one line, so the log keeps the order of calls
        // and repeated files. With FakeOpener(4, 0), help.doc is logged and ends with 4, while
        // help.html is logged and ends with 0.
        talmera::test::writeFile(script, QStringLiteral("#!/bin/sh\necho \"$1\" >>'%1'\n"
                                                        "case \"$1\" in *.doc) exit %2;; esac\n"
                                                        "exit %3\n")
                                             .arg(log())
                                             .arg(docExit)
                                             .arg(pageExit)
                                             .toUtf8());
        // A lookup on the PATH passes over files without the execute bit, so without this a real
        // xdg-open further along could be started instead.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The directory goes in front of the old PATH rather than in its place: the script wins
        // the lookup and other programs can still be found.
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_path);
    }
    // The body runs before the members are destroyed, so PATH no longer names the temporary
    // directory by the time that directory is removed.
    ~FakeOpener() { qputenv("PATH", m_path); }
    // Each line of the log is one call. Skipping empty parts drops the piece after the last
    // newline, so "a\nb\n" gives two entries. The script runs as a process of its own, so tests
    // poll this list instead of reading it once.
    QStringList opened() const {
        return QString::fromUtf8(talmera::test::readFile(log())).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString log() const { return m_dir.filePath(QStringLiteral("opened")); }
    QTemporaryDir m_dir;
    QByteArray m_path;
};

// Stands in for the browser of the about box.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // QDesktopServices calls the handler by its name through the meta-object, so the method has to
    // be invokable and take a single QUrl. Repeated addresses are kept, which lets a test count
    // clicks.
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};

namespace {

// Makes an answer that accepts the end box and reports through seen whether its title, text, icon
// and buttons all matched. The flag has to outlive the box, and it is set before the click that
// ends the box. The caller must check it afterwards, since a mismatch here does not stop the test.
Modals::Answer expectEndOfSearch(bool *seen) {
    return [seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        *seen = box->windowTitle() == u"Поиск" && box->text() == u"Поиск закончен" &&
                box->icon() == QMessageBox::NoIcon && box->buttons().size() == 1;
        box->button(QMessageBox::Ok)->click();
    };
}

// Makes the desktop name a program for the help document's type, as a word
// processor does when it is installed; removed by forgetPrograms().
void registerDocumentProgram() {
    // Both variables must already point into a test directory. An unset one reads as an empty
    // string, and the second path would then become /applications at the root of the file system.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QVERIFY(QDir().mkpath(config) && QDir().mkpath(apps));
    // The desktop entry declares the program and the types it can open. Its command is true, so
    // starting it would do nothing and succeed.
    talmera::test::writeFile(apps + QStringLiteral("/writer.desktop"),
                             "[Desktop Entry]\nType=Application\nName=Writer\nExec=true %f\n"
                             "MimeType=application/msword;text/rtf;\n");
    // This names the entry above as the default for both types; the two files belong together and
    // are removed together.
    talmera::test::writeFile(config + QStringLiteral("/mimeapps.list"),
                             "[Default Applications]\napplication/msword=writer.desktop\n"
                             "text/rtf=writer.desktop\n");
}

// Removing a file that is not there only returns false, which is ignored, so cleanup() can call
// this after tests that never registered a program.
void forgetPrograms() {
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") +
                  QStringLiteral("/applications/writer.desktop"));
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and once per
// row of a matching _data() slot. Every test therefore starts with a fresh Session, and the window
// is driven through w while expected modal boxes are answered through m_modals.
class TestFindHelpAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void findDialogControls();
    void findSteps_data();
    void findSteps();
    void findWalksDownAndEnds();
    void findIsModeless();
    void findFromInfoPageAndWithNothingOpen();
    void findStartsAtRecordOneUntilARecordIsFocused_data();
    void findStartsAtRecordOneUntilARecordIsFocused();
    void cleanupEmptyHistory();
    void cleanupDeletes();
    void cleanupUsesCurrentCaptions();
    void cleanupKeepsDeletionsHoweverClosed_data();
    void cleanupKeepsDeletionsHoweverClosed();
    void cleanupDeletionIsSaved();
    void helpOpensTheDocumentBesideTheExecutable();
    void helpWithoutDocumentOrHandler();
    void helpWebPageOrDocument_data();
    void helpWebPageOrDocument();
    void helpOfAnInstalledCopy();
    void aboutBox();

private:
    void fill(const QList<std::array<QString, 5>> &rows);
    // Owns the session. The three raw pointers below only borrow from it, so they dangle once it
    // is reset and stay so until init() sets them again.
    std::unique_ptr<talmera::test::Session> m_session;
    Forms *m_forms = nullptr;
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
};

void TestFindHelpAbout::init() {
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    m_forms = m_session->forms.get();
}

void TestFindHelpAbout::cleanup() {
    // The handler is removed here as well as in aboutBox(), because a failed check there returns
    // early and would leave Qt holding a pointer to a destroyed local catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    forgetPrograms();
    // The session is missing when helpOfAnInstalledCopy() fails after ending it and before calling
    // init() again.
    if (!m_session) return;
    m_session->finish();
    m_session.reset();
}

// Opens a new collection and appends the rows straight to Records, numbered from 1 in list order,
// so row i of the list holds record i + 1. No row is selected here.
void TestFindHelpAbout::fill(const QList<std::array<QString, 5>> &rows) {
    w->mNewClick();
    for (const auto &texts : rows)
        w->Records->append(Record{w->RecordCount() + 1, texts});
    w->PageControl->setCurrentWidget(w->SheetData);
    // Marks the filled collection as saved, so a later check of Saved() shows whether the step
    // under test changed it.
    w->Document->setSaved();
}

void TestFindHelpAbout::findDialogControls() {
    TFindDialog *d = w->FindDialog;
    QVERIFY(!d->isModal());
    auto *text = d->findChild<QLineEdit *>(QStringLiteral("FindText"));
    QCOMPARE(text->maxLength(), 255);
    QVERIFY(!d->findChild<QCheckBox *>(QStringLiteral("MatchCase"))->isEnabled());
    QVERIFY(!d->findChild<QCheckBox *>(QStringLiteral("WholeWord"))->isEnabled());
    auto *direction = d->findChild<QGroupBox *>(QStringLiteral("Direction"));
    QVERIFY(!direction->isEnabled());
    QCOMPARE(direction->findChildren<QRadioButton *>().last()->text(), QStringLiteral("В&низ"));
    QVERIFY(direction->findChildren<QRadioButton *>().last()->isChecked());
    // Ctrl+F shows it once a collection is open; the text is kept between uses.
    fill({{QStringLiteral("x"), {}, {}, {}, {}}});
    // A shortcut works only in the active window and for an enabled command. The controls are
    // brought up to date after fill(), and the window is activated before the keys are sent.
    w->UpdateControl();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(d->isVisible());
    talmera::test::typeText(text, QStringLiteral("Цой"));
    // Escape hides the dialog without clearing it; reopening it through the click handler must
    // then show the same text.
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    w->tFindClick();
    QVERIFY(d->isVisible());
    QCOMPARE(d->findText(), QStringLiteral("Цой"));
    d->close();
}

// Rows are counted from 0, and focused is -1 when no record is selected beforehand. The expected
// hits refer to the four records that findSteps() fills in.
void TestFindHelpAbout::findSteps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("hit"); // -1: the end message
    QTest::newRow("no focused record starts at the top") << "Кино" << -1 << 0;
    QTest::newRow("in another field") << "Beatles" << -1 << 1;
    // The text is found inside "Пятлетка", in the fifth field of row 2, so a match may begin in
    // the middle of a word and in any of the later fields.
    QTest::newRow("part of a text") << "ятле" << -1 << 2;
    // Row 0 also holds "Кино", but the search only goes down from row 3 and does not wrap round to
    // the top.
    QTest::newRow("focused last ends at once") << "Кино" << 3 << -1;
    // Row 0 matches but is the starting point, so the next match below it, "Кино снова" in row 3,
    // is the hit.
    QTest::newRow("the focused record is skipped") << "Кино" << 0 << 3;
    // Record 2 exists, yet no field contains the digit: the record number is not searched.
    QTest::newRow("only in the number") << "2" << -1 << -1;
    QTest::newRow("other case, Cyrillic") << "кино" << -1 << -1;
    QTest::newRow("other case, Latin") << "beatles" << -1 << -1;
    QTest::newRow("empty text matches nothing") << "" << -1 << -1;
    QTest::newRow("longer than any text") << QString(120, u'a') << -1 << -1;
}

void TestFindHelpAbout::findSteps() {
    QFETCH(QString, text);
    QFETCH(int, focused);
    QFETCH(int, hit);
    fill({{QStringLiteral("Кино"), QStringLiteral("Цой"), {}, {}, {}},
          {QStringLiteral("Abbey Road"), QStringLiteral("The Beatles"), {}, {}, {}},
          {QStringLiteral("Ну"), {}, {}, {}, QStringLiteral("Привет, Битлз! Пятлетка")},
          {QStringLiteral("Кино снова"), {}, {}, {}, {}}});
    // With -1 nothing is selected, which leaves the state that fill() produced.
    if (focused >= 0) w->selectRow(focused, true);
    w->FindDialog->setFindText(text);
    bool endShown = false;
    // The answer is queued before the search starts, because the message box is modal and would
    // otherwise wait with nobody to close it.
    if (hit < 0) m_modals->answer(expectEndOfSearch(&endShown));
    w->mFindNext->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    if (hit >= 0) {
        QCOMPARE(w->selectedRow(), hit);
        QCOMPARE(w->ListView->currentIndex().row(), hit);
        QVERIFY(m_modals->seen.isEmpty());
    } else {
        QVERIFY(endShown);
        // Row -1 is compared as well: a search that fails with nothing selected must not select
        // anything.
        QCOMPARE(w->selectedRow(), focused); // nothing moves
    }
    // Searching may move the selection but must not mark the collection as changed.
    QVERIFY(w->Saved());
}

void TestFindHelpAbout::findWalksDownAndEnds() {
    QList<std::array<QString, 5>> rows;
    // i % 40 == 5 holds for 5, 45 and 85 out of 0 to 119, so there are three hits, spaced widely
    // enough to make the list scroll.
    for (int i = 0; i < 120; ++i)
        rows << std::array<QString, 5>{
            i % 40 == 5 ? QStringLiteral("нашли") : QStringLiteral("нет"), {}, {}, {}, {}};
    fill(rows);
    w->FindDialog->setFindText(QStringLiteral("нашли"));
    for (int expected : {5, 45, 85}) {
        QTest::keyClick(w->ListView, Qt::Key_F3);
        QCOMPARE(w->selectedRow(), expected);
        // Selecting the hit is not enough; its row must also have been scrolled into the visible
        // part of the list.
        QVERIFY(w->ListView->viewport()->rect().contains(
            w->ListView->visualRect(w->View->index(expected, 0))));
    }
    // At the end the message comes, and again, until the focus moves up.
    bool endShown = false;
    m_modals->answer(expectEndOfSearch(&endShown));
    w->FindDialogFind();
    QVERIFY(endShown);
    QCOMPARE(w->selectedRow(), 85);
    // The flag is cleared so that the next check proves a second message, not the first one again.
    endShown = false;
    m_modals->answer(expectEndOfSearch(&endShown));
    w->FindDialogFind();
    QVERIFY(endShown);
    QCOMPARE(w->selectedRow(), 85);
    // The search starts below row 10, so it finds 45 and not the earlier match in row 5.
    w->selectRow(10, true);
    w->FindDialogFind();
    QCOMPARE(w->selectedRow(), 45);
    // F3 before any text was entered runs to the end.
    w->FindDialog->setFindText(QString());
    m_modals->answer(expectEndOfSearch(&endShown));
    w->FindDialogFind();
    QVERIFY(endShown);
}

void TestFindHelpAbout::findIsModeless() {
    fill({{QStringLiteral("a"), {}, {}, {}, {}}, {QStringLiteral("b"), {}, {}, {}, {}}});
    w->UpdateControl();
    w->tFind->click();
    QVERIFY(w->FindDialog->isVisible());
    // No modal widget may be active while the dialog is visible, or the main window could not be
    // used in the steps below.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The main window goes on working while the dialog is up.
    w->selectRow(0, true);
    // Moves the selected record one place down, so the order becomes b, a. "b" now stands in row
    // 0, above the row selected next.
    w->mpDownClick();
    QCOMPARE(w->Records->at(1).Texts[0], QStringLiteral("a"));
    QVERIFY(w->FindDialog->isVisible());
    // Find next in the dialog runs a step and closes it.
    auto *text = w->FindDialog->findChild<QLineEdit *>(QStringLiteral("FindText"));
    text->setText(QStringLiteral("b"));
    w->selectRow(1, true);
    // Clearing the current index makes the search start at the top. From row 1 it would go down
    // past the end and never reach "b" in row 0.
    w->ListView->setCurrentIndex(QModelIndex());
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_VERIFY(!w->FindDialog->isVisible());
    QCOMPARE(w->selectedRow(), 0);
}

// A hit must be visible to the user, so a search begun on the other page has to switch to the data
// page as well as select the row.
void TestFindHelpAbout::findFromInfoPageAndWithNothingOpen() {
    fill({{QStringLiteral("a"), {}, {}, {}, {}}, {QStringLiteral("b"), {}, {}, {}, {}}});
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    w->FindDialog->setFindText(QStringLiteral("b"));
    w->FindDialogFind();
    QCOMPARE(w->PageControl->currentWidget(), w->SheetData);
    QCOMPARE(w->selectedRow(), 1);
    // The dialog can outlive the collection; then a step finds nothing.
    w->mCloseClick();
    bool endShown = false;
    m_modals->answer(expectEndOfSearch(&endShown));
    // The signal is emitted directly, as the dialog does for a step, while no collection is open.
    // The search must end with the usual message and must not open or show anything else.
    emit w->FindDialog->find();
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(endShown);
    QVERIFY(!w->Opened);
    QVERIFY(w->BkGround->isVisible());
}

// Each row names something done before the search that must not leave a record current. The search
// that follows has to find record 1 in every case.
void TestFindHelpAbout::findStartsAtRecordOneUntilARecordIsFocused_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("nothing") << "";
    QTest::newRow("the end box of a search") << "end box";
    QTest::newRow("F3 with no text") << "F3";
    QTest::newRow("reopened while the list had the focus") << "reopened";
}

void TestFindHelpAbout::findStartsAtRecordOneUntilARecordIsFocused() {
    QFETCH(QString, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("find.tlm"));
    {
        // Only records 1 and 4 hold "Цой", so rows 0 and 3 are the two possible hits. Which of
        // them comes first tells whether the search began at the top or below row 0.
        Collection c;
        for (int i = 1; i <= 4; ++i)
            c.Records.push_back(Record{i,
                                       {QStringLiteral("Диск %1").arg(i),
                                        i == 1 || i == 4 ? QStringLiteral("Цой") : QString(),
                                        {},
                                        {},
                                        {}}});
        c.Columns[1].Width = 100;
        QVERIFY(CollectionFile::write(path, c));
    }
    w->OpenFile(path);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    auto *text = w->FindDialog->findChild<QLineEdit *>(QStringLiteral("FindText"));
    // Ctrl+F, the text typed over the last one, Enter.
    const auto find = [&](const QString &what) {
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_F));
        QVERIFY(w->FindDialog->isVisible());
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        if (what.isEmpty())
            QTest::keyClick(text, Qt::Key_Delete);
        else
            talmera::test::typeText(text, what);
        QTest::keyClick(text, Qt::Key_Return);
    };
    bool endShown = false;
    if (before == u"end box") {
        m_modals->answer(expectEndOfSearch(&endShown));
        find(QStringLiteral("нигде"));
    } else if (before == u"F3") {
        m_modals->answer(expectEndOfSearch(&endShown));
        w->PageControl->setCurrentWidget(w->SheetData);
        QTest::keyClick(w, Qt::Key_F3);
    } else if (before == u"reopened") {
        w->PageControl->setCurrentWidget(w->SheetData);
        w->ListView->setFocus();
        // Answers the file dialog with the same path, so the collection is opened again while its
        // list has the focus.
        m_modals->answer(Modals::acceptFile(path));
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_O));
        // This case expects no end box, so the flag is set by hand for the common check below.
        endShown = true;
    } else {
        endShown = true;
    }
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(endShown);
    // The window manager gives the window back the focus, and the list with it.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Getting the focus back must not make the first row current. If it did, the search would
    // start below record 1 and stop at row 3 instead of row 0.
    QCOMPARE(w->selectedRow(), -1);
    find(QStringLiteral("Цой"));
    QTRY_VERIFY(!w->FindDialog->isVisible());
    QCOMPARE(w->selectedRow(), 0);
    QCOMPARE(w->ListView->currentIndex().row(), 0);
    // From there the search goes on below it.
    QTest::keyClick(w, Qt::Key_F3);
    QCOMPARE(w->selectedRow(), 3);
}

void TestFindHelpAbout::cleanupEmptyHistory() {
    w->mNewClick();
    // The answer runs while the dialog is open, which is the only time the combo box is filled:
    // after it closes, its count is 0.
    m_modals->answer([](QWidget *) {
        QCOMPARE(ClearForm->ComboBox->count(), 5);
        QCOMPARE(ClearForm->ComboBox->currentIndex(), 0);
        QCOMPARE(ClearForm->ListBox->count(), 0);
        QVERIFY(!ClearForm->BtnDelete->isEnabled());
        // With nothing to delete, neither the disabled button nor the Delete key may have any
        // effect; the Saved() check after the dialog confirms it.
        QTest::mouseClick(ClearForm->BtnDelete, Qt::LeftButton);
        QTest::keyClick(ClearForm->ListBox, Qt::Key_Delete);
        QTest::keyClick(ClearForm->BtnOk, Qt::Key_Return);
    });
    w->mClear->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(w->Saved());
    QCOMPARE(ClearForm->ComboBox->count(), 0); // rebuilt on the next showing
}

void TestFindHelpAbout::cleanupDeletes() {
    w->mNewClick();
    ChangeDisk->Histories[1]->insertMany(
        {QStringLiteral("Бах"), QStringLiteral("Моцарт"), QStringLiteral("Цой")});
    // A value in another history, there to show that deleting from one list leaves the rest alone.
    ChangeDisk->Histories[3]->insert(QStringLiteral("Маша"));
    m_modals->answer([](QWidget *) {
        // The second list: authors.
        ClearForm->ComboBox->setFocus();
        // A real key press changes the list here, so the refill of ListBox is tested the way a
        // user would cause it.
        QTest::keyClick(ClearForm->ComboBox, Qt::Key_Down);
        QCOMPARE(ClearForm->ComboBox->currentIndex(), 1);
        QCOMPARE(ClearForm->ListBox->count(), 3);
        ClearForm->ListBox->setFocus();
        QTest::mouseClick(ClearForm->ListBox->viewport(), Qt::LeftButton, {},
                          ClearForm->ListBox->visualItemRect(ClearForm->ListBox->item(1)).center());
        QVERIFY(ClearForm->BtnDelete->isEnabled());
        QTest::mouseClick(ClearForm->BtnDelete, Qt::LeftButton);
        QCOMPARE(ClearForm->ListBox->count(), 2);
        // Nothing stays selected after a deletion, so pressing the button again cannot remove the
        // neighbouring value by accident.
        QVERIFY(ClearForm->ListBox->selectedItems().isEmpty());
        QVERIFY(!ClearForm->BtnDelete->isEnabled());
        // Del in the list deletes the selected value, the last one too.
        ClearForm->ListBox->setCurrentRow(1);
        QTest::keyClick(ClearForm->ListBox, Qt::Key_Delete);
        ClearForm->ListBox->setCurrentRow(0);
        QTest::keyClick(ClearForm->ListBox, Qt::Key_Delete);
        QCOMPARE(ClearForm->ListBox->count(), 0);
        QTest::mouseClick(ClearForm->BtnOk, Qt::LeftButton);
    });
    w->mClear->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(ChangeDisk->Histories[1]->count(), 0);
    QCOMPARE(ChangeDisk->Histories[3]->entries(), QStringList{QStringLiteral("Маша")});
    // Histories are part of the collection, so deleting from one must mark it as unsaved and make
    // saving possible.
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Запись удалена"));
}

void TestFindHelpAbout::cleanupUsesCurrentCaptions() {
    w->mNewClick();
    // Captions are numbered one higher than the combo box entries: caption 2 appears at index 1
    // and caption 4 at index 3.
    w->Records->setCaption(2, QStringLiteral("Исполнитель"));
    w->Records->setCaption(4, QString());
    QStringList names;
    // The names are copied while the dialog is open, because the combo box is emptied once it
    // closes.
    m_modals->answer([&](QWidget *) {
        for (int i = 0; i < ClearForm->ComboBox->count(); ++i)
            names << ClearForm->ComboBox->itemText(i);
        QTest::mouseClick(ClearForm->BtnOk, Qt::LeftButton);
    });
    w->mClearClick();
    // The blank caption still takes up its place. Dropping it would shift the entries after it,
    // and an index would no longer match its history.
    QCOMPARE(names,
             (QStringList{QStringLiteral("Название"), QStringLiteral("Исполнитель"),
                          QStringLiteral("Жанр"), QString(), QStringLiteral("Комментарий")}));
}

void TestFindHelpAbout::cleanupKeepsDeletionsHoweverClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "ok";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("close box") << "close";
}

void TestFindHelpAbout::cleanupKeepsDeletionsHoweverClosed() {
    QFETCH(QString, how);
    w->mNewClick();
    ChangeDisk->Histories[0]->insertMany({QStringLiteral("a"), QStringLiteral("b")});
    // The dialog has no way to cancel: a deletion takes effect at once, and closing by any of the
    // three routes must keep it. The value how is captured by copy.
    m_modals->answer([how](QWidget *d) {
        ClearForm->ListBox->setCurrentRow(0);
        ClearForm->BtnDelete->click();
        if (how == u"ok") ClearForm->BtnOk->click();
        if (how == u"enter") QTest::keyClick(ClearForm->ListBox, Qt::Key_Return);
        if (how == u"close") d->close();
    });
    w->mClearClick();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(ChangeDisk->Histories[0]->entries(), QStringList{QStringLiteral("b")});
    QVERIFY(!ClearForm->isVisible());
}

void TestFindHelpAbout::cleanupDeletionIsSaved() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.tlm"));
    w->mNewClick();
    ChangeDisk->Histories[4]->insert(QStringLiteral("последнее"));
    // With a file name set, both saves write to this file. The first one stores the history with
    // its single value, so the second has something to remove.
    w->Document->setFileName(file);
    w->Document->setUnsaved();
    w->mSaveClick();
    m_modals->answer([](QWidget *) {
        ClearForm->ComboBox->setCurrentIndex(4);
        // The index was set from code and not by a user's choice, so the handler is called by hand
        // to show this history before a row is picked.
        ClearForm->ComboBoxChange();
        ClearForm->ListBox->setCurrentRow(0);
        ClearForm->BtnDelete->click();
        ClearForm->BtnOk->click();
    });
    w->mClearClick();
    w->mSaveClick();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes.size(), 1172);
    // The count of the fifth history lies four 4-byte counts after offset 328, at 328 + 16 = 344.
    // Four zero bytes mean that the deleted value was not written again.
    QCOMPARE(bytes.mid(328 + 16, 4), QByteArray(4, '\0')); // comment history count
}

void TestFindHelpAbout::helpOpensTheDocumentBesideTheExecutable() {
    // With a program registered for the document's type, help chooses help.doc; without one it
    // would look for the web page first.
    registerDocumentProgram();
    QFile doc(m_forms->exeDir() + QStringLiteral("/help.doc"));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write("{\\rtf1 }");
    doc.close();
    const FakeOpener opener(0, 0);
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // The current directory is moved away from the document, so the test passes only if the path
    // is built from the program's own directory.
    QDir::setCurrent(elsewhere.path());
    w->Help->trigger();
    w->Help->trigger(); // each use asks again
    // Restored before elsewhere goes out of scope, so the process is not left in a directory that
    // has been removed.
    QDir::setCurrent(before);
    const QString path = m_forms->exeDir() + QStringLiteral("/help.doc");
    // The opener runs as a separate process and may write its log later, so the comparison is
    // retried. Two entries show that the second use was not swallowed.
    QTRY_COMPARE(opener.opened(), (QStringList{path, path}));
    QVERIFY(m_modals->seen.isEmpty());
}

void TestFindHelpAbout::helpWithoutDocumentOrHandler() {
    QStringList texts;
    const auto answer = [&](QWidget *box) {
        texts << static_cast<QMessageBox *>(box)->text();
        static_cast<QMessageBox *>(box)->accept();
    };
    m_modals->answer(answer);
    w->Help->trigger(); // no document
    // A document but nothing on this system to open it (the offscreen platform has none).
    QFile doc(m_forms->exeDir() + QStringLiteral("/help.doc"));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.close();
    m_modals->answer(answer);
    w->Help->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    // Both cases end in the same kind of box and differ only in the text: the first finds no file,
    // the second finds a file but no program for it.
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("ErrorDisplay"), QStringLiteral("ErrorDisplay")}));
    QVERIFY(texts[0].startsWith(QStringLiteral("Не найден файл справки")));
    QVERIFY(texts[1].startsWith(QStringLiteral("Нет программы")));
    QCOMPARE(w->StatusLine->text(), QString());
}

// The column opened lists the files offered to the desktop, in order. Without a word processor the
// web page is used directly; with one, the document is tried first and the page follows if the
// opener reports failure. An error box comes only when the page fails too.
void TestFindHelpAbout::helpWebPageOrDocument_data() {
    QTest::addColumn<bool>("wordProcessor");
    QTest::addColumn<bool>("byF1");
    QTest::addColumn<int>("docExit");
    QTest::addColumn<int>("pageExit");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("errorBox");
    const QStringList doc{QStringLiteral("help.doc")}, page{QStringLiteral("help.html")};
    QTest::newRow("no word processor, menu") << false << false << 0 << 0 << page << false;
    QTest::newRow("no word processor, F1") << false << true << 0 << 0 << page << false;
    QTest::newRow("a word processor, F1") << true << true << 0 << 0 << doc << false;
    QTest::newRow("no word processor, no browser") << false << true << 0 << 3 << page << true;
    QTest::newRow("the word processor does not start")
        << true << true << 4 << 0 << doc + page << false;
    QTest::newRow("neither the word processor nor the browser starts")
        << true << true << 4 << 4 << doc + page << true;
}

void TestFindHelpAbout::helpWebPageOrDocument() {
    QFETCH(bool, wordProcessor);
    QFETCH(bool, byF1);
    QFETCH(int, docExit);
    QFETCH(int, pageExit);
    QFETCH(QStringList, opened);
    QFETCH(bool, errorBox);
    if (wordProcessor) registerDocumentProgram();
    // Both files exist in each case, so the choice between them depends only on the registered
    // program and the exit codes.
    for (const char *name : {"/help.doc", "/help.html"})
        talmera::test::writeFile(m_forms->exeDir() + QLatin1String(name), "{\\rtf1 }");
    const FakeOpener opener(docExit, pageExit);
    QString error;
    // An answer is queued only when a box is expected.
    if (errorBox)
        m_modals->answer([&](QWidget *box) {
            error = static_cast<QMessageBox *>(box)->text();
            static_cast<QMessageBox *>(box)->accept();
        });
    if (byF1) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F1);
    } else {
        w->Help->trigger();
    }
    QStringList expected;
    for (const QString &name : opened)
        expected << m_forms->exeDir() + u'/' + name;
    QTRY_COMPARE(opener.opened(), expected);
    if (errorBox) {
        QTRY_VERIFY(m_modals->allAnswered());
        QCOMPARE(m_modals->seen, QStringList{QStringLiteral("ErrorDisplay")});
        // The message names the web page, the last file tried, even when the document failed
        // before it.
        QVERIFY2(error.contains(QStringLiteral("help.html")), qPrintable(error));
    } else {
        // No box comes later either.
        QTest::qWait(300);
        QVERIFY(m_modals->seen.isEmpty());
    }
    QCOMPARE(w->StatusLine->text(), QString());
}

void TestFindHelpAbout::helpOfAnInstalledCopy() {
    // Installed, the program is in bin/ and its help in share/talmera/.
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/talmera")));
    talmera::test::writeFile(prefix.filePath(QStringLiteral("share/talmera/help.html")), "<p>");
    talmera::test::writeFile(prefix.filePath(QStringLiteral("share/talmera/help.doc")),
                             "{\\rtf1 }");
    // The fixture's own window is ended first, because a second set of forms is built below for a
    // different program directory.
    m_session->finish();
    m_session.reset();
    const FakeOpener opener(0, 0);
    {
        // The inner block destroys these forms before init() builds the next session. No word
        // processor is registered, so the web page is chosen although help.doc lies beside it.
        Forms forms(prefix.filePath(QStringLiteral("bin")));
        forms.window()->Help->trigger();
        QTRY_COMPARE(opener.opened(),
                     QStringList{prefix.filePath(QStringLiteral("share/talmera/help.html"))});
    }
    // Sets up the session and the borrowed pointers again, so cleanup() finds the same state as
    // after any other test.
    init();
}

void TestFindHelpAbout::aboutBox() {
    UrlCatcher catcher;
    // Qt keeps only a pointer to the catcher, so the handler has to be removed before this local
    // object is destroyed.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    m_modals->answer([&](QWidget *d) {
        QCOMPARE(d, static_cast<QWidget *>(AboutForm));
        QCOMPARE(AboutForm->windowTitle(), QStringLiteral("О программе..."));
        QCOMPARE(AboutForm->Label2->text(), QStringLiteral("Тальмера"));
        QCOMPARE(AboutForm->Label3->text(), QStringLiteral("Version 1.6"));
        QCOMPARE(AboutForm->Label5->text(), TAboutForm::WebAddress);
        QCOMPARE(AboutForm->Label5->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!AboutForm->Image1->pixmap().isNull());
        QTest::mouseClick(AboutForm->Label4, Qt::LeftButton); // the e-mail does nothing
        QTest::mouseClick(AboutForm->Label5, Qt::LeftButton);
        QTest::mouseClick(AboutForm->Label5, Qt::LeftButton);
        QVERIFY(AboutForm->isVisible());
        QTest::keyClick(AboutForm, Qt::Key_Return);
    });
    w->About->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    const QUrl site(QStringLiteral("http://talmera.example.org"));
    // Exactly two addresses for the two clicks on Label5, so the click on Label4 opened nothing.
    QCOMPARE(catcher.opened, (QList<QUrl>{site, site}));
    // No browser at all: silent.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    m_modals->answer([](QWidget *) {
        QTest::mouseClick(AboutForm->Label5, Qt::LeftButton);
        AboutForm->BitOk->click();
    });
    w->AboutClick();
    // Two modal windows in all, one for each showing of the about box. An error box after the
    // click without a handler would have made it three.
    QCOMPARE(m_modals->seen.size(), 2);
}

// The .moc file is included below because the classes with Q_OBJECT are defined in this source
// file and not in a header.
TALMERA_TEST_MAIN(TestFindHelpAbout)
#include "test_find_help_about.moc"
