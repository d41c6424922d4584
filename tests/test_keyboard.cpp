// The keyboard as a user meets it: every shortcut after every way of leaving a
// menu, and where the focus goes after menu commands and after Close.
#include "Application.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/RecordModel.h"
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

constexpr auto Cyrillic_EF = Qt::Key(0x0424);  // Ф
constexpr auto Cyrillic_VE = Qt::Key(0x0412);  // В
constexpr auto Cyrillic_PE = Qt::Key(0x041F);  // П
constexpr auto Cyrillic_ES = Qt::Key(0x0421);  // С
constexpr auto Cyrillic_EN = Qt::Key(0x041D);  // Н
constexpr auto Cyrillic_O = Qt::Key(0x041E);   // О
constexpr auto Cyrillic_SHA = Qt::Key(0x0428); // Ш
constexpr auto Cyrillic_DE = Qt::Key(0x0414);  // Д
constexpr auto Cyrillic_ZE = Qt::Key(0x0417);  // З

// A key as the window system delivers it: to the window that has the keyboard,
// with the text it types.
void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWindow *target =
        QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window->windowHandle();
    QVERIFY(target);
    const QString text = key >= 0x20 && key < 0x10000 && !(mods & Qt::ControlModifier)
                             ? QString(QChar(char16_t(key))).toLower()
                             : QString();
    QTest::sendKeyEvent(QTest::Press, target, key, text, mods);
    QTest::sendKeyEvent(QTest::Release, target, key, text, mods);
}

void press(QWidget *window, const QKeySequence &seq) {
    const QKeyCombination k = seq[0];
    press(window, k.key(), k.keyboardModifiers());
}

// Opens the menu of the menu bar whose mnemonic is `letter`, with Alt and the letter.
void openByKey(QWidget *window, Qt::Key letter) {
    press(window, letter, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTRY_COMPARE(QGuiApplication::focusWindow(), QApplication::activePopupWidget()->windowHandle());
}

void openByMouse(TDataBase *w, QMenu *menu) {
    QMenuBar *bar = w->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_COMPARE(QApplication::activePopupWidget(), menu);
    QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
}

void escape(QWidget *window) {
    press(window, Qt::Key_Escape);
}

// Alt alone, pressed and released: the menu bar takes the keyboard.
void loneAlt(QWidget *window) {
    QWindow *target = window->windowHandle();
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key_Alt, QString(), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, target, Qt::Key_Alt, QString(), Qt::NoModifier);
}

void leaveMenu(TDataBase *w, const QString &way) {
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
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void clickRow(TDataBase *w, int row) {
    const QRect rect = w->ListView->visualRect(w->Records->index(row, 1));
    QVERIFY(rect.isValid());
    QTest::mouseClick(w->ListView->viewport(), Qt::LeftButton, {}, rect.center());
}

// An open collection with unsaved changes and three records, the middle one
// clicked on the data page.
void openChangedCollection(TDataBase *w) {
    w->mNewClick();
    for (int i = 1; i <= 3; ++i)
        w->Records->append(Record{i, {QStringLiteral("Диск %1").arg(i), {}, {}, {}, {}}});
    w->pAuthor->setFocus();
    talmera::test::typeText(w->pAuthor, QStringLiteral("Я"));
    QVERIFY(!w->Saved);
    w->PageControl->setCurrentWidget(w->SheetData);
    clickRow(w, 1);
    QCOMPARE(w->selectedRow(), 1);
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shortcutsAfterMenus_data();
    void shortcutsAfterMenus();

private:
    std::unique_ptr<Session> m_session;
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
};

void TestKeyboard::init() {
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestKeyboard::cleanup() {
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
    };
    const char *ways[] = {"no menu",    "Alt+letter, Esc",    "Alt+letter, Esc, Esc",
                          "mouse, Esc", "mouse on File, Esc", "Alt, Esc"};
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
    if (open) openChangedCollection(w);
    const QString status = w->StatusLine->text();
    leaveMenu(w, way);

    const auto is = [&key](QKeySequence other) { return key == other; };
    const QString no = QStringLiteral("BitBtn2");
    QStringList dialogs; // the dialogs the command shows, in order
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
        m_modals->answer(Modals::reject());
        dialogs << QStringLiteral("OpenDialog");
        after = QStringLiteral("Коллекция закрыта");
    } else if (is(QKeySequence(Qt::Key_F10))) {
        if (open) {
            m_modals->answer(Modals::click(no));
            dialogs << QStringLiteral("AskForm");
        }
        after = QStringLiteral("Коллекция закрыта");
    } else if (open) {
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
            m_modals->answer(Modals::click(no));
            dialogs << QStringLiteral("AskForm");
        } else if (is(Qt::CTRL | Qt::Key_U)) {
            after = QStringLiteral("Запись передвинута вверх");
        } else if (is(Qt::CTRL | Qt::Key_D)) {
            after = QStringLiteral("Запись передвинута вниз");
        } else if (is(QKeySequence(Qt::Key_F3))) {
            m_modals->answer(Modals::reject()); // nothing to find: the end of the search
            dialogs << QStringLiteral("FindEnd");
        }
    }
    // Closed, the record, save and find commands are disabled and do nothing.

    press(w, key);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, dialogs);
    QCOMPARE(w->StatusLine->text(), after);
    QCOMPARE(w->FindDialog->isVisible(), open && is(Qt::CTRL | Qt::Key_F));
    QCOMPARE(w->isVisible(), !is(QKeySequence(Qt::Key_F10)));
    if (open && is(Qt::CTRL | Qt::Key_F)) w->FindDialog->close();
}

TALMERA_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
