// The keyboard as a user meets it: every shortcut after every way of leaving a
// menu, and where the focus goes after menu commands and after Close.
#include "Application.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/RecordModel.h"
#include "platform/ReleaseButton.h"
#include "platform/StatusLine.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using talmera::test::Modals;
using talmera::test::Session;

namespace {

// Qt has no names for Cyrillic keys, but the value of a letter key is the Unicode code of its
// capital, so a cast will do. The letters are the mnemonics of the Russian menus: Alt+Ф and then
// Н, for example, is New in the File menu.
constexpr auto Cyrillic_EF = Qt::Key(0x0424);  // Ф
constexpr auto Cyrillic_VE = Qt::Key(0x0412);  // В
constexpr auto Cyrillic_PE = Qt::Key(0x041F);  // П
constexpr auto Cyrillic_ES = Qt::Key(0x0421);  // С
constexpr auto Cyrillic_EN = Qt::Key(0x041D);  // Н
constexpr auto Cyrillic_O = Qt::Key(0x041E);   // О
constexpr auto Cyrillic_SHA = Qt::Key(0x0428); // Ш
constexpr auto Cyrillic_DE = Qt::Key(0x0414);  // Д
constexpr auto Cyrillic_ZE = Qt::Key(0x0417);  // З

using talmera::test::press;

// Alt alone, pressed and released: the menu bar takes the keyboard.
void loneAlt(QWidget *window) {
    // The events go to the window, not to a widget, so Qt finds the receiver itself as it does for
    // a real key. The release carries no modifier, because Alt is up by then.
    QWindow *target = window->windowHandle();
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key_Alt, QString(), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, target, Qt::Key_Alt, QString(), Qt::NoModifier);
}

// The keys of `seq` one after the other; Alt stands for Alt alone.
void press(QWidget *window, const QKeySequence &seq) {
    // The three-argument press below is the one from talmera::test, so this is no recursion. A
    // sequence such as Alt, Esc is sent as a lone Alt and then Esc; Alt+Ф, Н as a letter with Alt
    // and one without.
    for (int i = 0; i < seq.count(); ++i) {
        const QKeyCombination k = seq[uint(i)];
        if (k.key() == Qt::Key_Alt)
            loneAlt(window);
        else
            press(window, k.key(), k.keyboardModifiers());
    }
}

// Opens the menu of the menu bar whose mnemonic is `letter`, with Alt and the letter.
void openByKey(QWidget *window, Qt::Key letter) {
    // Waits for the popup and then for its keyboard focus, so that the next key does not come too
    // early. A failed check returns from this helper alone: the failure is recorded, but the
    // caller goes on.
    press(window, letter, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTRY_COMPARE(QGuiApplication::focusWindow(), QApplication::activePopupWidget()->windowHandle());
}

void openByMouse(TDataBase *w, QMenu *menu) {
    QMenuBar *bar = w->menuBar();
    // The place of the title is asked from the menu bar. Waiting for this very menu afterwards
    // catches a click that opened its neighbour.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_COMPARE(QApplication::activePopupWidget(), menu);
    QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
}

void escape(QWidget *window) {
    press(window, Qt::Key_Escape);
}

void leaveMenu(TDataBase *w, const QString &way) {
    // The texts must match those listed in shortcutsAfterMenus_data letter for letter. "no menu"
    // has no branch on purpose: it goes straight to the last check.
    if (way == u"Alt+letter, Esc") {
        openByKey(w, Cyrillic_EF);
        escape(w);
    } else if (way == u"Alt+letter, Esc, Esc") {
        openByKey(w, Cyrillic_EF);
        escape(w);
        escape(w);
    } else if (way == u"mouse, Esc") {
        openByMouse(w, w->mView);
        escape(w);
    } else if (way == u"mouse on File, Esc") {
        openByMouse(w, w->mFile);
        escape(w);
    } else if (way == u"Alt, Esc") {
        loneAlt(w);
        escape(w);
    }
    // The shortcut under test comes next and must not land in a menu that is still closing.
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// A window manager gives the activation back to the window a dialog or a
// menu was closed over; the offscreen platform leaves none active.
void reactivate(QWidget *w) {
    // Needed before looking at the focus: QApplication::focusWidget() is null while no window of
    // the program is active. Dialogs and menus must be gone first, or they would hold the
    // activation.
    QTRY_VERIFY(!QApplication::activeModalWidget() && !QApplication::activePopupWidget());
    if (!w->isActiveWindow()) w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void clickRow(TDataBase *w, int row) {
    // visualRect is in the coordinates of the viewport, so the click goes there and not to the
    // view. For a row the model does not have the rectangle is invalid, which stops the helper
    // before it clicks on nothing.
    const QRect rect = w->ListView->visualRect(w->View->index(row, 1));
    QVERIFY(rect.isValid());
    QTest::mouseClick(w->ListView->viewport(), Qt::LeftButton, {}, rect.center());
}

// An open collection with unsaved changes and three records, the middle one
// clicked on the data page.
void openChangedCollection(TDataBase *w) {
    w->mNewClick();
    // The records go straight into the model, without the ChangeDisk dialog, so no answers have to
    // be queued for them.
    for (int i = 1; i <= 3; ++i)
        w->Records->append(Record{i, {QStringLiteral("Диск %1").arg(i), {}, {}, {}, {}}});
    // This typing is the step that Ctrl+Z takes back in shortcutsAfterMenus, where the status
    // names the author. Another step made after it here would change that text.
    w->pAuthor->setFocus();
    talmera::test::typeText(w->pAuthor, QStringLiteral("Я"));
    // Unsaved changes are what makes New, Open, Close and F10 ask through AskForm first.
    QVERIFY(!w->Saved());
    w->PageControl->setCurrentWidget(w->SheetData);
    // Row 1 of 0 to 2 has a neighbour on both sides, so Ctrl+U and Ctrl+D can both move it. The
    // click also puts the focus into the list, where the "list" rows expect it.
    clickRow(w, 1);
    QCOMPARE(w->selectedRow(), 1);
}

} // namespace

// Drives the main window with keys and clicks and checks dialogs, status text and focus. A modal
// dialog holds up the call that opened it, so the answer is queued in m_modals before the key is
// sent. Afterwards the test waits for allAnswered and compares the names in seen with the dialogs
// expected, order included. The data functions write focus targets, dialogs and ways as plain
// text, which the tests turn into widgets and actions.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shortcutsAfterMenus_data();
    void shortcutsAfterMenus();
    void menuCommandsLeaveTheKeyboardInTheWorkArea_data();
    void menuCommandsLeaveTheKeyboardInTheWorkArea();
    void closeLeavesNoHiddenFieldWithTheKeyboard_data();
    void closeLeavesNoHiddenFieldWithTheKeyboard();

private:
    // Owns the window and the dialog answers. The two pointers below are borrowed from it and are
    // valid from init to cleanup.
    std::unique_ptr<Session> m_session;
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
};

void TestKeyboard::init() {
    // Qt Test calls init before each data row, so a row starts with a new session and sees nothing
    // of the row before.
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    // Shortcuts and focus work in the active window, so a row does not start until this one is
    // active.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestKeyboard::cleanup() {
    // Runs after a failed row too. finish needs the session, so it comes before the reset, after
    // which w and m_modals must not be used until the next init.
    m_session->finish();
    m_session.reset();
}

void TestKeyboard::shortcutsAfterMenus_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("open");
    const struct {
        const char *name;
        QKeySequence key;
    } keys[] = {
        {"Ctrl+N", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Ctrl+O", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Ctrl+S", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"F10", QKeySequence(Qt::Key_F10)},
        {"Ctrl+E", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Ins", QKeySequence(Qt::Key_Insert)},
        {"Del", QKeySequence(Qt::Key_Delete)},
        {"Ctrl+U", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"Ctrl+D", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"Ctrl+F", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"F3", QKeySequence(Qt::Key_F3)},
        {"Ctrl+P", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"Ctrl+Z", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Ctrl+Shift+Z", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"Ctrl+Y", QKeySequence(Qt::CTRL | Qt::Key_Y)},
    };
    const char *ways[] = {"no menu",    "Alt+letter, Esc",    "Alt+letter, Esc, Esc",
                          "mouse, Esc", "mouse on File, Esc", "Alt, Esc"};
    // 2 states by 6 ways by 15 keys make 180 rows, with names such as "open, Alt, Esc, Del".
    for (bool open : {false, true})
        for (const char *way : ways)
            for (const auto &k : keys)
                QTest::addRow("%s, %s, %s", open ? "open" : "closed", way, k.name)
                    << k.key << QString::fromLatin1(way) << open;
}

void TestKeyboard::shortcutsAfterMenus() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, way);
    QFETCH(bool, open);
    // Takes a QKeySequence, so a combination such as Ctrl+N is converted on the call and can be
    // compared with the key of the row.
    const auto is = [&key](QKeySequence other) { return key == other; };
    const bool redo = is(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) || is(Qt::CTRL | Qt::Key_Y);
    if (open) openChangedCollection(w);
    // The author typed there is a step; for Redo it is taken back first.
    if (open && redo) press(w, QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Noted before the menu is opened. Where a command is expected to leave the status alone, this
    // text is compared at the end, so a menu that changes it on the way in or out fails as well.
    const QString status = w->StatusLine->text();
    leaveMenu(w, way);

    const QString no = QStringLiteral("BitBtn2");
    QStringList dialogs; // the dialogs the command shows, in order
    // With no branch taken below, no dialog and an unchanged status are expected.
    QString after = status;
    if (is(Qt::CTRL | Qt::Key_N)) {
        if (open) {
            m_modals->answer(Modals::click(no)); // the changes are not saved
            dialogs << QStringLiteral("AskForm");
        }
        after = QStringLiteral("Коллекция создана");
    } else if (is(Qt::CTRL | Qt::Key_O)) {
        if (open) {
            m_modals->answer(Modals::click(no));
            dialogs << QStringLiteral("AskForm");
        }
        // Queued after the answer to AskForm, because the question about the changes comes before
        // the file dialog.
        m_modals->answer(Modals::reject());
        dialogs << QStringLiteral("OpenDialog");
        // The collection is closed before the file is chosen, so cancelling the choice still ends
        // with this status, also when nothing was open.
        after = QStringLiteral("Коллекция закрыта");
    } else if (is(QKeySequence(Qt::Key_F10))) {
        if (open) {
            m_modals->answer(Modals::click(no));
            dialogs << QStringLiteral("AskForm");
        }
        after = QStringLiteral("Коллекция закрыта");
    } else if (open) {
        // The new collection has no file yet, so Save asks for a name. Cancelling leaves the
        // status as it was.
        if (is(Qt::CTRL | Qt::Key_S)) {
            m_modals->answer(Modals::reject());
            dialogs << QStringLiteral("SaveDialog");
        } else if (is(Qt::CTRL | Qt::Key_E)) {
            m_modals->answer(Modals::reject());
            dialogs << QStringLiteral("ChangeDisk");
            after = QStringLiteral("Отмена изменения записи");
        } else if (is(QKeySequence(Qt::Key_Insert))) {
            m_modals->answer(Modals::reject());
            dialogs << QStringLiteral("ChangeDisk");
            after = QStringLiteral("Отмена добавления записи");
        } else if (is(QKeySequence(Qt::Key_Delete))) {
            // A refused deletion leaves the status alone, so after is not set here.
            m_modals->answer(Modals::click(no));
            dialogs << QStringLiteral("AskForm");
        } else if (is(Qt::CTRL | Qt::Key_U)) {
            after = QStringLiteral("Запись передвинута вверх");
        } else if (is(Qt::CTRL | Qt::Key_D)) {
            after = QStringLiteral("Запись передвинута вниз");
        } else if (is(Qt::CTRL | Qt::Key_P)) {
            m_modals->answer(Modals::reject());
            dialogs << QStringLiteral("PrintDialog");
            after = QStringLiteral("Отмена печати");
        } else if (is(Qt::CTRL | Qt::Key_Z)) {
            after = QStringLiteral("Отменено: изменение автора коллекции");
        } else if (redo) {
            after = QStringLiteral("Повторено: изменение автора коллекции");
        } else if (is(QKeySequence(Qt::Key_F3))) {
            m_modals->answer(Modals::reject()); // nothing to find: the end of the search
            dialogs << QStringLiteral("FindEnd");
        }
    }
    // Closed, the record, save and find commands are disabled and do nothing.

    press(w, key);
    // Times out if a queued dialog did not come up; the comparison after it finds a wrong one or a
    // wrong order.
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, dialogs);
    QCOMPARE(w->StatusLine->text(), after);
    // The find window is not modal, so it is missing from dialogs and is checked by its
    // visibility.
    QCOMPARE(w->FindDialog->isVisible(), open && is(Qt::CTRL | Qt::Key_F));
    // F10 leaves the program, which shows here as a hidden main window.
    QCOMPARE(w->isVisible(), !is(QKeySequence(Qt::Key_F10)));
    // Nothing answers this window through m_modals, so it is closed by hand before cleanup.
    if (open && is(Qt::CTRL | Qt::Key_F)) w->FindDialog->close();
}

void TestKeyboard::menuCommandsLeaveTheKeyboardInTheWorkArea_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QKeySequence>("keys");
    // The first group of columns is the menu command and where the focus should be after it. The
    // second is a shortcut pressed next, with its dialog and the status it leaves, which proves
    // that the keyboard still works.
    QTest::addColumn<QString>("dialog"); // the command's dialog, answered no or cancelled
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("next");
    QTest::addColumn<QString>("nextDialog");
    QTest::addColumn<QString>("status");
    const QKeySequence ctrlN(Qt::CTRL | Qt::Key_N), ins(Qt::Key_Insert), del(Qt::Key_Delete);
    const QKeySequence alt(Qt::Key_Alt, Qt::Key_Escape);
    // The item letter is sent without Alt, since the menu is open by then.
    const auto altKeys = [](Qt::Key menu, Qt::Key item) {
        return QKeySequence(QKeyCombination(Qt::AltModifier, menu), QKeyCombination(item));
    };
    const auto escEsc =
        QKeySequence(QKeyCombination(Qt::AltModifier, Cyrillic_EF), QKeyCombination(Qt::Key_Escape),
                     QKeyCombination(Qt::Key_Escape));
    const QString created = QStringLiteral("Коллекция создана");
    const QString noAdd = QStringLiteral("Отмена добавления записи");
    const QString editor = QStringLiteral("ChangeDisk");
    // Names for the widgets picked in the test: the list, the focus proxy of the page control, or
    // the main window itself. A text that is neither "list" nor "pages" counts as the window.
    const QString window = QStringLiteral("window"), list = QStringLiteral("list"),
                  pages = QStringLiteral("pages");

    QTest::newRow("closed, New") << false << altKeys(Cyrillic_EF, Cyrillic_EN) << QString() << pages
                                 << ins << editor << noAdd;
    // With no collection open, Ctrl+N has nothing to ask about, hence the empty second dialog.
    QTest::newRow("closed, Open cancelled")
        << false << altKeys(Cyrillic_EF, Cyrillic_O) << QStringLiteral("OpenDialog") << window
        << ctrlN << QString() << created;
    QTest::newRow("closed, File menu, Esc, Esc")
        << false << escEsc << QString() << window << ctrlN << QString() << created;
    QTest::newRow("closed, Alt, Esc")
        << false << alt << QString() << window << ctrlN << QString() << created;
    QTest::newRow("closed, Font") << false << altKeys(Cyrillic_VE, Cyrillic_SHA)
                                  << QStringLiteral("FontDialogWindow") << window << ctrlN
                                  << QString() << created;
    QTest::newRow("closed, Toolbar") << false << altKeys(Cyrillic_VE, Cyrillic_PE) << QString()
                                     << window << ctrlN << QString() << created;
    QTest::newRow("closed, About")
        << false << altKeys(Cyrillic_ES, Cyrillic_O) << QStringLiteral("AboutForm") << window
        << ctrlN << QString() << created;
    // The changes are refused with "no", so the new collection replaces the old one and the focus
    // goes to the pages, not to the list that was clicked before.
    QTest::newRow("open, New") << true << altKeys(Cyrillic_EF, Cyrillic_EN)
                               << QStringLiteral("AskForm") << pages << ins << editor << noAdd;
    QTest::newRow("open, Font") << true << altKeys(Cyrillic_VE, Cyrillic_SHA)
                                << QStringLiteral("FontDialogWindow") << list << ins << editor
                                << noAdd;
    QTest::newRow("open, Toolbar")
        << true << altKeys(Cyrillic_VE, Cyrillic_PE) << QString() << list << ins << editor << noAdd;
    QTest::newRow("open, About") << true << altKeys(Cyrillic_ES, Cyrillic_O)
                                 << QStringLiteral("AboutForm") << list << ins << editor << noAdd;
    // The cancelled Add sets the status, and the refused Del after it leaves the status alone, so
    // the text expected at the end is still the one from Add.
    QTest::newRow("open, Add cancelled") << true << altKeys(Cyrillic_PE, Cyrillic_DE) << editor
                                         << list << del << QStringLiteral("AskForm") << noAdd;
    QTest::newRow("open, Close") << true << altKeys(Cyrillic_EF, Cyrillic_ZE)
                                 << QStringLiteral("AskForm") << window << ctrlN << QString()
                                 << created;
}

void TestKeyboard::menuCommandsLeaveTheKeyboardInTheWorkArea() {
    QFETCH(bool, open);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, dialog);
    QFETCH(QString, focus);
    QFETCH(QKeySequence, next);
    QFETCH(QString, nextDialog);
    QFETCH(QString, status);
    if (open) openChangedCollection(w);
    const auto answerFor = [](const QString &name) {
        // AskForm is answered by a press on its "no" button; the other dialogs are cancelled.
        return name == u"AskForm" ? Modals::click(QStringLiteral("BitBtn2")) : Modals::reject();
    };
    if (!dialog.isEmpty()) m_modals->answer(answerFor(dialog));
    press(w, keys);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, dialog.isEmpty() ? QStringList() : QStringList{dialog});
    reactivate(w);

    QWidget *expected = focus == u"list"    ? static_cast<QWidget *>(w->ListView)
                        : focus == u"pages" ? w->PageControl->focusProxy()
                                            : w;
    // Retried, because the focus can arrive a little after the window became active.
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    QVERIFY(expected->isVisible());

    // Clears the names from the first half, so that seen holds just the dialogs of the next key.
    m_modals->reset();
    if (!nextDialog.isEmpty()) m_modals->answer(answerFor(nextDialog));
    press(w, next);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, nextDialog.isEmpty() ? QStringList() : QStringList{nextDialog});
    QCOMPARE(w->StatusLine->text(), status);
}

void TestKeyboard::closeLeavesNoHiddenFieldWithTheKeyboard_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("fromList");
    // The 3 ways of closing by the 2 places of the focus give 6 rows.
    for (const char *way : {"toolbar", "File menu by keys", "File menu by mouse"})
        for (bool fromList : {false, true})
            QTest::addRow("%s, from the %s", way, fromList ? "list" : "name field")
                << QString::fromLatin1(way) << fromList;
}

void TestKeyboard::closeLeavesNoHiddenFieldWithTheKeyboard() {
    QFETCH(QString, way);
    QFETCH(bool, fromList);
    press(w, QKeySequence(Qt::CTRL | Qt::Key_N));
    QVERIFY(w->Opened);
    QTest::mouseClick(w->pName, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), w->pName);
    // The name field may hold a text already; selecting it makes the typing replace it, so that
    // the comparison at the end is exact.
    w->pName->selectAll();
    talmera::test::typeText(w->pName, QStringLiteral("Моя коллекция"));
    if (fromList) {
        // Here the focus has left the name field before Close; in the other case the field is
        // being hidden while it has the keyboard.
        w->PageControl->setCurrentWidget(w->SheetData);
        w->ListView->setFocus();
    }

    // Must be queued before the click: the question comes up while the click is still being
    // handled.
    m_modals->answer(Modals::click(QStringLiteral("BitBtn2"))); // not saved
    if (way == u"toolbar") {
        QTest::mouseClick(w->tClose, Qt::LeftButton);
    } else if (way == u"File menu by keys") {
        press(w, QKeySequence(QKeyCombination(Qt::AltModifier, Cyrillic_EF),
                              QKeyCombination(Cyrillic_ZE)));
    } else {
        openByMouse(w, w->mFile);
        QMenu *menu = w->mFile;
        // The place of the item is in the menu's own coordinates, so the click goes to the menu
        // and not to the window.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w->mClose).center());
    }
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(!w->Opened);
    reactivate(w);
    QTRY_VERIFY(QApplication::focusWidget());
    QVERIFY(QApplication::focusWidget()->isVisible());

    // If the name field, now hidden, still had the keyboard, the three letters would end up in it
    // and the name checked below would differ.
    for (Qt::Key k : {Qt::Key_X, Qt::Key_Y, Qt::Key_Z})
        press(w, k);
    // The blank at the end belongs to the expected title.
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера "));
    QCOMPARE(w->pName->text(), QStringLiteral("Моя коллекция"));
    // And the keys still work.
    press(w, QKeySequence(Qt::CTRL | Qt::Key_N));
    // No answer is queued for this Ctrl+N. It can do without one because the collection with its
    // unsaved name is really closed.
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция создана"));
}

TALMERA_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
