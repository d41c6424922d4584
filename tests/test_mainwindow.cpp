// The main window: its controls as built, the command state and the key bindings.
#include "About.h"
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Clear.h"
#include "Columnname.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/RecordModel.h"
#include "core/TalmeraError.h"
#include "platform/Guard.h"
#include "platform/IconImages.h"
#include "platform/Icons.h"
#include "platform/ReleaseButton.h"
#include "platform/StatusLine.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::Session;

namespace {

// Returns the object names in menu order, separators included, so a test can compare the layout of
// a menu as one list.
QStringList actionNames(const QList<QAction *> &actions) {
    QStringList names;
    for (QAction *a : actions)
        names << a->objectName();
    return names;
}

// Returns the toolbar's names in order. A button's name belongs to its widget and a separator's to
// its action. An action without a widget gives an empty name, which shows up as a double space
// when the names are joined.
QStringList toolbarNames(QToolBar *bar) {
    QStringList names;
    for (QAction *a : bar->actions()) {
        QWidget *w = bar->widgetForAction(a);
        names << (a->isSeparator() ? a->objectName() : w ? w->objectName() : QString());
    }
    return names;
}

// Appends records straight to the model, without the editor. This neither marks the collection as
// changed nor refreshes the commands, and updateControl() and buttonsKeepStateUntilNextTrigger()
// rely on that.
void addRecords(TDataBase *w, int n) {
    for (int i = 0; i < n; ++i) {
        Record r;
        // Numbers continue from the current count, so a second call carries on where the first one
        // stopped.
        r.Number = w->Records->count() + 1;
        r.Texts = {QStringLiteral("Диск %1").arg(r.Number), QStringLiteral("Автор"), QString(),
                   QString(), QString()};
        w->Records->append(r);
    }
}

// Clicks a row as a user would. The data page has to be showing, because a hidden list may have no
// valid place for the row.
void clickRow(TDataBase *w, int row) {
    const QRect rect = w->ListView->visualRect(w->View->index(row, 1));
    QVERIFY(rect.isValid());
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(w->ListView->viewport(), Qt::LeftButton, {}, rect.center());
}

// Shortcuts reach only the active window; a closed dialog may leave none active.
void activate(QWidget *w) {
    w->activateWindow();
    // On failure this returns from the helper alone; the test that called it continues.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

} // namespace

// Checks the window as it is built, then which commands are on in each state, and the ways to
// reach them: menu, toolbar, keys and mouse. Most tests create a collection with New, add records
// to the model directly and then act. The command state is recomputed at certain events and not
// after every change, so the steps that trigger it matter.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formsAreCreatedInOrder();
    void startupLook();
    void startupState_data();
    void startupState();
    void menus_data();
    void menus();
    void menuOrder();
    void toolbar_data();
    void toolbar();
    void toolbarPicturesMadeWhenBuilding();
    void recordList();
    void updateControl_data();
    void updateControl();
    void updateControlStepTwoTouchesOnlySave();
    void buttonsKeepStateUntilNextTrigger();
    void listClickLeavesTheStatesOfItsSelection_data();
    void listClickLeavesTheStatesOfItsSelection();
    void releaseButtonsActOnAnyMouseButton_data();
    void releaseButtonsActOnAnyMouseButton();
    void clickButtonsIgnoreRightButton();
    void shortcutsDoNothingAtStart();
    void saveFollowsEveryChange_data();
    void saveFollowsEveryChange();
    void shortcutsActOnFreshState();
    void closingWritesSettingsBeforeTheQuestion();
    void errorsAreShownByTheGuard();
    void screenReaderNames();
    void commandLine_data();
    void commandLine();

private:
    // Owns the window; the three pointers below point into it and are renewed for each case.
    std::unique_ptr<talmera::test::Session> m_session;
    Forms *m_forms = nullptr;
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
};

// Runs before each test function and each data row, so no case sees the records, settings or
// dialogs of another.
void TestMainWindow::init() {
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    m_forms = m_session->forms.get();
}

// finish() comes first because the session it works on is destroyed by the next line.
void TestMainWindow::cleanup() {
    m_session->finish();
    m_session.reset();
}

// Dialogs are built the first time they are reached. Asking built() does not build them, so the
// first check can look without changing anything.
void TestMainWindow::formsAreCreatedInOrder() {
    // The dialogs are built when first reached, each a child of the main window;
    // the window starts without them.
    QVERIFY(!AboutForm.built() && !ChangeDisk.built() && !AskForm.built() &&
            !ColumnNameForm.built() && !ClearForm.built());
    // Turning each form into a pointer builds it, and the list is filled from left to right, so
    // this line sets the order of creation.
    const QList<QObject *> forms = {AboutForm, ChangeDisk, AskForm, ColumnNameForm, ClearForm};
    const QObjectList children = w->children();
    // A widget's children are kept in the order they were added, so the positions must rise. A
    // form that is not a child gives -1, which is not greater than the starting value and fails.
    qsizetype last = -1;
    for (QObject *f : forms) {
        QVERIFY(f);
        const qsizetype at = children.indexOf(f);
        QVERIFY(at > last);
        last = at;
    }
    QCOMPARE(QApplication::topLevelWidgets().contains(w), true);
}

// The window before any command: the plain title, an empty status line, the background instead of
// the pages, and no file.
void TestMainWindow::startupLook() {
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера "));
    QCOMPARE(w->StatusLine->text(), QString());
    QCOMPARE(w->StatusLine->height(), 21);
    QCOMPARE(w->ToolBar->height(), 42);
    QVERIFY(w->BkGround->isVisible());
    QVERIFY(!w->PageControl->isVisible());
    QCOMPARE(w->FileName(), QString());
    QVERIFY(!w->Opened);
    // With nothing open the collection is not saved either: Saved() is true only together with
    // Opened.
    QVERIFY(!w->Saved());
    QCOMPARE(w->RecordCount(), 0);
    QCOMPARE(w->NewFileName, QStringLiteral("Новая коллекция"));
    QCOMPARE(w->TitleBase, QStringLiteral("Тальмера "));
    QVERIFY(!w->windowIcon().isNull());
}

// Lists menu items and toolbar buttons by object name, with the state each must have before a
// collection is opened.
void TestMainWindow::startupState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    const auto row = [](const char *name, bool on) {
        QTest::newRow(name) << QString::fromLatin1(name) << on;
    };
    // These need no open collection, so they are on from the start.
    for (const char *on : {"mNew", "mOpen", "mExit", "mClear", "mFont", "mToolBar", "Help", "About",
                           "tNew", "tLoad"})
        row(on, true);
    for (const char *off :
         {"mSave",    "mSaveAs", "mClose",     "mChange",   "mAdd",        "mDelete",
          "mUp",      "mDown",   "mFindEntry", "mFindNext", "mSeparator2", "mSeparator3",
          "mpChange", "mpAdd",   "mpDelete",   "mpUp",      "mpDown",      "tSave",
          "tSaveAs",  "tClose",  "tChange",    "tAdd",      "tDelete",     "tUp",
          "tDown",    "tFind",   "mExport",    "mImport",   "mPrint",      "mUndo",
          "mRedo"})
        row(off, false);
}

// One name may belong to a menu item or to a toolbar button. The action is looked for first, then
// the button, and a name that is neither fails the row.
void TestMainWindow::startupState() {
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    if (auto *a = w->findChild<QAction *>(name))
        QCOMPARE(a->isEnabled(), enabled);
    else if (auto *b = w->findChild<QToolButton *>(name))
        QCOMPARE(b->isEnabled(), enabled);
    else
        QFAIL("no such control");
    QVERIFY(w->mToolBar->isChecked());
    QVERIFY(w->mFile->menuAction()->isVisible());
    // The Edit and Find menus are hidden while nothing is open, not merely disabled.
    QVERIFY(!w->mEdit->menuAction()->isVisible());
    QVERIFY(!w->mFind->menuAction()->isVisible());
    QVERIFY(w->mView->menuAction()->isVisible());
    QVERIFY(w->N1->menuAction()->isVisible());
}

// Gives the caption with its mnemonic, the shortcut and whether there is a picture, for each menu
// item.
void TestMainWindow::menus_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("picture");
    const auto row = [](const char *name, const char16_t *caption, QKeySequence key, bool picture) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf16(caption) << key
                            << picture;
    };
    row("mNew", u"&Новый", QKeySequence(Qt::CTRL | Qt::Key_N), true);
    row("mOpen", u"&Открыть", QKeySequence(Qt::CTRL | Qt::Key_O), true);
    row("mSave", u"&Сохранить", QKeySequence(Qt::CTRL | Qt::Key_S), true);
    row("mSaveAs", u"Сохранить к&ак...", QKeySequence(), true);
    row("mClose", u"&Закрыть", QKeySequence(), true);
    row("mExit", u"В&ыход", QKeySequence(Qt::Key_F10), true);
    row("mExport", u"&Экспорт...", QKeySequence(), false);
    row("mImport", u"&Импорт...", QKeySequence(), false);
    row("mPrint", u"Пе&чать...", QKeySequence(Qt::CTRL | Qt::Key_P), false);
    row("mChange", u"&Изменить запись", QKeySequence(Qt::CTRL | Qt::Key_E), true);
    row("mAdd", u"&Добавить запись", QKeySequence(Qt::Key_Insert), true);
    row("mDelete", u"&Удалить запись", QKeySequence(Qt::Key_Delete), true);
    row("mUp", u"&Переместить вверх", QKeySequence(Qt::CTRL | Qt::Key_U), true);
    row("mDown", u"П&ереместить вниз", QKeySequence(Qt::CTRL | Qt::Key_D), true);
    row("mClear", u"&Очистка списков", QKeySequence(), true);
    row("mUndo", u"О&тменить", QKeySequence(Qt::CTRL | Qt::Key_Z), false);
    row("mRedo", u"По&вторить", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), false);
    row("mFindEntry", u"&Найти...", QKeySequence(Qt::CTRL | Qt::Key_F), false);
    row("mFindNext", u"Найти &далее...", QKeySequence(Qt::Key_F3), false);
    row("mFont", u"&Шрифт", QKeySequence(), true);
    row("mToolBar", u"&Панель инструментов", QKeySequence(), false);
    row("Help", u"&Помощь", QKeySequence(Qt::Key_F1), false);
    row("About", u"&О программе", QKeySequence(), false);
    // The entries of the list's popup menu repeat commands of the Edit menu but carry no keys. Qt
    // treats a key held by two active actions as ambiguous and triggers neither.
    row("mpChange", u"&Изменить запись", QKeySequence(), true);
    row("mpAdd", u"&Добавить запись", QKeySequence(), true);
    row("mpDelete", u"&Удалить запись", QKeySequence(), true);
    row("mpUp", u"Переместить вверх", QKeySequence(), true);
    row("mpDown", u"Переместить вниз", QKeySequence(), true);
}

// Text, shortcut and picture are read from the action itself, so this holds wherever the action is
// shown.
void TestMainWindow::menus() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, picture);
    auto *a = w->findChild<QAction *>(name);
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->shortcut(), shortcut);
    QCOMPARE(!a->icon().isNull(), picture);
    // The picture must come in the 16 pixel size used in menus, not be scaled from another one.
    if (picture) QVERIFY(a->icon().availableSizes().contains(QSize(16, 16)));
}

// Compares each menu as one string of names, so a moved, missing or extra entry shows in a single
// message.
void TestMainWindow::menuOrder() {
    // A submenu is represented by its menu action, whose name ends in "Item".
    QCOMPARE(actionNames(w->menuBar()->actions()),
             (QStringList{QStringLiteral("mFileItem"), QStringLiteral("mEditItem"),
                          QStringLiteral("mFindItem"), QStringLiteral("mViewItem"),
                          QStringLiteral("N1Item")}));
    QCOMPARE(w->mFile->title(), QStringLiteral("&Файл"));
    QCOMPARE(w->mEdit->title(), QStringLiteral("&Правка"));
    QCOMPARE(w->mFind->title(), QStringLiteral("&Поиск"));
    QCOMPARE(w->mView->title(), QStringLiteral("&Вид"));
    QCOMPARE(w->N1->title(), QStringLiteral("&Справка"));
    QCOMPARE(actionNames(w->mFile->actions()).join(u' '),
             QStringLiteral("mNew mOpen mSave mSaveAs mClose mSeparator7 mRecentItem "
                            "mSeparator8 mExport mImport mPrint mSeparator1 mExit"));
    QCOMPARE(w->mRecent->title(), QStringLiteral("&Последние коллекции"));
    QCOMPARE(
        actionNames(w->mEdit->actions()).join(u' '),
        QStringLiteral("mChange mSeparator2 mAdd mDelete mSeparator3 mUp mDown mSeparator4 mClear "
                       "mSeparator9 mUndo mRedo"));
    QCOMPARE(actionNames(w->mFind->actions()).join(u' '),
             QStringLiteral("mFindEntry mFindNext mSeparator10 mFilter mLentOnly mDuplicates"));
    QCOMPARE(actionNames(w->mView->actions()).join(u' '),
             QStringLiteral("mFont mSeparator6 mToolBar mSeparator11 mSortItem"));
    QCOMPARE(actionNames(w->N1->actions()).join(u' '), QStringLiteral("Help mSep5 About"));
    QCOMPARE(actionNames(w->PopupListView->actions()).join(u' '),
             QStringLiteral("mpChange mpSep1 mpAdd mpDelete mpSep2 mpUp mpDown"));
    // "Sep" matches the long names such as mSeparator7 as well as the short ones such as mSep5 and
    // mpSep1.
    for (QAction *a : w->mFile->actions() + w->mEdit->actions() + w->mView->actions() +
                          w->N1->actions() + w->PopupListView->actions())
        if (a->objectName().contains(QLatin1String("Sep"))) QVERIFY(a->isSeparator());
}

// The last column tells which buttons must be of the ReleaseButton kind: tSave, tClose and
// tDelete.
void TestMainWindow::toolbar_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("release");
    const auto row = [](const char *name, const char16_t *hint, bool release) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf16(hint) << release;
    };
    row("tNew", u"Создать новую коллекцию", false);
    row("tLoad", u"Открыть существующую коллекцию", false);
    row("tSave", u"Сохранить коллекцию", true);
    row("tSaveAs", u"Сохранить коллекцию как...", false);
    row("tClose", u"Закрыть коллекцию", true);
    row("tChange", u"Изменить запись", false);
    row("tAdd", u"Добавить запись (Ins)", false);
    row("tDelete", u"Удалить запись (Del)", true);
    row("tUp", u"Переместить запись вверх (Alt-Up)", false);
    row("tDown", u"Переместить запись вниз (Alt-Down)", false);
    row("tFind", u"Поиск (Ctrl-F)", false);
}

// Checks one button per row: its hint, its size, its picture and its class.
void TestMainWindow::toolbar() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(bool, release);
    auto *b = w->ToolBar->findChild<QToolButton *>(name);
    QVERIFY(b);
    QCOMPARE(b->toolTip(), hint);
    QCOMPARE(b->size(), QSize(39, 38));
    QCOMPARE(b->iconSize(), QSize(32, 32));
    QVERIFY(b->icon().availableSizes().contains(QSize(32, 32)));
    QVERIFY(b->autoRaise());
    // The cast gives null for an ordinary tool button, so both kinds are checked with one
    // comparison.
    QCOMPARE(qobject_cast<ReleaseButton *>(b) != nullptr, release);
    // The order of the whole toolbar is checked again on each row. It does not depend on the row.
    QCOMPARE(toolbarNames(w->ToolBar).join(u' '),
             QStringLiteral("tNew tLoad tSave tSaveAs tClose ToolButton1 tChange tAdd tDelete tUp "
                            "tDown tFind"));
}

// Compares the pictures stored at build time with the ones drawn at run time, pixel for pixel, and
// checks that the toolbar uses them in both states.
void TestMainWindow::toolbarPicturesMadeWhenBuilding() {
    // The pictures made when building are the pixels drawn now, and the toolbar
    // shows them, enabled and disabled as the style shows a drawn picture.
    for (const char *name : {"new", "open", "save", "saveas", "close", "change", "add", "delete",
                             "up", "down", "find"}) {
        const QImage built = talmera::builtIcon(QLatin1String(name), 32);
        QVERIFY2(!built.isNull(), name);
        QCOMPARE(built, talmera::drawIcon(QLatin1String(name), 32));
    }
    // Pictures were stored for size 32, and asking for 16 gives a null image instead of a scaled
    // one.
    QVERIFY(talmera::builtIcon(QStringLiteral("new"), 16).isNull());
    QVERIFY(w->tNew->isEnabled());
    QCOMPARE(w->tNew->icon().pixmap(QSize(32, 32)).toImage(),
             talmera::drawIcon(QStringLiteral("new"), 32));
    // Add is off at startup, so this button is showing its disabled picture.
    QVERIFY(!w->tAdd->isEnabled());
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    // The expected disabled picture is made here by the current style from the drawn one, with the
    // application's palette.
    const QImage disabled =
        QApplication::style()
            ->generatedIconPixmap(QIcon::Disabled,
                                  QPixmap::fromImage(talmera::drawIcon(QStringLiteral("add"), 32)),
                                  &option)
            .toImage();
    QCOMPARE(w->tAdd->icon().pixmap(QSize(32, 32), QIcon::Disabled).toImage(), disabled);
    // The disabled pictures made when building are the style's own here; for
    // another style or palette the style makes them.
    const char *style = QApplication::style()->metaObject()->className();
    // The stored disabled pictures depend on the style's class name and on the disabled window
    // colour.
    const QRgb window = option.palette.color(QPalette::Disabled, QPalette::Window).rgb();
    QCOMPARE(talmera::builtDisabledIcon(QStringLiteral("add"), 32, style, window), disabled);
    QVERIFY(
        talmera::builtDisabledIcon(QStringLiteral("add"), 32, "QWindowsStyle", window).isNull());
    // The same picture and style with another colour must give nothing, so that the style draws it
    // instead.
    QVERIFY(talmera::builtDisabledIcon(QStringLiteral("add"), 32, style, qRgb(1, 2, 3)).isNull());
}

// The record list and the two pages as built, before New or Open sets anything.
void TestMainWindow::recordList() {
    const QStringList captions = {QStringLiteral("№"),        QStringLiteral("Название"),
                                  QStringLiteral("Автор"),    QStringLiteral("Жанр"),
                                  QStringLiteral("Кто взял"), QStringLiteral("Комментарий")};
    // The second column is 225 wide here and becomes 200 with New.
    const int widths[] = {30, 225, 100, 100, 100, 200};
    QCOMPARE(w->Records->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(w->Records->headerData(c, Qt::Horizontal).toString(), captions[c]);
        QCOMPARE(w->ListView->columnWidth(c), widths[c]);
    }
    QVERIFY(w->ListView->showGrid());
    QCOMPARE(w->ListView->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(w->ListView->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(w->ListView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!w->ListView->isSortingEnabled());
    QCOMPARE(w->PageControl->count(), 2);
    QCOMPARE(w->PageControl->tabText(0), QStringLiteral("Инфо"));
    QCOMPARE(w->PageControl->tabText(1), QStringLiteral("Данные"));
    QCOMPARE(w->PageControl->widget(0), w->SheetPropeties);
    QCOMPARE(w->PageControl->widget(1), w->SheetData);
    QCOMPARE(w->PageControl->currentIndex(), 0);
    QVERIFY(w->PageControl->tabIcon(0).availableSizes().contains(QSize(16, 16)));
    // The parent of the list's parent is the container of the pages, so the list lies directly on
    // a page with nothing in between.
    QCOMPARE(w->ListView->parentWidget()->parentWidget(),
             w->PageControl->widget(1)->parentWidget());
    // From here on the tester checks the model at each signal it sends, so the calls below need no
    // comparisons of their own.
    QAbstractItemModelTester tester(w->Records,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRecords(w, 3);
    // Each call changes the model in a different way: texts exchanged, a row removed, numbers
    // rewritten. Removing a row after the swap leaves a gap for renumberFrom() to close.
    w->Records->swapTexts(0, 2);
    w->Records->remove(1);
    w->Records->renumberFrom(0);
}

// Builds the table of states from four yes/no values. Of the 16 combinations, the four that are
// closed but saved are left out, which leaves 12 rows.
void TestMainWindow::updateControl_data() {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("dataPage");
    for (bool opened : {false, true})
        for (bool saved : {false, true})
            for (bool selected : {false, true})
                for (bool dataPage : {false, true}) {
                    if (!opened && saved) continue; // a closed collection is never saved
                    // The row's name spells out its state, for example "open changed selection
                    // data".
                    QTest::addRow("%s %s %s %s", opened ? "open" : "closed",
                                  saved ? "saved" : "changed", selected ? "selection" : "none",
                                  dataPage ? "data" : "info")
                        << opened << saved << selected << dataPage;
                }
}

// Brings the window into one state, recomputes the commands once and compares each command with a
// simple rule on the four values.
void TestMainWindow::updateControl() {
    QFETCH(bool, opened);
    QFETCH(bool, saved);
    QFETCH(bool, selected);
    QFETCH(bool, dataPage);
    // A collection becomes open only through New or Open, so start from one.
    w->mNewClick();
    addRecords(w, 2);
    // The added records did not mark the collection as changed, so closing asks no question here.
    if (!opened) w->mCloseClick();
    if (opened && !saved) w->Document->setUnsaved();
    if (opened) w->PageControl->setCurrentWidget(dataPage ? w->SheetData : w->SheetPropeties);
    // A row is selected in the open state alone, since closing has removed the records.
    if (selected && opened) w->selectRow(1, true);
    // Changing the document or the page from code does not refresh the commands, so the test does
    // it explicitly.
    w->UpdateControl();

    QCOMPARE(w->mSave->isEnabled(), opened && !saved);
    QCOMPARE(w->tSave->isEnabled(), opened && !saved);
    for (QAction *a : {w->mSaveAs, w->mClose, w->mAdd, w->mpAdd})
        QCOMPARE(a->isEnabled(), opened);
    // tClose is of a derived class. The cast gives the list a single element type, without which
    // it would not compile.
    for (QToolButton *b : {w->tSaveAs, static_cast<QToolButton *>(w->tClose), w->tAdd})
        QCOMPARE(b->isEnabled(), opened);
    QCOMPARE(w->mEdit->menuAction()->isVisible(), opened);
    QCOMPARE(w->mFind->menuAction()->isVisible(), opened);
    QCOMPARE(w->PageControl->isVisible(), opened);
    QCOMPARE(w->BkGround->isVisible(), !opened);
    for (QAction *a : {w->mFindEntry, w->mFindNext, w->mExport, w->mImport, w->mPrint})
        QCOMPARE(a->isEnabled(), opened);
    QCOMPARE(w->tFind->isEnabled(), opened);
    // Commands on a record need an open collection, a selected row and the data page, all at once.
    // With a row selected but the info page showing, they are off.
    const bool records = opened && selected && dataPage;
    for (QAction *a :
         {w->mChange, w->mpChange, w->mDelete, w->mpDelete, w->mUp, w->mpUp, w->mDown, w->mpDown})
        QCOMPARE(a->isEnabled(), records);
    for (QToolButton *b : {w->tChange, static_cast<QToolButton *>(w->tDelete), w->tUp, w->tDown})
        QCOMPARE(b->isEnabled(), records);
    // Never touched by the command state.
    for (QAction *a : {w->mNew, w->mOpen, w->mExit, w->mClear, w->mFont, w->mToolBar})
        QVERIFY(a->isEnabled());
}

// Sets Opened by hand, without New or Open. UpdateControl() then turns on Save and shows the Find
// menu, while the rest keeps the closed look.
void TestMainWindow::updateControlStepTwoTouchesOnlySave() {
    w->Opened = true;
    w->Document->setUnsaved();
    w->UpdateControl();
    QVERIFY(w->mSave->isEnabled());
    QVERIFY(w->tSave->isEnabled());
    QVERIFY(!w->mSaveAs->isEnabled());
    QVERIFY(!w->mAdd->isEnabled());
    QVERIFY(!w->mEdit->menuAction()->isVisible());
    QVERIFY(!w->PageControl->isVisible());
    QVERIFY(w->mFind->menuAction()->isVisible());
    // Opened was forced, so it is put back and the commands refreshed. Otherwise cleanup() would
    // meet a changed collection that was never really opened.
    w->Opened = false;
    w->UpdateControl();
}

// Shows when the command states are recomputed: at a click in the list and when the Edit menu
// opens, but not at a move by key or a change of page.
void TestMainWindow::buttonsKeepStateUntilNextTrigger() {
    w->mNewClick();
    addRecords(w, 3);
    w->PageControl->setCurrentWidget(w->SheetData);
    // Records were added and the page changed, yet nothing has triggered a refresh so far.
    QVERIFY(!w->tDelete->isEnabled());
    clickRow(w, 1); // a click in the list recomputes
    QVERIFY(w->tDelete->isEnabled());
    QVERIFY(w->mDelete->isEnabled());
    // Moving with the keyboard and switching pages recompute nothing.
    QTest::keyClick(w->ListView, Qt::Key_Down);
    // The selection did move, so the unchanged buttons below are not the result of a lost key
    // press.
    QCOMPARE(w->selectedRow(), 2);
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    // Still on although the info page is showing, because the states date from the click.
    QVERIFY(w->tDelete->isEnabled());
    // Opening the Edit menu does.
    emit w->mEdit->aboutToShow();
    // Opening the menu refreshed the states. The info page is showing, so the record commands go
    // off in the menu, the toolbar and the popup menu together.
    QVERIFY(!w->mDelete->isEnabled());
    QVERIFY(!w->tDelete->isEnabled());
    QVERIFY(!w->mpUp->isEnabled());
}

// Pairs of clicks that select, change or clear the selection.
void TestMainWindow::listClickLeavesTheStatesOfItsSelection_data() {
    QTest::addColumn<int>("first");  // the row clicked first; -1 the empty part below the rows
    QTest::addColumn<int>("second"); // the row clicked then
    QTest::newRow("a record") << -1 << 1;
    QTest::newRow("the empty part after a record") << 1 << -1;
    QTest::newRow("another record") << 0 << 2;
    QTest::newRow("the empty part twice") << -1 << -1;
}

// The commands must match the selection as it is after the click. If they were computed too early,
// they would show the state of the click before, which the first click makes different in most
// rows.
void TestMainWindow::listClickLeavesTheStatesOfItsSelection() {
    QFETCH(int, first);
    QFETCH(int, second);
    w->mNewClick();
    addRecords(w, 3);
    w->PageControl->setCurrentWidget(w->SheetData);
    const auto click = [this](int row) {
        const QRect last = w->ListView->visualRect(w->View->index(2, 1));
        // For the empty part, the point lies three row heights below the centre of the last row,
        // which is two and a half heights past its lower edge.
        const QPoint at = row >= 0 ? w->ListView->visualRect(w->View->index(row, 1)).center()
                                   : last.center() + QPoint(0, 3 * last.height());
        // A point outside the viewport could not hit the list, and the test would then check
        // nothing.
        QVERIFY(w->ListView->viewport()->rect().contains(at));
        QTest::mouseClick(w->ListView->viewport(), Qt::LeftButton, {}, at);
    };
    click(first);
    click(second);
    // selectedRow() gives -1 when nothing is selected, the same value the table uses for the empty
    // part.
    QCOMPARE(w->selectedRow(), second);
    const bool records = second >= 0;
    for (QAction *a :
         {w->mChange, w->mpChange, w->mDelete, w->mpDelete, w->mUp, w->mpUp, w->mDown, w->mpDown})
        QCOMPARE(a->isEnabled(), records);
    for (QToolButton *b : {w->tChange, static_cast<QToolButton *>(w->tDelete), w->tUp, w->tDown})
        QCOMPARE(b->isEnabled(), records);
    // Изменить does what its state says.
    if (records) m_modals->answer(Modals::reject());
    // With no selection the button is disabled and the click does nothing, so no answer was queued
    // and no dialog may appear.
    QTest::mouseClick(w->tChange, Qt::LeftButton);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, records ? QStringList{QStringLiteral("ChangeDisk")} : QStringList());
}

// Three buttons with three mouse buttons each make nine rows. The mouse button is stored as an int
// and turned back in the test.
void TestMainWindow::releaseButtonsActOnAnyMouseButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mouse");
    const QString buttons[] = {QStringLiteral("tSave"), QStringLiteral("tClose"),
                               QStringLiteral("tDelete")};
    const QString names[] = {QStringLiteral("left"), QStringLiteral("right"),
                             QStringLiteral("middle")};
    const Qt::MouseButton mice[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    for (const QString &b : buttons)
        for (int m = 0; m < 3; ++m)
            QTest::newRow(qPrintable(b + u' ' + names[m])) << b << int(mice[m]);
}

// Save, Close and Delete on the toolbar act on the left, right or middle button, and only if it is
// released over them.
void TestMainWindow::releaseButtonsActOnAnyMouseButton() {
    QFETCH(QString, button);
    QFETCH(int, mouse);
    w->mNewClick();
    addRecords(w, 2);
    w->pAuthor->setText(QStringLiteral("Я")); // a change: Save is enabled
    w->PageControl->setCurrentWidget(w->SheetData);
    // Selects a record and refreshes the states, which turns Delete on.
    clickRow(w, 0);
    // Searching by the derived class finds nothing if the button is of the ordinary kind.
    auto *b = w->ToolBar->findChild<ReleaseButton *>(button);
    QVERIFY(b && b->isEnabled());
    if (button == u"tSave") {
        m_modals->answer(Modals::reject()); // Save asks for a name: the command ran
    } else if (button == u"tDelete") {
        m_modals->answer(Modals::click(QStringLiteral("BitBtn1"))); // yes, delete
    } else {
        // The author was changed above, so Close asks first. Answering no lets it go on without a
        // file dialog.
        m_modals->answer(Modals::click(QStringLiteral("BitBtn2"))); // no, do not save
    }
    QTest::mouseClick(b, Qt::MouseButton(mouse), {}, b->rect().center());
    QTRY_VERIFY(m_modals->allAnswered());
    if (button == u"tSave") {
        QCOMPARE(m_modals->seen, QStringList{QStringLiteral("SaveDialog")});
        QVERIFY(w->Opened);
    } else if (button == u"tDelete") {
        QCOMPARE(m_modals->seen, QStringList{QStringLiteral("AskForm")});
        // One of the two records is left.
        QCOMPARE(w->RecordCount(), 1);
        QCOMPARE(w->StatusLine->text(), QStringLiteral("Запись удалена"));
    } else {
        QCOMPARE(m_modals->seen, QStringList{QStringLiteral("AskForm")});
        QVERIFY(!w->Opened);
        QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция закрыта"));
    }
    // Released outside the button: nothing runs.
    const int records = w->RecordCount();
    QTest::mousePress(b, Qt::MouseButton(mouse), {}, b->rect().center());
    // Five pixels beyond the corner in both directions is outside the button, so the press is
    // dropped.
    QTest::mouseRelease(b, Qt::MouseButton(mouse), {}, b->rect().bottomRight() + QPoint(5, 5));
    QCOMPARE(w->RecordCount(), records);
}

// The other toolbar buttons must ignore the right and middle button. New, Open, Save as, Add and
// Find would each show a dialog or change the status text if they ran.
void TestMainWindow::clickButtonsIgnoreRightButton() {
    w->mNewClick();
    for (QToolButton *b : {w->tNew, w->tLoad, w->tSaveAs, w->tAdd, w->tFind}) {
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::RightButton, {}, b->rect().center());
        QTest::mouseClick(b, Qt::MiddleButton, {}, b->rect().center());
    }
    // A dialog opened from the event loop would need a moment to appear; without the wait the
    // check could pass too early.
    QTest::qWait(50);
    QVERIFY(m_modals->seen.isEmpty());
    QVERIFY(!w->FindDialog->isVisible());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция создана"));
}

// Keys of commands that are off must do nothing before a collection is open: no dialog, no search
// window, no record and no status text.
void TestMainWindow::shortcutsDoNothingAtStart() {
    for (QKeySequence key : {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_F),
                             QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_E),
                             QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_F3)})
        QTest::keySequence(w, key);
    QTest::qWait(50);
    QVERIFY(m_modals->seen.isEmpty());
    QVERIFY(!w->FindDialog->isVisible());
    QCOMPARE(w->RecordCount(), 0);
    QCOMPARE(w->StatusLine->text(), QString());
}

// Each way to change a collection, by the name the test uses to choose its steps.
void TestMainWindow::saveFollowsEveryChange_data() {
    QTest::addColumn<QString>("command");
    for (const char *command : {"add", "change", "delete", "move up", "move down", "column caption",
                                "name", "author", "history cleanup"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

// Runs one command as a user would, then checks that Save turns on, that it writes without asking,
// and that it turns off again.
void TestMainWindow::saveFollowsEveryChange() {
    QFETCH(QString, command);
    using talmera::test::typeText;
    QTemporaryDir dir;
    // A real file is opened so that the later save has a name and needs no dialog.
    const QString file = dir.filePath(QStringLiteral("disks.tlm"));
    // Saved today with no change, the collection gives these very bytes again.
    const QByteArray before = talmera::test::savedToday(talmera::test::fixture("three.tlm"));
    talmera::test::writeFile(file, before);
    w->OpenFile(file);
    w->PageControl->setCurrentWidget(w->SheetData);
    activate(w);
    w->ListView->setFocus();
    // Row 1 has a row above it, which the move up needs. The click also refreshes the command
    // states.
    clickRow(w, 1);
    QVERIFY(!w->mSave->isEnabled() && !w->tSave->isEnabled());

    // Adds text at the end of a field. The End key clears any selection, so the old text is not
    // overwritten.
    const auto typeIn = [](QWidget *field, const QString &text) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_End);
        typeText(field, text);
    };
    if (command == u"add") {
        m_modals->answer([](QWidget *) {
            typeText(ChangeDisk->eName->lineEdit(), QStringLiteral("Новый"));
            QTest::keyClick(ChangeDisk->eName->lineEdit(), Qt::Key_Return);
        });
        // The key goes to the list, which has the focus, so this also shows that the list lets the
        // shortcut through.
        QTest::keyClick(w->ListView, Qt::Key_Insert);
    } else if (command == u"change") {
        // typeIn is captured by reference. It is still in scope when the editor opens, as the key
        // press below waits for the editor.
        m_modals->answer([&](QWidget *) {
            typeIn(ChangeDisk->eName->lineEdit(), QStringLiteral("!"));
            QTest::keyClick(ChangeDisk->eName->lineEdit(), Qt::Key_Return);
        });
        QTest::keyClick(w->ListView, Qt::Key_Return);
    } else if (command == u"delete") {
        // Return in the question counts as yes: the record is deleted and the collection changed.
        m_modals->answer(Modals::key(Qt::Key_Return));
        QTest::keyClick(w->ListView, Qt::Key_Delete);
    } else if (command == u"move up") {
        // The two moves go through different keys: Alt+Up here, and the menu's Ctrl+D for the move
        // down.
        QTest::keyClick(w->ListView, Qt::Key_Up, Qt::AltModifier);
    } else if (command == u"move down") {
        QTest::keyClick(w->ListView, Qt::Key_D, Qt::ControlModifier);
    } else if (command == u"column caption") {
        m_modals->answer([](QWidget *) {
            ColumnNameForm->ColumnName->selectAll();
            typeText(ColumnNameForm->ColumnName, QStringLiteral("Группа"));
            QTest::keyClick(ColumnNameForm->ColumnName, Qt::Key_Return);
        });
        QHeaderView *h = w->ListView->horizontalHeader();
        // Clicks the header ten pixels inside column 2. Nearer to the edge the press would begin
        // to resize the column instead.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
    } else if (command == u"name" || command == u"author") {
        w->PageControl->setCurrentWidget(w->SheetPropeties);
        typeIn(command == u"name" ? w->pName : w->pAuthor, QStringLiteral("!"));
    } else if (command == u"history cleanup") {
        // Removes the second entry of the list and confirms. The deletion counts as a change once
        // the dialog is accepted.
        m_modals->answer([](QWidget *) {
            QListWidget *list = ClearForm->ListBox;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(1)).center());
            QTest::mouseClick(ClearForm->BtnDelete, Qt::LeftButton);
            QTest::mouseClick(ClearForm->BtnOk, Qt::LeftButton);
        });
        w->mClear->trigger();
    }
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
    QVERIFY(w->tSave->isEnabled());

    activate(w);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    // No answer was queued, so the save had to use the opened file's own name.
    QVERIFY(w->Saved());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция сохранена"));
    // The starting bytes already had the date of today, so a difference can come from the command
    // alone.
    QVERIFY(talmera::test::readFile(file) != before);
    QVERIFY(!w->mSave->isEnabled() && !w->tSave->isEnabled());
}

// A shortcut must look at the state at the moment of the key press, even when the toolbar still
// shows an older one.
void TestMainWindow::shortcutsActOnFreshState() {
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_N));
    QVERIFY(w->Opened);
    addRecords(w, 2);
    w->PageControl->setCurrentWidget(w->SheetData);
    clickRow(w, 0);
    // On at this point, and a change of page alone does not turn it off.
    QVERIFY(w->tDelete->isEnabled());
    // On the info page Del finds the Delete item disabled once the states are fresh.
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    QTest::keySequence(w, QKeySequence(Qt::Key_Delete));
    QTest::qWait(50);
    QVERIFY(m_modals->seen.isEmpty());
    // The key press refreshed the states before deciding, and so the button is off now.
    QVERIFY(!w->tDelete->isEnabled());
    // Back on the list with the record still selected, Del asks.
    w->PageControl->setCurrentWidget(w->SheetData);
    w->ListView->setFocus();
    // Answering no leaves both records, so the count below shows that Del asked and did nothing
    // more.
    m_modals->answer(Modals::click(QStringLiteral("BitBtn2")));
    QTest::keySequence(w, QKeySequence(Qt::Key_Delete));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("AskForm")});
    QCOMPARE(w->RecordCount(), 2);
    // After Close, Ins finds Add disabled again.
    w->mCloseClick();
    QTest::keySequence(w, QKeySequence(Qt::Key_Insert));
    QTest::qWait(50);
    // The one entry is from the question above; Ins added none.
    QCOMPARE(m_modals->seen.size(), 1);
}

// Closing a changed window writes the settings before it asks, so they are kept whatever the
// answer is.
void TestMainWindow::closingWritesSettingsBeforeTheQuestion() {
    w->mNewClick();
    w->pName->setText(QStringLiteral("Мои диски"));
    QVERIFY(!w->Saved());
    bool settingsFirst = false;
    QString question;
    const QString ini = m_forms->iniPath();
    m_modals->answer([&](QWidget *dialog) {
        // Checked while the question is on screen, which is the one moment that shows the order of
        // the two steps.
        settingsFirst = QFile::exists(ini);
        question = AskForm->Ask->text();
        // The answer still has to press a button, otherwise close() would wait for ever.
        Modals::click(QStringLiteral("BitBtn2"))(dialog);
    });
    w->close();
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(settingsFirst);
    QCOMPARE(question, QStringLiteral("Коллекция \"Мои диски\" не сохранена. Сохранить?"));
    QVERIFY(!w->isVisible());
    QVERIFY(!w->Opened);
}

// An error thrown in a command must end up in one message box. The second half checks guarded()
// directly, with an error and with a stop.
void TestMainWindow::errorsAreShownByTheGuard() {
    // Help without its document: the error reaches the display, nothing else changes.
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box exists just while it is shown, so its texts are copied out and compared after it has
    // closed.
    m_modals->answer([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        QCOMPARE(box->buttons().size(), 1);
        // Pressing OK ends the box and lets trigger() return.
        box->button(QMessageBox::Ok)->click();
    });
    w->Help->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("ErrorDisplay")});
    QCOMPARE(caption, QStringLiteral("Тальмера"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(text.endsWith(u'.'));
    // The message names the document that could not be opened.
    QVERIFY(text.contains(QStringLiteral("help.doc")));
    QCOMPARE(w->StatusLine->text(), QString());

    // A guarded handler ends at the error; a stop ends it silently.
    bool after = false;
    // Forgets the box of the first half, so the count at the end covers the two direct calls
    // alone.
    m_modals->reset();
    m_modals->answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
    // guarded() returns false when its body ended with an exception. The line after the throw must
    // not run, which after shows.
    QVERIFY(!talmera::guarded([&] {
        throw talmera::Error(QStringLiteral("Нет места на диске."));
        after = true;
    }));
    QVERIFY(!after);
    QVERIFY(m_modals->allAnswered());
    QVERIFY(!talmera::guarded([] { throw talmera::Stop(); }));
    // One box for the error and none for the stop, although guarded() returned false both times.
    QCOMPARE(m_modals->seen.size(), 1);
}

// What a screen reader speaks of the info page's figures and the cleanup
// dialog's list: each says what it is.
void TestMainWindow::screenReaderNames() {
    // A new collection and three records give figures that are known in advance.
    w->mNewClick();
    addRecords(w, 3);
    // A fixed date replaces the one of today that New put in.
    w->pDate->setText(QStringLiteral("01.02.2020"));
    // Leaving the info page and returning to it makes the window count the records again.
    w->PageControl->setCurrentWidget(w->SheetData);
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    // Asks Qt's accessibility layer for the name a widget is announced by. A widget without an
    // interface gives an empty string and fails the comparison.
    const auto spoken = [](QWidget *widget) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
        return a ? a->text(QAccessible::Name) : QString();
    };
    QCOMPARE(spoken(w->sNumber), QStringLiteral("№ — кол-во записей: 3"));
    QCOMPARE(spoken(w->sName), QStringLiteral("Название — кол-во записей: 3"));
    // The added records have no genre, so the figure is 0 and is still spoken.
    QCOMPARE(spoken(w->sType), QStringLiteral("Жанр — кол-во записей: 0"));
    QCOMPARE(spoken(w->pDate), QStringLiteral("Дата создания: 01.02.2020"));
    // A new collection has no modification date. The name is then the caption alone, without a
    // colon.
    QCOMPARE(spoken(w->pLast), QStringLiteral("Дата изменения"));
    QString labelled;
    m_modals->answer([&](QWidget *) {
        // Read while the dialog is open, since the list's name is wanted as a user meets it.
        labelled = spoken(ClearForm->ListBox);
        // The caption says which control it labels.
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(ClearForm->Label1);
        // The suffix is added only if the label's relation leads to this very list, so the final
        // comparison checks both the name and the link.
        for (const auto &[other, relation] : label->relations(QAccessible::Labelled))
            if (other->object() == ClearForm->ListBox) labelled += QStringLiteral(" (by Label1)");
        // Escape leaves the dialog without clearing anything.
        QTest::keyClick(ClearForm, Qt::Key_Escape);
    });
    w->mClear->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(labelled, QStringLiteral("Выберите запись: (by Label1)"));
}

// For each command line, the words that are files to open and the words that are left for Qt.
void TestMainWindow::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("forQt");
    // Splits a text at its spaces. Empty parts are skipped, so "" gives an empty list and not a
    // list with one empty word.
    const auto list = [](const char *words) {
        return QString::fromUtf8(words).split(u' ', Qt::SkipEmptyParts);
    };
    // In the directory: a.tlm, -reverse, -style.
    QTest::newRow("a file") << list("a.tlm") << list("a.tlm") << list("");
    QTest::newRow("after --") << list("-- a.tlm") << list("a.tlm") << list("");
    // After "--" each word is a file, even "-x", which does not exist in the directory.
    QTest::newRow("-- then an option") << list("-- -reverse -x") << list("-reverse -x") << list("");
    // Without "--" a word starting with a dash is still a file if one of that name exists.
    QTest::newRow("files named as options") << list("-reverse") << list("-reverse") << list("");
    QTest::newRow("-style is a file") << list("-style a.tlm") << list("-style a.tlm") << list("");
    // "-platform" takes the next word as its value, and an unknown option is passed on to Qt as
    // well.
    QTest::newRow("Qt's options") << list("-platform offscreen -nosuch a.tlm") << list("a.tlm")
                                  << list("-platform offscreen -nosuch");
    // Here a.tlm exists, but it follows an option that takes a value, so it goes to Qt and no file
    // is opened.
    QTest::newRow("an option's value")
        << list("--qwindowtitle a.tlm") << list("") << list("--qwindowtitle a.tlm");
    // A word without a dash is a file whether it exists or not.
    QTest::newRow("a missing file") << list("b.tlm") << list("b.tlm") << list("");
}

// Splits the arguments inside a prepared directory, because whether a word is a file depends on
// what exists there.
void TestMainWindow::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(QStringList, forQt);
    QTemporaryDir dir;
    for (const char *name : {"a.tlm", "-reverse", "-style"})
        talmera::test::writeFile(dir.filePath(QLatin1String(name)), "x");
    // The names are relative, so the process has to stand in the directory during the call. It
    // goes back before the comparisons: a failed one returns at once and would leave the process
    // in a directory about to be removed.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const talmera::CommandLine line = talmera::splitCommandLine(arguments);
    QDir::setCurrent(before);
    QCOMPARE(line.files, files);
    QStringList qt;
    // forQt holds positions in the argument list, not the words, so they are looked up before
    // comparing.
    for (const int i : line.forQt)
        qt << arguments.at(i);
    QCOMPARE(qt, forQt);
}

// As the test class is defined in this .cpp file, the moc output for it is included right after.
TALMERA_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
