/*
 * Builds the menus, tool bar, popup menu, pages and dialogs of the window and ties their signals
 * to methods of TDataBase. A command offered in several places has a separate action or button in
 * each, and these mostly call one handler through a member function pointer. createWorkArea makes
 * the central widget, its layout and the popup menu; ensureWorkArea later puts the tabs and the
 * list into that layout, so it must come second. It runs createInfoPage halfway, when the tabs
 * exist and before the name fields are used. Handlers run through connectGuarded or guarded, apart
 * from some short lambdas.
 */
#include "Main.h"

#include "MainCommon.h"
#include "core/RecordModel.h"
#include "platform/Cp1251Validator.h"
#include "platform/FreshShortcut.h"
#include "platform/GenreChart.h"
#include "platform/Guard.h"
#include "platform/Icons.h"
#include "platform/ReleaseButton.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using talmera::connectGuarded;
using namespace talmera::window;

// ---------------------------------------------------------------------------
// Construction of the controls

void TDataBase::createMenus() {
    // Items stand in the order they are created, except in File, whose end is rearranged by the
    // last loop. The enabled flag given to item is only the state at start; UpdateControl runs
    // again whenever File or Edit is about to open.
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    const auto refresh = [this] { UpdateControl(); };
    // Makes one command. The action is a child of its menu and is deleted with it. A null iconName
    // leaves it without a picture. A null handler leaves triggered unconnected, so the caller has
    // to connect it, as is done for mToolBar.
    const auto item = [this](QMenu *menu, const char *name, const QString &caption,
                             const char *iconName, bool enabled, void (TDataBase::*handler)()) {
        auto *action = new QAction(caption, menu);
        action->setObjectName(QLatin1String(name));
        if (iconName) action->setIcon(talmera::icon(QLatin1String(iconName)));
        action->setEnabled(enabled);
        // Connected before the menu's own connection, so that the menu bar
        // announces the command (below) only once it has run.
        if (handler)
            connectGuarded(action, &QAction::triggered, this,
                           [this, handler] { (this->*handler)(); });
        menu->addAction(action);
        return action;
    };
    const auto separator = [](QMenu *menu, const char *name, bool enabled = true) {
        QAction *action = menu->addSeparator();
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        return action;
    };
    // A menu and its entry in the bar are two objects, and both get a name: mFile for the menu,
    // mFileItem for the action that stands for it in the bar.
    const auto menu = [this, bar](const char *name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Item"));
        m->setToolTipsVisible(false);
        return m;
    };
    // A command of the menu bar, chosen there or by its key, leaves the keyboard
    // in the work area: not on the bar, on nothing or on a hidden field.
    connect(bar, &QMenuBar::triggered, this, [this] {
        // focusWidget gives the focus child of this window, even while another window is active. A
        // field on the tab not in front counts as not visible, so choosing a command after
        // switching tabs does not leave the keys going to a field the user cannot see. The null
        // test must stay first, as the other two use the pointer.
        const QWidget *focus = focusWidget();
        if (!focus || !focus->isVisible() || !PageControl->isAncestorOf(focus)) focusWorkArea();
    });

    mFile = menu("mFile", QStringLiteral("&Файл"));
    mNew = item(mFile, "mNew", QStringLiteral("&Новый"), "new", true, &TDataBase::mNewClick);
    mOpen = item(mFile, "mOpen", QStringLiteral("&Открыть"), "open", true, &TDataBase::mOpenClick);
    mSave =
        item(mFile, "mSave", QStringLiteral("&Сохранить"), "save", false, &TDataBase::mSaveClick);
    mSaveAs = item(mFile, "mSaveAs", QStringLiteral("Сохранить к&ак..."), "saveas", false,
                   &TDataBase::mSaveAsClick);
    mClose =
        item(mFile, "mClose", QStringLiteral("&Закрыть"), "close", false, &TDataBase::mCloseClick);
    mSeparator1 = separator(mFile, "mSeparator1");
    mExit = item(mFile, "mExit", QStringLiteral("В&ыход"), "exit", true, &TDataBase::mExitClick);
    // These keys go through bindFreshShortcut together with refresh, not through setShortcut. A
    // plain Qt shortcut does nothing while its action is disabled, and that state may be out of
    // date between two runs of UpdateControl.
    talmera::bindFreshShortcut(this, mNew, QKeySequence(Qt::CTRL | Qt::Key_N), refresh);
    talmera::bindFreshShortcut(this, mOpen, QKeySequence(Qt::CTRL | Qt::Key_O), refresh);
    talmera::bindFreshShortcut(this, mSave, QKeySequence(Qt::CTRL | Qt::Key_S), refresh);
    talmera::bindFreshShortcut(this, mExit, QKeySequence(Qt::Key_F10), refresh);
    // aboutToShow comes before the menu is drawn, so the user sees the states that UpdateControl
    // has just set.
    connectGuarded(mFile, &QMenu::aboutToShow, this, refresh);

    mEdit = menu("mEdit", QStringLiteral("&Правка"));
    // The record commands use the same mp handlers as the popup menu, so a change in one of those
    // methods reaches both menus and, for change, add, up and down, the tool bar as well.
    mChange = item(mEdit, "mChange", QStringLiteral("&Изменить запись"), "change", false,
                   &TDataBase::mpChangeClick);
    mSeparator2 = separator(mEdit, "mSeparator2", false);
    mAdd = item(mEdit, "mAdd", QStringLiteral("&Добавить запись"), "add", false,
                &TDataBase::mpAddClick);
    mDelete = item(mEdit, "mDelete", QStringLiteral("&Удалить запись"), "delete", false,
                   &TDataBase::mpDeleteClick);
    mSeparator3 = separator(mEdit, "mSeparator3", false);
    mUp = item(mEdit, "mUp", QStringLiteral("&Переместить вверх"), "up", false,
               &TDataBase::mpUpClick);
    mDown = item(mEdit, "mDown", QStringLiteral("П&ереместить вниз"), "down", false,
                 &TDataBase::mpDownClick);
    mSeparator4 = separator(mEdit, "mSeparator4");
    mClear = item(mEdit, "mClear", QStringLiteral("&Очистка списков"), "clear", true,
                  &TDataBase::mClearClick);
    talmera::bindFreshShortcut(this, mChange, QKeySequence(Qt::CTRL | Qt::Key_E), refresh);
    talmera::bindFreshShortcut(this, mAdd, QKeySequence(Qt::Key_Insert), refresh);
    talmera::bindFreshShortcut(this, mDelete, QKeySequence(Qt::Key_Delete), refresh);
    talmera::bindFreshShortcut(this, mUp, QKeySequence(Qt::CTRL | Qt::Key_U), refresh);
    talmera::bindFreshShortcut(this, mDown, QKeySequence(Qt::CTRL | Qt::Key_D), refresh);
    connectGuarded(mEdit, &QMenu::aboutToShow, this, refresh);
    // Hiding the menuAction takes the whole menu off the bar; hiding the QMenu would only close it
    // if it were open. Find is hidden the same way below.
    mEdit->menuAction()->setVisible(false);
    mSeparator9 = separator(mEdit, "mSeparator9");
    mUndo =
        item(mEdit, "mUndo", QStringLiteral("О&тменить"), nullptr, false, &TDataBase::mUndoClick);
    mRedo =
        item(mEdit, "mRedo", QStringLiteral("По&вторить"), nullptr, false, &TDataBase::mRedoClick);
    // An edit of the name or the author in progress is a step once a command starts.
    const auto endEdits = [this] {
        // The edit is ended before the refresh, so that UpdateControl already finds the step it
        // leaves. In the other order Undo could be judged without the text just typed.
        Document->endEdits();
        UpdateControl();
    };
    talmera::bindFreshShortcut(this, mUndo, QKeySequence(Qt::CTRL | Qt::Key_Z), endEdits);
    // Redo has two keys, and each needs a binding of its own. Undo and Redo are given endEdits in
    // place of refresh, because a name still being typed must be closed as a step before either of
    // them acts.
    talmera::bindFreshShortcut(this, mRedo, QKeySequence(Qt::CTRL | Qt::Key_Y), endEdits);
    talmera::bindFreshShortcut(this, mRedo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                               endEdits);
    // Redo answers both keys while it is enabled too; the menu shows the first.
    mRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connectGuarded(mEdit, &QMenu::aboutToShow, this, [this] { Document->endEdits(); });

    mFind = menu("mFind", QStringLiteral("&Поиск"));
    mFindEntry = item(mFind, "mFindEntry", QStringLiteral("&Найти..."), nullptr, false,
                      &TDataBase::tFindClick);
    mFindNext = item(mFind, "mFindNext", QStringLiteral("Найти &далее..."), nullptr, false,
                     &TDataBase::FindDialogFind);
    // The keys of this menu are plain Qt shortcuts with no refresh tied to them, so they answer
    // only while their action is enabled.
    mFindEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    mSeparator10 = separator(mFind, "mSeparator10");
    mFilter =
        item(mFind, "mFilter", QStringLiteral("&Фильтр"), nullptr, false, &TDataBase::mFilterClick);
    mFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    mLentOnly = item(mFind, "mLentOnly", QStringLiteral("Только &выданные"), nullptr, false,
                     &TDataBase::mLentOnlyClick);
    // Qt changes the mark of a checkable action before it emits triggered, so mLentOnlyClick
    // starts with the mark already in its new state. The same holds for mDuplicates.
    mLentOnly->setCheckable(true);
    mDuplicates = item(mFind, "mDuplicates", QStringLiteral("&Повторы"), nullptr, false,
                       &TDataBase::mDuplicatesClick);
    mDuplicates->setCheckable(true);
    mFind->menuAction()->setVisible(false);

    mView = menu("mView", QStringLiteral("&Вид"));
    mFont = item(mView, "mFont", QStringLiteral("&Шрифт"), "font", true, &TDataBase::mFontClick);
    mSeparator6 = separator(mView, "mSeparator6");
    mToolBar =
        item(mView, "mToolBar", QStringLiteral("&Панель инструментов"), nullptr, true, nullptr);
    mToolBar->setCheckable(true);
    mToolBar->setChecked(true);
    // The handler sets the check mark itself, so Qt's own toggle is undone first.
    connectGuarded(mToolBar, &QAction::triggered, this, [this] {
        // With the bar shown the mark is on; a click makes Qt turn it off, this line turns it on
        // again, and mToolBarClick then starts from the state before the click. Without this line
        // the mark would be one step ahead of the handler.
        mToolBar->setChecked(!mToolBar->isChecked());
        mToolBarClick();
    });
    separator(mView, "mSeparator11");
    mSort = mView->addMenu(QStringLiteral("&Сортировка"));
    mSort->setObjectName(QStringLiteral("mSort"));
    mSort->menuAction()->setObjectName(QStringLiteral("mSortItem"));
    // The captions are the columns' as they are now.
    connectGuarded(mSort, &QMenu::aboutToShow, this, [this] { fillSortMenu(); });
    // Filled once at the start as well, so that the submenu has its entries before it is first
    // opened.
    fillSortMenu();

    N1 = menu("N1", QStringLiteral("&Справка"));
    Help = item(N1, "Help", QStringLiteral("&Помощь"), nullptr, true, &TDataBase::HelpClick);
    mSep5 = separator(N1, "mSep5");
    About =
        item(N1, "About", QStringLiteral("&О программе"), nullptr, true, &TDataBase::AboutClick);
    // F1 opens the help, as everywhere on the desktop.
    Help->setShortcut(QKeySequence(Qt::Key_F1));

    // These entries belong to File but are made after the other menus. New entries are appended,
    // so for the moment they stand below Выход.
    mSeparator7 = separator(mFile, "mSeparator7");
    mRecent = mFile->addMenu(QStringLiteral("&Последние коллекции"));
    mRecent->setObjectName(QStringLiteral("mRecent"));
    mRecent->menuAction()->setObjectName(QStringLiteral("mRecentItem"));
    updateRecentMenu();
    // A further slot on the signal that already runs refresh. Qt calls slots in the order they
    // were connected, so the recent collections are dealt with after UpdateControl.
    connectGuarded(mFile, &QMenu::aboutToShow, this, [this] { refreshRecent(); });

    mSeparator8 = separator(mFile, "mSeparator8");
    mExport = item(mFile, "mExport", QStringLiteral("&Экспорт..."), nullptr, false,
                   &TDataBase::mExportClick);
    mImport = item(mFile, "mImport", QStringLiteral("&Импорт..."), nullptr, false,
                   &TDataBase::mImportClick);
    // П is the recent collections' letter.
    mPrint = item(mFile, "mPrint", QStringLiteral("Пе&чать..."), nullptr, false,
                  &TDataBase::mPrintClick);
    talmera::bindFreshShortcut(this, mPrint, QKeySequence(Qt::CTRL | Qt::Key_P), refresh);
    // Выход stays the last item, under its separator.
    for (QAction *a : {mSeparator1, mExit}) {
        // removeAction takes the action out of the menu without deleting it, so the pointer, the
        // connection and the shortcut stay valid. The separator goes first, which leaves the end
        // of the menu as mSeparator1, then mExit.
        mFile->removeAction(a);
        mFile->addAction(a);
    }
}

void TDataBase::createToolBar() {
    // The bar is fixed in place, and Qt's own ways to hide it are closed: its context menu is
    // prevented and its toggle action is hidden. That keeps the mark of mToolBar from falling out
    // of step with a bar hidden behind its back.
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setWindowTitle(QStringLiteral("Панель инструментов"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(32, 32));
    // The height follows from the parts: a button of 38 pixels, 1 pixel of padding above and below
    // and a border line of 1 pixel above and below make 42. Change the button size or the style
    // sheet below and this number has to follow.
    ToolBar->setFixedHeight(42);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->toggleViewAction()->setVisible(false);
    ToolBar->setStyleSheet(QStringLiteral(
        "QToolBar#ToolBar { border-top: 1px solid palette(mid); border-bottom: 1px solid "
        "palette(mid); spacing: 1px; padding: 1px 2px; }"));
    addToolBar(Qt::TopToolBarArea, ToolBar);

    // The look and behaviour common to both kinds of button; click and release below differ only
    // in the class they create and the signal they connect.
    const auto setup = [this](QToolButton *b, const char *name, const QString &hint,
                              const char *iconName, bool enabled) {
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // A button shows a picture only; a screen reader speaks its hint.
        b->setAccessibleName(hint);
        b->setIcon(talmera::icon(QLatin1String(iconName)));
        b->setIconSize(QSize(32, 32));
        b->setFixedSize(39, 38);
        b->setAutoRaise(true);
        b->setEnabled(enabled);
        // A click must not take the keyboard away from the list or the field being edited, so the
        // buttons never accept focus.
        b->setFocusPolicy(Qt::NoFocus);
        // PreventContextMenu also keeps the request from being passed on to the parent, which
        // NoContextMenu would do.
        b->setContextMenuPolicy(Qt::PreventContextMenu);
        ToolBar->addWidget(b);
    };
    const auto click = [this, setup](const char *name, const QString &hint, const char *iconName,
                                     bool enabled, void (TDataBase::*handler)()) {
        auto *b = new QToolButton(ToolBar);
        setup(b, name, hint, iconName, enabled);
        connectGuarded(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    const auto release = [this, setup](const char *name, const QString &hint, const char *iconName,
                                       void (TDataBase::*handler)()) {
        // Save, Close and Delete are made here. They answer mouseUp in place of clicked and have
        // handlers of their own, tSaveMouseUp, tCloseMouseUp and tDeleteMouseUp, so a change to
        // the menu handler alone may not reach the button. They start disabled without exception.
        auto *b = new ReleaseButton(ToolBar);
        setup(b, name, hint, iconName, false);
        connectGuarded(b, &ReleaseButton::mouseUp, this, [this, handler] { (this->*handler)(); });
        return b;
    };

    tNew = click("tNew", QStringLiteral("Создать новую коллекцию"), "new", true,
                 &TDataBase::mNewClick);
    tLoad = click("tLoad", QStringLiteral("Открыть существующую коллекцию"), "open", true,
                  &TDataBase::mOpenClick);
    tSave =
        release("tSave", QStringLiteral("Сохранить коллекцию"), "save", &TDataBase::tSaveMouseUp);
    tSaveAs = click("tSaveAs", QStringLiteral("Сохранить коллекцию как..."), "saveas", false,
                    &TDataBase::mSaveAsClick);
    tClose =
        release("tClose", QStringLiteral("Закрыть коллекцию"), "close", &TDataBase::tCloseMouseUp);
    // The separator is an action made by the bar and not a button, so it does not go through
    // setup. It stands between the commands for the collection and those for its records.
    ToolButton1 = ToolBar->addSeparator();
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    tChange = click("tChange", QStringLiteral("Изменить запись"), "change", false,
                    &TDataBase::mpChangeClick);
    tAdd = click("tAdd", QStringLiteral("Добавить запись (Ins)"), "add", false,
                 &TDataBase::mpAddClick);
    tDelete = release("tDelete", QStringLiteral("Удалить запись (Del)"), "delete",
                      &TDataBase::tDeleteMouseUp);
    tUp = click("tUp", QStringLiteral("Переместить запись вверх (Alt-Up)"), "up", false,
                &TDataBase::mpUpClick);
    tDown = click("tDown", QStringLiteral("Переместить запись вниз (Alt-Down)"), "down", false,
                  &TDataBase::mpDownClick);
    tFind = click("tFind", QStringLiteral("Поиск (Ctrl-F)"), "find", false, &TDataBase::tFindClick);
}

void TDataBase::createWorkArea() {
    // Builds only what the empty window needs: the background frame and the popup menu. The layout
    // made here is the one ensureWorkArea later adds the tabs to, so its type and its place on the
    // central widget are part of the agreement between the two.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("WorkArea"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    BkGround = new QFrame(central);
    BkGround->setObjectName(QStringLiteral("BkGround"));
    BkGround->setFrameStyle(QFrame::Box | QFrame::Plain);
    BkGround->setLineWidth(1);
    BkGround->setAutoFillBackground(true);
    QPalette workspace = BkGround->palette();
    // The frame fills itself with the Window colour, and a Plain frame draws its line with
    // WindowText, so these two roles are replaced by the darker ones of the same palette. This
    // keeps the area in tune with the desktop's colours, with no fixed values.
    workspace.setColor(QPalette::Window, workspace.color(QPalette::Dark));
    workspace.setColor(QPalette::WindowText, workspace.color(QPalette::Shadow));
    BkGround->setPalette(workspace);
    layout->addWidget(BkGround);

    setCentralWidget(central);

    // The popup has actions of its own, not those of the Edit menu, so their enabled state has to
    // be kept separately. They start disabled; the list runs UpdateControl just before it opens
    // the popup.
    PopupListView = new QMenu(this);
    PopupListView->setObjectName(QStringLiteral("PopupListView"));
    const auto popupItem = [this](const char *name, const QString &caption, const char *iconName,
                                  void (TDataBase::*handler)()) {
        QAction *a = PopupListView->addAction(talmera::icon(QLatin1String(iconName)), caption);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(false);
        connectGuarded(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    const auto popupSeparator = [this](const char *name) {
        QAction *a = PopupListView->addSeparator();
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mpChange = popupItem("mpChange", QStringLiteral("&Изменить запись"), "change",
                         &TDataBase::mpChangeClick);
    mpSep1 = popupSeparator("mpSep1");
    mpAdd = popupItem("mpAdd", QStringLiteral("&Добавить запись"), "add", &TDataBase::mpAddClick);
    mpDelete = popupItem("mpDelete", QStringLiteral("&Удалить запись"), "delete",
                         &TDataBase::mpDeleteClick);
    mpSep2 = popupSeparator("mpSep2");
    mpUp = popupItem("mpUp", QStringLiteral("Переместить вверх"), "up", &TDataBase::mpUpClick);
    mpDown =
        popupItem("mpDown", QStringLiteral("Переместить вниз"), "down", &TDataBase::mpDownClick);
}

void TDataBase::ensureWorkArea() {
    // The pages and the list are built when first needed: the empty window
    // shows none of them, and building them is a good part of start-up.
    if (m_workArea) return;
    // Set before anything is built, so that a call that comes back here during the building
    // returns at once and does not make a second set of controls.
    m_workArea = true;
    PageControl = new QTabWidget(centralWidget());
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(false);
    PageControl->setIconSize(QSize(16, 16));
    // The pages are created without a parent because addTab takes them over; from then on the tab
    // widget owns them.
    SheetPropeties = new QWidget;
    SheetPropeties->setObjectName(QStringLiteral("SheetPropeties"));
    SheetData = new QWidget;
    SheetData->setObjectName(QStringLiteral("SheetData"));
    PageControl->addTab(SheetPropeties, talmera::icon(QStringLiteral("info")),
                        QStringLiteral("Инфо"));
    PageControl->addTab(SheetData, talmera::icon(QStringLiteral("data")), QStringLiteral("Данные"));
    PageControl->setCurrentIndex(0);
    PageControl->hide();
    // The cast holds because createWorkArea gave the central widget a QVBoxLayout. The tabs share
    // that layout with BkGround and are still hidden, so nothing changes on the screen yet.
    static_cast<QVBoxLayout *>(centralWidget()->layout())->addWidget(PageControl);

    // Must follow addTab and setCurrentIndex. It lays out SheetPropeties and connects to
    // currentChanged, and since that connection is made only now, adding the tabs does not run
    // SheetPropetiesEnter on unfinished fields.
    createInfoPage();

    ListView = new QTableView(SheetData);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setAccessibleName(QStringLiteral("Список записей"));
    // The model comes before the widths below: a header without a model has no sections, and
    // setting the width of a section that does not exist has no effect.
    ListView->setModel(View);
    ListView->setShowGrid(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view must not sort by itself. A click on a header goes to ListViewColumnClick instead,
    // which is also why the sections are made clickable below: without that, sectionClicked is not
    // emitted.
    ListView->setSortingEnabled(false);
    ListView->setWordWrap(false);
    ListView->setCornerButtonEnabled(false);
    // Tab moves to the next control and not from cell to cell, so the keyboard can leave the list.
    ListView->setTabKeyNavigation(false);
    ListView->setAlternatingRowColors(false);
    ListView->verticalHeader()->hide();
    ListView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = ListView->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A file's widths are shown and saved as they are, the narrowest too
    // (the style's least width would widen them).
    header->setMinimumSectionSize(0);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The widths are set before sectionResized is connected, so that reading them from Document
    // does not write them straight back through setWidth.
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        ListView->setColumnWidth(c, Document->width(c));
    // A width the user drags is the collection's, though no change to undo.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { Document->setWidth(column, width); });
    auto *dataLayout = new QVBoxLayout(SheetData);
    dataLayout->setContentsMargins(2, 2, 2, 2);
    // Created after the list but added to the layout first, so it appears above it. While hidden
    // it takes no room in the layout.
    FilterEdit = new QLineEdit(SheetData);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterEdit->setAccessibleName(QStringLiteral("Фильтр"));
    FilterEdit->setPlaceholderText(QStringLiteral("Фильтр"));
    FilterEdit->setClearButtonEnabled(true);
    FilterEdit->hide();
    // textChanged covers typing, the clear button and text set by the program, so FilterEditChange
    // follows the field however its text changes.
    connect(FilterEdit, &QLineEdit::textChanged, this,
            [this] { talmera::guarded([this] { FilterEditChange(); }); });
    FilterEdit->installEventFilter(this);
    dataLayout->addWidget(FilterEdit);
    dataLayout->addWidget(ListView);

    // Only with this policy does the list emit customContextMenuRequested. If UpdateControl fails
    // there, guarded returns false and no popup opens, so a menu with doubtful states is not
    // offered.
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!talmera::guarded([this] { UpdateControl(); })) return;
        // For a scroll area such as the table, Qt gives the position in the coordinates of the
        // viewport. Mapping it from ListView would shift the popup by the height of the header.
        PopupListView->popup(ListView->viewport()->mapToGlobal(pos));
    });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { talmera::guarded([&] { ListViewColumnClick(column); }); });
    // Both objects need the filter: keys reach the table itself, while mouse and drop events over
    // the rows go to its viewport.
    ListView->installEventFilter(this);
    ListView->viewport()->installEventFilter(this);
    PageControl->installEventFilter(this);
    // A collection dropped on the window opens; the name fields would take it as text.
    pName->installEventFilter(this);
    pAuthor->installEventFilter(this);
    // The list may be built long after the window appeared, and then its font has to be applied
    // here.
    if (m_shown) applyListFont();
    showGeneral();
}

void TDataBase::createInfoPage() {
    // Builds the first tab: the editable name and author, the two dates, the statistics, the
    // borrowers and the genre chart. It sets pName and pAuthor, which ensureWorkArea uses right
    // after this call.
    auto *outer = new QVBoxLayout(SheetPropeties);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QFrame(SheetPropeties);
    panel->setObjectName(QStringLiteral("InfoPanel"));
    panel->setAutoFillBackground(true);
    QPalette teal = panel->palette();
    teal.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
    teal.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(teal);
    outer->addWidget(panel);

    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(16, 8, 16, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(3);
    // Starts from the window's font, so the headings keep its family and change only size and
    // weight.
    QFont headingFont = font();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    // The next free grid row, shared by the lambdas below. heading, field and line move it on;
    // cell does not, so that two cells can share a row. The first heading takes row 0, the fields
    // 1 to 4, the spacer 5 and the second heading 6. The column titles are in row 7, the six
    // statistics with their lines in 8 to 19, and the chart ends up in row 23.
    int row = 0;
    const auto heading = [&](const QString &text) {
        auto *l = new QLabel(text, panel);
        l->setFont(headingFont);
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, row++, 0, 1, 2);
    };
    // The label is placed in the current row and only the second addWidget moves the counter, so
    // the pair stays side by side. The caption also becomes the accessible name of the field.
    const auto field = [&](const QString &caption, QWidget *w) {
        auto *l = new QLabel(caption, panel);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setBuddy(w);
        w->setAccessibleName(caption);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row++, 1);
    };
    const auto edit = [&](const char *name) {
        auto *e = new QLineEdit(panel);
        e->setObjectName(QLatin1String(name));
        // QLineEdit cuts longer text, including text set by the program, to this length. The
        // validator is a child of the field and is deleted with it.
        e->setMaxLength(99);
        e->setValidator(new Cp1251Validator(e));
        return e;
    };
    const auto date = [&](const char *name) {
        auto *l = new QLabel(panel);
        l->setObjectName(QLatin1String(name));
        l->setMinimumHeight(22);
        l->setEnabled(false); // shown, never edited
        // The colours are written out because a disabled label would otherwise be drawn in the
        // palette's colours for disabled text, which are not chosen for this background.
        l->setStyleSheet(QStringLiteral("QLabel { color: white; border: 1px solid #66b3b3; "
                                        "border-radius: 2px; padding: 1px 4px; "
                                        "background: #006a6a; }"));
        return l;
    };

    heading(QStringLiteral("Общие сведения"));
    pName = edit("pName");
    pAuthor = edit("pAuthor");
    pDate = date("pDate");
    pLast = date("pLast");
    field(QStringLiteral("Название коллекции"), pName);
    field(QStringLiteral("Автор коллекции"), pAuthor);
    field(QStringLiteral("Дата создания"), pDate);
    field(QStringLiteral("Дата изменения"), pLast);
    grid->addItem(new QSpacerItem(0, 8), row++, 0);
    heading(QStringLiteral("Статистика"));

    const auto line = [&] {
        auto *l = new QFrame(panel);
        l->setFrameStyle(QFrame::HLine | QFrame::Plain);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0x7f, 0xc0, 0xc0));
        l->setPalette(p);
        grid->addWidget(l, row++, 0, 1, 2);
    };
    // Leaves the row counter alone, so the caller must add to it once the row is full. A null name
    // is for the titles, which are not looked up later.
    const auto cell = [&](const char *name, const QString &text, int column) {
        auto *l = new QLabel(text, panel);
        if (name) l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, row, column);
        return l;
    };
    cell(nullptr, QStringLiteral("Столбцы"), 0);
    cell(nullptr, QStringLiteral("Кол-во записей"), 1);
    ++row;
    // One line of the statistics: f and s are the object names of the caption and the number, and
    // fl and sl point to the members that receive the two labels. Thus the loop can fill twelve
    // members without naming them.
    struct StatRow {
        const char *f, *s;
        const char16_t *caption;
        Part<QLabel> *fl, *sl;
    };
    const StatRow rows[] = {{"fNumber", "sNumber", u"№", &fNumber, &sNumber},
                            {"fName", "sName", u"Название", &fName, &sName},
                            {"fAuthor", "sAuthor", u"Автор", &fAuthor, &sAuthor},
                            {"fType", "sType", u"Жанр", &fType, &sType},
                            {"fWho", "sWho", u"Кто взял", &fWho, &sWho},
                            {"fComment", "sComment", u"Комментарий", &fComment, &sComment}};
    // Per entry a rule, then the caption on the left and its number on the right. The number
    // starts as 0 until a count is set.
    for (const StatRow &r : rows) {
        line();
        *r.fl = cell(r.f, str(r.caption), 0);
        *r.sl = cell(r.s, QStringLiteral("0"), 1);
        ++row;
    }
    line();
    // Who has how many discs, most first.
    pLentCaption = cell("pLentCaption", str(u"Кто взял"), 0);
    // Replaces the centring done by cell: the list beside it can run over several lines, and the
    // caption should stay level with the first one.
    pLentCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    pLent = new QLabel(panel);
    pLent->setObjectName(QStringLiteral("pLent"));
    pLent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Names of borrowers are text typed by the user. With automatic detection a name such as
    // <b>Ann</b> would be taken as markup; as plain text it is shown as it was typed.
    pLent->setTextFormat(Qt::PlainText);
    // Ten borrowers must not make the window taller than its settings say:
    // with little room the list is cut to its first lines.
    pLent->setMinimumHeight(pLent->fontMetrics().height());
    grid->addWidget(pLent, row++, 1);
    line();
    pGenres = new GenreChart(panel);
    grid->addWidget(pGenres, row, 0, 1, 2);
    // The chart's row is the only one with a stretch factor, so it takes the height left over, and
    // the second column takes the spare width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 160);

    // textChanged, unlike textEdited, is emitted for setText too, so pNameChange and pAuthorChange
    // also run when the program fills the fields.
    connectGuarded(pName.get(), &QLineEdit::textChanged, this, [this] { pNameChange(); });
    connectGuarded(pAuthor.get(), &QLineEdit::textChanged, this, [this] { pAuthorChange(); });

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // focusChanged reports moves in the whole application, and either pointer may be null,
        // which counts as outside the page. Going from pName to pAuthor is therefore no entry,
        // while coming from the list or back from another program is one.
        const auto inPage = [this](QWidget *w) { return w && SheetPropeties->isAncestorOf(w); };
        if (inPage(now) && !inPage(old)) talmera::guarded([this] { SheetPropetiesEnter(); });
    });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // Index 0 is the first tab added, SheetPropeties. Switching to it may also move the focus
        // into it, so SheetPropetiesEnter has to bear being called twice in a row.
        if (index == 0) talmera::guarded([this] { SheetPropetiesEnter(); });
    });
}

void TDataBase::createDialogs() {
    // A child of the window, which deletes it.
    FontDialog = new TFontDialog(this);
    FontDialog->setObjectName(QStringLiteral("FontDialog"));
}

TFindDialog *TDataBase::makeFindDialog() {
    // The dialog's find signal ends in the same method as the Find next command, so both ways of
    // searching behave alike. The window is the parent and deletes the dialog if nobody does so
    // earlier.
    auto *dialog = new TFindDialog(this);
    connectGuarded(dialog, &TFindDialog::find, this, [this] { FindDialogFind(); });
    return dialog;
}
