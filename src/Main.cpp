#include "Main.h"

#include "About.h"
#include "Ask.h"
#include "Change.h"
#include "Clear.h"
#include "Columnname.h"
#include "Printing.h"
#include "Undo.h"
#include "core/IniFile.h"
#include "core/QuitSignals.h"
#include "core/RecordModel.h"
#include "core/SafeWrite.h"
#include "core/SystemError.h"
#include "core/TalmeraError.h"
#include "core/ValueHistory.h"
#include "platform/AppDir.h"
#include "platform/BusyWork.h"
#include "platform/Cp1251Validator.h"
#include "platform/FileIcons.h"
#include "platform/FreshShortcut.h"
#include "platform/Guard.h"
#include "platform/Icons.h"
#include "platform/OpenDocument.h"
#include "platform/Question.h"
#include "platform/ReleaseButton.h"
#include "platform/ShortDate.h"
#include "platform/StatusLine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScreen>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

TDataBase *DataBase = nullptr;

using talmera::connectGuarded;

namespace {

const QString kSettingsName = QStringLiteral("talmera.ini");

struct ColumnDesign {
    const char16_t *caption;
    int width;
};
// The list's columns as designed, and as New sets them.
constexpr ColumnDesign kDesignColumns[RecordModel::ColumnCount] = {
    {u"№", 30},     {u"Название", 225}, {u"Автор", 100},
    {u"Жанр", 100}, {u"Кто взял", 100}, {u"Комментарий", 200}};
constexpr ColumnDesign kNewColumns[RecordModel::ColumnCount] = {
    {u"№", 30},     {u"Название", 200}, {u"Автор", 100},
    {u"Жанр", 100}, {u"Кто взял", 100}, {u"Комментарий", 200}};

QString str(const char16_t *s) {
    return QString::fromUtf16(s);
}

} // namespace

TDataBase::TDataBase(QWidget *parent)
    : QMainWindow(parent), NewFileName(QStringLiteral("Новая коллекция")),
      TitleBase(QStringLiteral("Тальмера ")) {
    setObjectName(QStringLiteral("DataBase"));
    setWindowTitle(QStringLiteral("Тальмера"));
    setWindowIcon(talmera::icon(QStringLiteral("app")));
    setFont(designFont(QStringLiteral("Comic Sans MS"), 11));
    // The toolbar's own menu would take the right button from tSave, tClose, tDelete.
    setContextMenuPolicy(Qt::NoContextMenu);

    createMenus();
    createToolBar();
    createWorkArea();
    createDialogs();
    StatusLine = new TStatusLine(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setFixedHeight(21);
    setStatusBar(StatusLine);
    resize(592, 463);

    FileName.clear();
    Opened = false;
    Saved = false;
    setWindowTitle(TitleBase);
    Undo = new talmera::TUndo(this);
    ReadWriteSettings(true);

    // A collection dropped on the window opens.
    setAcceptDrops(true);
}

TDataBase::~TDataBase() = default;

// ---------------------------------------------------------------------------
// Construction of the controls

void TDataBase::createMenus() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    const auto refresh = [this] { UpdateControl(); };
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
    talmera::bindFreshShortcut(this, mNew, QKeySequence(Qt::CTRL | Qt::Key_N), refresh);
    talmera::bindFreshShortcut(this, mOpen, QKeySequence(Qt::CTRL | Qt::Key_O), refresh);
    talmera::bindFreshShortcut(this, mSave, QKeySequence(Qt::CTRL | Qt::Key_S), refresh);
    talmera::bindFreshShortcut(this, mExit, QKeySequence(Qt::Key_F10), refresh);
    connectGuarded(mFile, &QMenu::aboutToShow, this, refresh);

    mEdit = menu("mEdit", QStringLiteral("&Правка"));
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
    mEdit->menuAction()->setVisible(false);
    mSeparator9 = separator(mEdit, "mSeparator9");
    mUndo =
        item(mEdit, "mUndo", QStringLiteral("О&тменить"), nullptr, false, &TDataBase::mUndoClick);
    mRedo =
        item(mEdit, "mRedo", QStringLiteral("По&вторить"), nullptr, false, &TDataBase::mRedoClick);
    // An edit of the name or the author in progress is a step once a command starts.
    const auto endEdits = [this] {
        Undo->endFieldEdits();
        UpdateControl();
    };
    talmera::bindFreshShortcut(this, mUndo, QKeySequence(Qt::CTRL | Qt::Key_Z), endEdits);
    talmera::bindFreshShortcut(this, mRedo, QKeySequence(Qt::CTRL | Qt::Key_Y), endEdits);
    talmera::bindFreshShortcut(this, mRedo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                               endEdits);
    // Redo answers both keys while it is enabled too; the menu shows the first.
    mRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connectGuarded(mEdit, &QMenu::aboutToShow, this, [this] { Undo->endFieldEdits(); });

    mFind = menu("mFind", QStringLiteral("&Поиск"));
    mFindEntry = item(mFind, "mFindEntry", QStringLiteral("&Найти..."), nullptr, false,
                      &TDataBase::tFindClick);
    mFindNext = item(mFind, "mFindNext", QStringLiteral("Найти &далее..."), nullptr, false,
                     &TDataBase::FindDialogFind);
    mFindEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mFindNext->setShortcut(QKeySequence(Qt::Key_F3));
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
        mToolBar->setChecked(!mToolBar->isChecked());
        mToolBarClick();
    });

    N1 = menu("N1", QStringLiteral("&Справка"));
    Help = item(N1, "Help", QStringLiteral("&Помощь"), nullptr, true, &TDataBase::HelpClick);
    mSep5 = separator(N1, "mSep5");
    About =
        item(N1, "About", QStringLiteral("&О программе"), nullptr, true, &TDataBase::AboutClick);
    // F1 opens the help, as everywhere on the desktop.
    Help->setShortcut(QKeySequence(Qt::Key_F1));

    mSeparator7 = separator(mFile, "mSeparator7");
    mRecent = mFile->addMenu(QStringLiteral("&Последние коллекции"));
    mRecent->setObjectName(QStringLiteral("mRecent"));
    mRecent->menuAction()->setObjectName(QStringLiteral("mRecentItem"));
    updateRecentMenu();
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
        mFile->removeAction(a);
        mFile->addAction(a);
    }
}

void TDataBase::createToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setWindowTitle(QStringLiteral("Панель инструментов"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->setFixedHeight(42);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->toggleViewAction()->setVisible(false);
    ToolBar->setStyleSheet(QStringLiteral(
        "QToolBar#ToolBar { border-top: 1px solid palette(mid); border-bottom: 1px solid "
        "palette(mid); spacing: 1px; padding: 1px 2px; }"));
    addToolBar(Qt::TopToolBarArea, ToolBar);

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
        b->setFocusPolicy(Qt::NoFocus);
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
    workspace.setColor(QPalette::Window, workspace.color(QPalette::Dark));
    workspace.setColor(QPalette::WindowText, workspace.color(QPalette::Shadow));
    BkGround->setPalette(workspace);
    layout->addWidget(BkGround);

    setCentralWidget(central);

    Records = new RecordModel(this);
    Records->setObjectName(QStringLiteral("Records"));
    for (ValueHistory *&history : Histories)
        history = new ValueHistory(this);
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        Records->setCaption(c, str(kDesignColumns[c].caption));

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
    m_workArea = true;
    PageControl = new QTabWidget(centralWidget());
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(false);
    PageControl->setIconSize(QSize(16, 16));
    SheetPropeties = new QWidget;
    SheetPropeties->setObjectName(QStringLiteral("SheetPropeties"));
    SheetData = new QWidget;
    SheetData->setObjectName(QStringLiteral("SheetData"));
    PageControl->addTab(SheetPropeties, talmera::icon(QStringLiteral("info")),
                        QStringLiteral("Инфо"));
    PageControl->addTab(SheetData, talmera::icon(QStringLiteral("data")), QStringLiteral("Данные"));
    PageControl->setCurrentIndex(0);
    PageControl->hide();
    static_cast<QVBoxLayout *>(centralWidget()->layout())->addWidget(PageControl);

    createInfoPage();
    Undo->attachFields(pName, pAuthor);

    ListView = new QTableView(SheetData);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setAccessibleName(QStringLiteral("Список записей"));
    ListView->setModel(Records);
    ListView->setShowGrid(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setSortingEnabled(false);
    ListView->setWordWrap(false);
    ListView->setCornerButtonEnabled(false);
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
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        ListView->setColumnWidth(c, kDesignColumns[c].width);
    auto *dataLayout = new QVBoxLayout(SheetData);
    dataLayout->setContentsMargins(2, 2, 2, 2);
    dataLayout->addWidget(ListView);

    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!talmera::guarded([this] { UpdateControl(); })) return;
        PopupListView->popup(ListView->viewport()->mapToGlobal(pos));
    });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { talmera::guarded([&] { ListViewColumnClick(column); }); });
    ListView->installEventFilter(this);
    ListView->viewport()->installEventFilter(this);
    PageControl->installEventFilter(this);
    // A collection dropped on the window opens; the name fields would take it as text.
    pName->installEventFilter(this);
    pAuthor->installEventFilter(this);
    if (m_shown) applyListFont();
}

void TDataBase::createInfoPage() {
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
    QFont headingFont = font();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    int row = 0;
    const auto heading = [&](const QString &text) {
        auto *l = new QLabel(text, panel);
        l->setFont(headingFont);
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, row++, 0, 1, 2);
    };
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
        e->setMaxLength(99);
        e->setValidator(new Cp1251Validator(e));
        return e;
    };
    const auto date = [&](const char *name) {
        auto *l = new QLabel(panel);
        l->setObjectName(QLatin1String(name));
        l->setMinimumHeight(22);
        l->setEnabled(false); // shown, never edited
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
    for (const StatRow &r : rows) {
        line();
        *r.fl = cell(r.f, str(r.caption), 0);
        *r.sl = cell(r.s, QStringLiteral("0"), 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 160);

    connectGuarded(pName.get(), &QLineEdit::textChanged, this, [this] { pNameChange(); });
    connectGuarded(pAuthor.get(), &QLineEdit::textChanged, this, [this] { pAuthorChange(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inPage = [this](QWidget *w) { return w && SheetPropeties->isAncestorOf(w); };
        if (inPage(now) && !inPage(old)) talmera::guarded([this] { SheetPropetiesEnter(); });
    });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0) talmera::guarded([this] { SheetPropetiesEnter(); });
    });
}

void TDataBase::createDialogs() {
    FontDialog = new TFontDialog(this);
    FontDialog->setObjectName(QStringLiteral("FontDialog"));
}

TFindDialog *TDataBase::makeFindDialog() {
    auto *dialog = new TFindDialog(this);
    connectGuarded(dialog, &TFindDialog::find, this, [this] { FindDialogFind(); });
    return dialog;
}

// ---------------------------------------------------------------------------
// Window events

void TDataBase::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    talmera::guarded([this] { FormShow(); });
}

void TDataBase::closeEvent(QCloseEvent *event) {
    // A save that fails or is called off keeps the window and the collection open.
    if (talmera::guarded([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void TDataBase::FormShow() {
    if (m_workArea) applyListFont(); // else when the list is built
    focusWorkArea();
}

void TDataBase::FormClose() {
    ReadWriteSettings(false);
    mCloseClick();
}

bool TDataBase::eventFilter(QObject *watched, QEvent *event) {
    // The pages hidden with the collection must not keep the keyboard: keys
    // typed next would edit the hidden fields.
    if (watched == PageControl && event->type() == QEvent::Hide &&
        PageControl->isAncestorOf(focusWidget()))
        focusWorkArea();
    if (watched == ListView->viewport()) {
        // Lets the view select (or, below the last row, unselect) first.
        const auto viewFirst = [this, event] {
            ListView->viewport()->removeEventFilter(this);
            QApplication::sendEvent(ListView->viewport(), event);
            ListView->viewport()->installEventFilter(this);
        };
        if (event->type() == QEvent::MouseButtonRelease) {
            viewFirst();
            talmera::guarded([this] { UpdateControl(); });
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            viewFirst();
            talmera::guarded([this] { ListViewDblClick(); });
            return true;
        }
    } else if (watched == ListView && event->type() == QEvent::FocusIn) {
        return ListViewFocusIn(event);
    } else if ((watched == pName || watched == pAuthor) &&
               (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                event->type() == QEvent::Drop)) {
        auto *drag = static_cast<QDropEvent *>(event);
        if (droppedCollection(drag->mimeData())) {
            if (event->type() == QEvent::Drop)
                dropEvent(drag);
            else
                drag->acceptProposedAction();
            return true;
        }
    } else if (watched == ListView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        talmera::guarded([&] { ListViewKeyDown(key); });
        // Alt with an arrow moves the record; the list must not move the selection
        // off it as well.
        if (key->modifiers().testFlag(Qt::AltModifier) &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TDataBase::ListViewFocusIn(QEvent *event) {
    // Taking the focus, the view makes its first row current when none is.
    // Only the user or a command focuses a record, and find starts after the
    // focused one: that row is no start.
    const bool hadCurrent = ListView->currentIndex().isValid();
    static_cast<QObject *>(ListView)->event(event);
    if (!hadCurrent)
        ListView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}

void TDataBase::setCaption() {
    // Qt reads "[*]" in a title as the place of its modified mark; doubled,
    // it stands for itself.
    QString name = pName->text();
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(TitleBase + QStringLiteral(" - ") + name);
}

// ---------------------------------------------------------------------------
// Collection lifecycle

void TDataBase::mNewClick() {
    mCloseClick();
    pName->setText(QStringLiteral("Новая коллекция"));
    pAuthor->setText(QStringLiteral("Неизвестный"));
    pDate->setText(talmera::todayShortDate());
    // A collection that was never saved has no date of its last save.
    pLast->clear();
    for (int c = 0; c < RecordModel::ColumnCount; ++c) {
        Records->setCaption(c, str(kNewColumns[c].caption));
        ListView->setColumnWidth(c, kNewColumns[c].width);
    }
    setCaption();
    FileName = NewFileName;
    Opened = true;
    Saved = true;
    UpdateControl();
    SheetPropetiesEnter();
    PageControl->setCurrentIndex(0);
    Undo->clear();
    StatusLine->setText(QStringLiteral("Коллекция создана"));
}

std::unique_ptr<QFileDialog> TDataBase::fileDialog(bool save) {
    // Made fresh for each showing: a dialog kept between showings keeps its
    // last name, and its name completion can outlive it on screen.
    auto dialog = std::make_unique<QFileDialog>(this);
    dialog->setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Nothing shown in it reads a file's contents: a device or a pipe would hang it.
    dialog->setIconProvider(talmera::NameOnlyIconProvider::instance());
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The dialog would ask about the name as typed, not the one written.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setNameFilters({QStringLiteral("Коллекция (*.tlm)"), QStringLiteral("All Files (*)")});
    const QString folder = dialogFolder();
    if (!folder.isEmpty()) dialog->setDirectory(folder);
    return dialog;
}

QString TDataBase::dialogFolder() const {
    if (!FileName.isEmpty() && FileName != NewFileName)
        return QFileInfo(CollectionFile::targetName(FileName)).absolutePath();
    return m_fileDialogDir;
}

std::optional<QString> TDataBase::chooseFile(bool save, const QString &proposed) {
    const std::unique_ptr<QFileDialog> dialog = fileDialog(save);
    if (save) {
        dialog->selectFile(proposed);
        // The proposed name is typed over, not appended to.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->selectAll();
    }
    const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    // The next dialog opens where this one was left.
    m_fileDialogDir = dialog->directory().absolutePath();
    if (!chosen) return std::nullopt;
    return dialog->selectedFiles().first();
}

void TDataBase::mOpenClick() {
    // The dialog starts where the collection being closed came from.
    const QString folder = dialogFolder();
    mCloseClick();
    m_fileDialogDir = folder;
    if (const std::optional<QString> path = chooseFile(false)) OpenFile(*path);
}

void TDataBase::OpenFile(const QString &path) {
    if (!QFileInfo(path).isFile()) return;
    FileName = path;
    // Taken before reading: a change while the file is read shows at the next save.
    const QString target = QFileInfo(CollectionFile::targetName(FileName)).absoluteFilePath();
    const FileStamp stamp = FileStamp::of(target);
    if (!ReadCollection()) {
        StatusLine->setText(QStringLiteral("Ошибка открытия файла"));
        Opened = false;
        Saved = false;
        return;
    }
    setCaption();
    Opened = true;
    Saved = true;
    m_stampedFile = target;
    m_diskStamp = stamp;
    SheetPropetiesEnter();
    UpdateControl();
    Undo->clear();
    StatusLine->setText(QStringLiteral("Коллекция загружена"));
    addRecent(path);
}

void TDataBase::mSaveClick() {
    if (!Opened || Saved) return;
    if (FileName == NewFileName) {
        const std::optional<QString> path = chooseSaveFile(FileName);
        if (!path) return;
        FileName = *path;
    }
    writeAndReport();
}

void TDataBase::mSaveAsClick() {
    if (!Opened) return;
    const std::optional<QString> path = chooseSaveFile(FileName);
    if (!path) return;
    FileName = *path;
    writeAndReport();
}

void TDataBase::writeAndReport() {
    // Asked before the lock is taken: the question may stay open for long.
    if (!mayReplaceRestored()) return;
    // Held from the look at the file to its replacing and the stamp taken
    // after: another copy of this program saving the file meanwhile waits,
    // then sees the change.
    talmera::SaveLock lock(CollectionFile::targetName(FileName));
    if (!mayWriteOverChanges(lock)) return;
    if (!WriteCollection()) {
        StatusLine->setText(QStringLiteral("Ошибка сохранения файла"));
        return;
    }
    m_stampedFile = QFileInfo(CollectionFile::targetName(FileName)).absoluteFilePath();
    m_diskStamp = FileStamp::of(m_stampedFile);
    lock.release();
    m_restoredFile.clear();
    Undo->setSaved();
    discardRecovery();
    Saved = true;
    UpdateControl();
    StatusLine->setText(QStringLiteral("Коллекция сохранена"));
    addRecent(CollectionFile::targetName(FileName));
}

void TDataBase::mCloseClick() {
    if (Opened && !Saved) {
        AskForm->Ask->setText(QStringLiteral("Коллекция \"") + pName->text() +
                              QStringLiteral("\" не сохранена. Сохранить?"));
        if (AskForm->exec() == ModalResult::Yes) {
            mSaveClick();
            // The user asked for the changes to be kept: if they were not written
            // (dialog cancelled, write failed), nothing is closed.
            if (!Saved) throw talmera::Stop();
        }
    }
    Opened = false;
    Saved = false;
    setWindowTitle(TitleBase);
    FileName.clear();
    UpdateControl();
    Records->clear();
    for (ValueHistory *history : Histories)
        history->clear();
    Undo->clear();
    m_stampedFile.clear();
    m_diskStamp = FileStamp();
    m_restoredFile.clear();
    discardRecovery();
    StatusLine->setText(QStringLiteral("Коллекция закрыта"));
}

void TDataBase::mExitClick() {
    mCloseClick();
    close();
}

qint32 TDataBase::RecordCount() const {
    return Records->count();
}

Collection TDataBase::gatherCollection() const {
    Collection c;
    c.Name = pName->text();
    c.Author = pAuthor->text();
    c.CreationDate = pDate->text();
    c.ModificationDate = talmera::todayShortDate();
    for (int col = 0; col < RecordModel::ColumnCount; ++col)
        c.Columns[size_t(col)] = {Records->caption(col), ListView->columnWidth(col)};
    c.Records = Records->records();
    for (int h = 0; h < Record::TextCount; ++h)
        c.Histories[size_t(h)] = Histories[size_t(h)]->entries();
    return c;
}

namespace {

// Runs a file operation; its error names the file, since the system's
// reason alone ("Доступ запрещён") does not say which one.
template <typename F> auto onFile(const QString &failed, const QString &path, F &&operation) {
    try {
        return operation();
    } catch (const talmera::Error &e) {
        throw talmera::Error(failed.arg(QDir::toNativeSeparators(path)) + u' ' + e.text());
    }
}

} // namespace

bool TDataBase::WriteCollection() {
    // Written on a thread of its own from a snapshot, the window answering.
    const Collection c = gatherCollection();
    const QString target = FileName;
    bool written = false;
    onFile(QStringLiteral("Не удаётся сохранить файл \"%1\"."), CollectionFile::targetName(target),
           [&] {
               talmera::runBusy(StatusLine, QStringLiteral("Сохранение коллекции..."),
                                [&](const talmera::BusyProgress &progress) {
                                    written = CollectionFile::write(target, c, progress);
                                });
           });
    return written;
}

void TDataBase::applyCollection(Collection &&c,
                                const std::array<bool, Record::TextCount> &inOrder) {
    pName->setText(c.Name);
    pAuthor->setText(c.Author);
    pDate->setText(c.CreationDate);
    pLast->setText(c.ModificationDate);
    for (int col = 0; col < RecordModel::ColumnCount; ++col) {
        // A width the list cannot show is shown as the narrowest column.
        ListView->setColumnWidth(col, std::clamp(c.Columns[size_t(col)].Width, 0, 32767));
        Records->setCaption(col, c.Columns[size_t(col)].Caption);
    }
    Records->setCaption(0, QStringLiteral("№"));
    Records->append(std::move(c.Records));
    for (int h = 0; h < Record::TextCount; ++h) {
        if (inOrder[size_t(h)])
            Histories[size_t(h)]->insertInOrder(c.Histories[size_t(h)]);
        else
            Histories[size_t(h)]->insertMany(c.Histories[size_t(h)]);
    }
}

std::optional<QString> TDataBase::chooseSaveFile(const QString &proposed) {
    QString name = proposed;
    for (;;) {
        const std::optional<QString> path = chooseFile(true, name);
        if (!path || mayReplace(*path)) return path;
        name = *path; // back to the dialog with the name as typed
    }
}

namespace {

bool sameFile(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

bool TDataBase::mayReplace(const QString &path) {
    const QString target = CollectionFile::targetName(path);
    const QFileInfo file(target);
    // A directory is not replaced: writing reports it.
    if (!file.exists() || file.isDir()) return true;
    const bool own = Opened && !FileName.isEmpty() && FileName != NewFileName &&
                     sameFile(target, CollectionFile::targetName(FileName));
    if (own) return true;
    return talmera::askYesNo(this, QStringLiteral("ReplaceQuestion"),
                             QStringLiteral("Файл «") + file.fileName() +
                                 QStringLiteral("» уже существует. Заменить его?"),
                             false);
}

bool TDataBase::mayWriteOverChanges(talmera::SaveLock &lock) {
    const QString target = QFileInfo(CollectionFile::targetName(FileName)).absoluteFilePath();
    FileStamp agreed = m_diskStamp;
    for (;;) {
        // Waited for with the window answering: another copy may be writing.
        talmera::runBusy(StatusLine, QStringLiteral("Сохранение коллекции..."),
                         [&](const talmera::BusyProgress &) { lock.acquire(); });
        if (target != m_stampedFile) return true;
        const FileStamp now = FileStamp::of(target);
        // A file that vanished is simply written again.
        if (!now.exists || now == m_diskStamp || now == agreed) return true;
        // Not asked with the lock held: the other copy would wait for the answer.
        lock.release();
        if (!talmera::askYesNo(this, QStringLiteral("ChangedQuestion"),
                               QStringLiteral("Файл «") + QDir::toNativeSeparators(target) +
                                   QStringLiteral("» изменён другой программой. Заменить его?"),
                               false))
            return false;
        // Changed again while the question was open: asked again.
        agreed = now;
    }
}

bool TDataBase::mayReplaceRestored() {
    const QString target = QFileInfo(CollectionFile::targetName(FileName)).absoluteFilePath();
    // A copy may name any file: one that is not a collection is replaced only when asked.
    if (m_restoredFile.isEmpty() || target != m_restoredFile) return true;
    const QFileInfo file(target);
    if (!file.exists() || file.isDir() || Recovery::isCollectionFile(target)) return true;
    return talmera::askYesNo(this, QStringLiteral("NotCollectionQuestion"),
                             QStringLiteral("Файл «") + QDir::toNativeSeparators(target) +
                                 QStringLiteral("» не является коллекцией. Заменить его?"),
                             false);
}

// ---------------------------------------------------------------------------
// Recovery copies

Recovery::Snapshot TDataBase::snapshot() const {
    Recovery::Snapshot s;
    s.collection = gatherCollection();
    // The date of the last save as shown, not today's: nothing was saved.
    s.collection.ModificationDate = pLast->text();
    // In full: a later start may run in another directory.
    s.fileName = FileName == NewFileName ? FileName : QFileInfo(FileName).absoluteFilePath();
    s.stamp = m_stampedFile == QFileInfo(CollectionFile::targetName(FileName)).absoluteFilePath()
                  ? m_diskStamp
                  : FileStamp();
    return s;
}

void TDataBase::startRecovery() {
    if (RecoveryCopies) return;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                        QStringLiteral("/recovery");
    RecoveryCopies = new Recovery(
        dir,
        [this]() -> std::optional<Recovery::Snapshot> {
            if (!Opened || Saved) return std::nullopt;
            return snapshot();
        },
        this);
    if (!RecoveryCopies->isActive())
        qWarning("talmera: no recovery copies can be kept in %s", qPrintable(dir));
    connect(RecoveryCopies, &Recovery::failed, this, [](const QString &reason) {
        qWarning("talmera: the recovery copy was not written: %s", qPrintable(reason));
    });
    connect(RecoveryCopies, &Recovery::notice, StatusLine, &TStatusLine::setText);

    // Every change to what the file holds.
    const auto changed = [this] { RecoveryCopies->changed(); };
    connect(Records, &QAbstractItemModel::dataChanged, this, changed);
    connect(Records, &QAbstractItemModel::rowsInserted, this, changed);
    connect(Records, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(Records, &QAbstractItemModel::rowsMoved, this, changed);
    connect(Records, &QAbstractItemModel::modelReset, this, changed);
    connect(Records, &QAbstractItemModel::layoutChanged, this, changed);
    connect(Records, &QAbstractItemModel::headerDataChanged, this, changed);
    for (ValueHistory *history : Histories) {
        connect(history, &QAbstractItemModel::rowsInserted, this, changed);
        connect(history, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(history, &QAbstractItemModel::modelReset, this, changed);
    }
    connect(pName, &QLineEdit::textChanged, this, changed);
    connect(pAuthor, &QLineEdit::textChanged, this, changed);

    auto *quit = new QuitSignals(this);
    connectGuarded(quit, &QuitSignals::received, this, [this] { SessionEnd(); });
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager &manager) {
            if (!Opened || Saved) return;
            const bool interaction = manager.allowsInteraction();
            bool goOn = false;
            talmera::guarded([&] { goOn = SessionCommitData(interaction); });
            if (!goOn) manager.cancel();
            if (interaction) manager.release();
        },
        Qt::DirectConnection);

    talmera::whenNotBusy(this, [this] { talmera::guarded([this] { offerRecovery(); }); });
}

bool TDataBase::offerRecovery() {
    if (!RecoveryCopies) return false;
    std::vector<Recovery::Copy> copies = RecoveryCopies->orphans();
    const QString setAside = Recovery::setAsideText(RecoveryCopies->setAside());
    if (!setAside.isEmpty()) StatusLine->setText(setAside);
    for (Recovery::Copy &copy : copies) {
        // A copy with no file's name in it is a collection never saved.
        const QString named = copy.snapshot.fileName;
        const bool isNew = named == NewFileName || QFileInfo(named).fileName().isEmpty();
        const QString target =
            isNew ? QString() : QFileInfo(CollectionFile::targetName(named)).absoluteFilePath();
        const QDateTime written = copy.written.toLocalTime();
        const QString when = talmera::shortDateText(written.date()) + u' ' +
                             written.time().toString(QStringLiteral("HH:mm"));
        const QString question =
            QStringLiteral("Найдена несохранённая копия коллекции «") +
            copy.snapshot.collection.Name + QStringLiteral("» от ") + when +
            (isNew ? QString()
                   : QStringLiteral(" (файл «") + QDir::toNativeSeparators(target) +
                         QStringLiteral("»)")) +
            QStringLiteral(". Восстановить?");
        if (!talmera::askYesNo(this, QStringLiteral("RecoveryQuestion"), question, true)) {
            RecoveryCopies->drop(copy.id);
            continue;
        }
        // A file named on the command line gives way; the other copies wait
        // for a later start.
        mCloseClick();
        RecoveryCopies->adopt(copy.id);
        applyCollection(std::move(copy.snapshot.collection));
        FileName = isNew ? NewFileName : QFileInfo(named).absoluteFilePath();
        m_stampedFile = isNew ? QString() : target;
        m_diskStamp = isNew ? FileStamp() : copy.snapshot.stamp;
        m_restoredFile = target;
        setCaption();
        // Opened as Open opens, then changed: the window takes the open look.
        Opened = true;
        Saved = true;
        UpdateControl();
        Saved = false;
        Undo->clear(false);
        SheetPropetiesEnter();
        UpdateControl();
        StatusLine->setText(setAside.isEmpty()
                                ? QStringLiteral("Коллекция восстановлена")
                                : QStringLiteral("Коллекция восстановлена. ") + setAside);
        return true;
    }
    return false;
}

void TDataBase::discardRecovery() {
    if (RecoveryCopies) RecoveryCopies->discard();
}

void TDataBase::SessionEnd() {
    if (RecoveryCopies) {
        if (Opened && !Saved) RecoveryCopies->writeNow();
        // Handlers that a dialog's end lets go on must not remove it.
        RecoveryCopies->end();
    }
    ReadWriteSettings(false);
    // Every event loop ends, open dialogs too, without Close's question.
    QCoreApplication::exit(0);
}

bool TDataBase::SessionCommitData(bool interactionAllowed) {
    if (!Opened || Saved) return true;
    if (!interactionAllowed) {
        if (RecoveryCopies) RecoveryCopies->writeNow();
        return true;
    }
    mCloseClick();
    return true;
}

bool TDataBase::ReadCollection() {
    // Read on a thread of its own, the window answering.
    std::optional<Collection> c;
    const QString source = FileName;
    // Each history's order is checked on its reading thread, not here.
    std::array<bool, Record::TextCount> inOrder{};
    const auto check = [&](int k, const TextList &values) {
        inOrder[size_t(k)] = Histories[size_t(k)]->inOrder(values);
    };
    onFile(QStringLiteral("Не удаётся открыть файл \"%1\"."), source, [&] {
        talmera::runBusy(StatusLine, QStringLiteral("Загрузка коллекции..."),
                         [&](const talmera::BusyProgress &progress) {
                             c = CollectionFile::read(source, progress, check);
                         });
    });
    if (!c) return false;
    applyCollection(std::move(*c), inOrder);
    return true;
}

// ---------------------------------------------------------------------------
// Settings and view options

QString TDataBase::userSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/' +
           kSettingsName;
}

namespace {

// An installed copy has its share directory beside its bin directory, as
// installing lays them out; its settings are the user's, wherever the
// executable lies and whoever may write there (root may write /usr/bin).
// A copy in its build directory or a folder of its own keeps them beside it.
bool installedCopy() {
    return QFileInfo(talmera::executableDir() + QStringLiteral("../share/talmera")).isDir();
}

// The directory of the executable can hold the settings when it is no
// installed copy's and a file can be created there, or the file there can be
// rewritten.
bool executableDirWritable() {
    if (installedCopy()) return false;
    const QString dir = talmera::executableDir();
    const QFileInfo file(dir + kSettingsName);
    return QFileInfo(dir).isWritable() && (!file.exists() || (file.isFile() && file.isWritable()));
}

// Where a window of these bounds can be reached: where it is, unless most
// of it lies off every screen (a screen since removed, a hand-edited file);
// then on the nearest screen, its top left corner in view.
QPoint reachablePosition(const QRect &stored) {
    // A window not laid out yet may have no size; it still has a place.
    const QRect bounds(stored.topLeft(), stored.size().expandedTo(QSize(1, 1)));
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return bounds.topLeft();
    const auto area = [](const QRect &r) { return qint64(r.width()) * r.height(); };
    qint64 shown = 0;
    for (const QScreen *screen : screens)
        shown = std::max(shown, area(bounds & screen->availableGeometry()));
    if (2 * shown >= area(bounds)) return bounds.topLeft();
    const auto distance = [&bounds](const QRect &r) {
        const QPoint c = bounds.center();
        const qint64 dx = std::max({r.left() - c.x(), 0, c.x() - r.right()});
        const qint64 dy = std::max({r.top() - c.y(), 0, c.y() - r.bottom()});
        return dx * dx + dy * dy;
    };
    QRect nearest = screens.first()->availableGeometry();
    for (const QScreen *screen : screens)
        if (distance(screen->availableGeometry()) < distance(nearest))
            nearest = screen->availableGeometry();
    const QPoint last =
        nearest.bottomRight() - QPoint(bounds.width(), bounds.height()) + QPoint(1, 1);
    return {std::max(nearest.left(), std::min(bounds.left(), last.x())),
            std::max(nearest.top(), std::min(bounds.top(), last.y()))};
}

} // namespace

QString TDataBase::settingsPathForReading() const {
    // Beside the executable first, unless a copy that cannot be rewritten there
    // was superseded by the user's own.
    const QString beside = talmera::executableDir() + kSettingsName;
    const QString user = userSettingsPath();
    const QFileInfo file(beside);
    // A file beside an installed program was left there by an older version.
    if (installedCopy()) return user;
    // A directory of that name holds no settings: they are written to the user's copy.
    if (file.isFile() && (executableDirWritable() || !QFileInfo::exists(user))) return beside;
    return QFileInfo::exists(user) ? user : beside;
}

void TDataBase::ReadWriteSettings(bool Load) {
    const QString Window = QStringLiteral("Window"), Font = QStringLiteral("Font"),
                  Bar = QStringLiteral("ToolBar");
    if (Load) {
        const IniFile ini(settingsPathForReading());
        const auto read = [&ini](const QString &section, const char *key, qint32 def) {
            return ini.readInteger(section, QLatin1String(key), def);
        };
        // Sizes beyond what a window system can show are cut to its limit.
        const auto bounded = [](qint32 v) { return std::clamp(v, -32768, 32767); };
        // A window larger than all screens together only costs memory: its
        // size is cut to theirs.
        const QSize screens = QGuiApplication::primaryScreen()
                                  ? QGuiApplication::primaryScreen()->availableVirtualSize()
                                  : QSize(32767, 32767);
        move(x(), bounded(read(Window, "Top", 52)));
        move(bounded(read(Window, "Left", 95)), y());
        resize(std::min(bounded(read(Window, "Width", 592)), screens.width()), height());
        resize(width(), std::min(bounded(read(Window, "Height", 463)), screens.height()));
        move(reachablePosition(QRect(pos(), size())));
        switch (read(Window, "State", 0)) {
        case 1:
            setWindowState(Qt::WindowMinimized);
            break;
        case 2:
            setWindowState(Qt::WindowMaximized);
            break;
        default:
            setWindowState(Qt::WindowNoState);
            break;
        }

        FontDialog->Font.setFamily(
            ini.readString(Font, QStringLiteral("Name"), QStringLiteral("Comic Sans MS")));
        const qint32 size = read(Font, "Size", 8);
        // Qt refuses sizes below 1; an absurd size would only freeze the list.
        FontDialog->Font.setPointSize(size >= 1 && size <= 500 ? size : 8);
        FontDialog->Color = read(Font, "Color", talmera::WindowTextColor);

        ToolBar->setVisible(ini.readBool(Bar, QStringLiteral("Visible"), true));
        mToolBar->setChecked(!ToolBar->isHidden());
        readRecent(ini);
        return;
    }

    saveSettings([&](IniFile &ini) {
        const auto write = [&ini](const QString &section, const char *key, qint32 value) {
            ini.writeInteger(section, QLatin1String(key), value);
        };
        write(Window, "Top", y());
        write(Window, "Left", x());
        write(Window, "Width", width());
        write(Window, "Height", height());
        write(Window, "State", isMinimized() ? 1 : isMaximized() ? 2 : 0);
        ini.writeString(Font, QStringLiteral("Name"), FontDialog->Font.family());
        const int points = FontDialog->Font.pointSize() > 0
                               ? FontDialog->Font.pointSize()
                               : QFontInfo(FontDialog->Font).pointSize();
        write(Font, "Size", points);
        write(Font, "Color", FontDialog->Color);
        ini.writeBool(Bar, QStringLiteral("Visible"), !ToolBar->isHidden());
        // The recent list stays as the file has it: written as it changed,
        // it holds what other copies of the program added since. Only one
        // that could not be written then is written now.
        if (!m_recentAsFile) writeRecent(ini);
    });
}

bool TDataBase::saveSettings(const std::function<void(IniFile &)> &change) {
    // Beside the executable first; the user's own directory when that fails.
    const QString source = settingsPathForReading();
    QString error;
    if (executableDirWritable() &&
        IniFile::update(source, talmera::executableDir() + kSettingsName, change, &error))
        return true;
    const QString user = userSettingsPath();
    if (QDir().mkpath(QFileInfo(user).path()) && IniFile::update(source, user, change, &error))
        return true;
    qWarning("talmera: the settings were not saved: %s", qPrintable(error));
    return false;
}

void TDataBase::applyListFont() {
    ListView->setFont(shownFont(FontDialog->Font));
    QPalette palette = ListView->palette();
    palette.setColor(QPalette::Text, talmera::toQColor(FontDialog->Color, QApplication::palette()));
    ListView->setPalette(palette);
    ListView->verticalHeader()->setDefaultSectionSize(QFontMetrics(ListView->font()).height() + 4);
}

void TDataBase::mFontClick() {
    // The list's font as stored: a face this system lacks keeps its name.
    const QFont listFont = FontDialog->Font;
    if (!FontDialog->execute(this)) {
        FontDialog->Font = listFont;
        return;
    }
    applyListFont();
}

void TDataBase::focusWorkArea() {
    if (!Opened || !m_workArea || PageControl->isHidden())
        setFocus();
    else if (PageControl->currentWidget() == SheetData)
        ListView->setFocus();
    else
        PageControl->setFocus();
}

void TDataBase::mToolBarClick() {
    if (mToolBar->isChecked()) {
        ToolBar->hide();
        mToolBar->setChecked(false);
    } else {
        ToolBar->show();
        mToolBar->setChecked(true);
    }
}

// ---------------------------------------------------------------------------
// Command state

void TDataBase::UpdateControl() {
    if (Opened && Saved) {
        mSave->setEnabled(false);
        tSave->setEnabled(false);
        for (QAction *a : {mSaveAs, mClose, mAdd, mpAdd})
            a->setEnabled(true);
        for (QToolButton *b : {tSaveAs, static_cast<QToolButton *>(tClose), tAdd})
            b->setEnabled(true);
        mEdit->menuAction()->setVisible(true);
        PageControl->show();
        BkGround->hide();
    }
    if (Opened && !Saved) {
        mSave->setEnabled(true);
        tSave->setEnabled(true);
    }
    if (!Opened) {
        for (QAction *a : {mSave, mSaveAs, mClose, mAdd, mpAdd})
            a->setEnabled(false);
        for (QToolButton *b :
             {static_cast<QToolButton *>(tSave), tSaveAs, static_cast<QToolButton *>(tClose), tAdd,
              tChange, static_cast<QToolButton *>(tDelete), tUp, tDown})
            b->setEnabled(false);
        mEdit->menuAction()->setVisible(false);
        PageControl->hide();
        BkGround->show();
    }
    tFind->setEnabled(Opened);
    for (QAction *a : {mExport, mImport, mPrint})
        a->setEnabled(Opened);
    mFindEntry->setEnabled(Opened);
    mFindNext->setEnabled(Opened);
    mFind->menuAction()->setVisible(Opened);

    const bool recordCommands =
        selectedRow() >= 0 && PageControl->currentWidget() == SheetData && Opened;
    for (QAction *a : {mChange, mpChange, mDelete, mpDelete, mUp, mpUp, mDown, mpDown})
        a->setEnabled(recordCommands);
    for (QToolButton *b : {tChange, static_cast<QToolButton *>(tDelete), tUp, tDown})
        b->setEnabled(recordCommands);
}

void TDataBase::tSaveMouseUp() {
    mSaveClick();
}
void TDataBase::tCloseMouseUp() {
    mCloseClick();
}
void TDataBase::tDeleteMouseUp() {
    mpDeleteClick();
}

// ---------------------------------------------------------------------------
// Info page

void TDataBase::SheetPropetiesEnter() {
    fNumber->setText(Records->caption(0));
    sNumber->setText(QString::number(Records->count()));
    QLabel *const captions[] = {fName, fAuthor, fType, fWho, fComment};
    QLabel *const counts[] = {sName, sAuthor, sType, sWho, sComment};
    for (int k = 0; k < Record::TextCount; ++k) {
        captions[k]->setText(Records->caption(k + 1));
        counts[k]->setText(QString::number(Records->records().filled(k)));
    }
    nameInfoFields();
}

void TDataBase::nameInfoFields() {
    // A screen reader speaks a label's name alone: the name says what the
    // figure is and the figure itself; the description repeats the figure.
    const auto dated = [](QLabel *date, const QString &caption) {
        date->setAccessibleName(
            date->text().isEmpty() ? caption : caption + QStringLiteral(": ") + date->text());
        date->setAccessibleDescription(date->text());
    };
    dated(pDate, QStringLiteral("Дата создания"));
    dated(pLast, QStringLiteral("Дата изменения"));
    QLabel *const captions[] = {fNumber, fName, fAuthor, fType, fWho, fComment};
    QLabel *const counts[] = {sNumber, sName, sAuthor, sType, sWho, sComment};
    for (int k = 0; k < RecordModel::ColumnCount; ++k) {
        counts[k]->setAccessibleName(
            QStringLiteral("%1 — кол-во записей: %2").arg(captions[k]->text(), counts[k]->text()));
        counts[k]->setAccessibleDescription(counts[k]->text());
    }
}

void TDataBase::pNameChange() {
    setCaption();
    Saved = false;
    UpdateControl();
}

void TDataBase::pAuthorChange() {
    Saved = false;
    UpdateControl();
}

// ---------------------------------------------------------------------------
// Records

int TDataBase::selectedRow() const {
    const QModelIndexList rows = ListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TDataBase::selectRow(int row, bool focus) {
    QItemSelectionModel *selection = ListView->selectionModel();
    const QModelIndex index = Records->index(row, 0);
    if (focus)
        selection->setCurrentIndex(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TDataBase::mpAddClick() {
    PageControl->setCurrentWidget(SheetData);
    ListView->setFocus();
    ChangeDisk->setWindowTitle(QStringLiteral("Добавление записи"));
    ChangeDisk->eNumber->setText(QString::number(RecordCount() + 1));
    for (int i = 0; i < Record::TextCount; ++i)
        ChangeDisk->setText(i, QString());
    talmera::StepPtr step = Undo->beforeAdd();
    if (ChangeDisk->exec() != ModalResult::Ok) {
        StatusLine->setText(QStringLiteral("Отмена добавления записи"));
        return;
    }
    Record record;
    record.Number = ChangeDisk->eNumber->text().toInt();
    for (int i = 0; i < Record::TextCount; ++i)
        record.Texts[size_t(i)] = ChangeDisk->text(i);
    Records->append(std::move(record));
    Undo->push(std::move(step));
    const int row = Records->count() - 1;
    selectRow(row, true);
    Saved = false;
    UpdateControl();
    ListView->scrollTo(Records->index(row, 0), QAbstractItemView::EnsureVisible);
    StatusLine->setText(QStringLiteral("Запись добавлена"));
}

void TDataBase::mpChangeClick() {
    const int row = selectedRow();
    if (row < 0) return;
    ChangeDisk->setWindowTitle(QStringLiteral("Изменение записи"));
    ChangeDisk->eNumber->setText(QString::number(Records->at(row).Number));
    for (int i = 0; i < Record::TextCount; ++i)
        ChangeDisk->setText(i, Records->at(row).Texts[size_t(i)]);
    talmera::StepPtr step = Undo->beforeChange(row);
    if (ChangeDisk->exec() != ModalResult::Ok) {
        StatusLine->setText(QStringLiteral("Отмена изменения записи"));
        return;
    }
    Record record;
    record.Number = ChangeDisk->eNumber->text().toInt();
    for (int i = 0; i < Record::TextCount; ++i)
        record.Texts[size_t(i)] = ChangeDisk->text(i);
    Records->setRecord(row, std::move(record));
    Undo->push(std::move(step));
    Saved = false;
    UpdateControl();
    StatusLine->setText(QStringLiteral("Запись изменена"));
}

void TDataBase::mpDeleteClick() {
    if (selectedRow() < 0) return;
    AskForm->Ask->setText(QStringLiteral("Удалить запись ?"));
    if (AskForm->exec() != ModalResult::Yes) return;
    const int p = selectedRow();
    if (p < 0) return;
    talmera::StepPtr step = Undo->beforeDelete(p);
    Records->remove(p);
    if (p < Records->count())
        selectRow(p, false);
    else if (p - 1 >= 0)
        selectRow(p - 1, false);
    else
        ListView->selectionModel()->clearSelection();
    Records->renumberFrom(p);
    Undo->push(std::move(step));
    Saved = false;
    UpdateControl();
    StatusLine->setText(QStringLiteral("Запись удалена"));
}

void TDataBase::mpUpClick() {
    const int p = selectedRow();
    if (p <= 0) return;
    talmera::StepPtr step = Undo->beforeMove(p, p - 1);
    Records->swapTexts(p - 1, p);
    Undo->push(std::move(step));
    ListView->scrollTo(Records->index(p - 1, 0), QAbstractItemView::EnsureVisible);
    selectRow(p - 1, true);
    Saved = false;
    UpdateControl();
    StatusLine->setText(QStringLiteral("Запись передвинута вверх"));
}

void TDataBase::mpDownClick() {
    const int p = selectedRow();
    if (p < 0 || p == RecordCount() - 1) return;
    talmera::StepPtr step = Undo->beforeMove(p, p + 1);
    Records->swapTexts(p, p + 1);
    Undo->push(std::move(step));
    ListView->scrollTo(Records->index(p + 1, 0), QAbstractItemView::EnsureVisible);
    selectRow(p + 1, true);
    Saved = false;
    UpdateControl();
    StatusLine->setText(QStringLiteral("Запись передвинута вниз"));
}

void TDataBase::ListViewDblClick() {
    if (selectedRow() >= 0)
        mpChangeClick();
    else
        mpAddClick();
}

void TDataBase::ListViewKeyDown(QKeyEvent *event) {
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) mpChangeClick();
    if (event->key() == Qt::Key_Up && alt) mpUpClick();
    if (event->key() == Qt::Key_Down && alt) mpDownClick();
}

void TDataBase::ListViewColumnClick(int column) {
    if (column <= 0 || column >= RecordModel::ColumnCount) return;
    ColumnNameForm->ColumnName->setText(Records->caption(column));
    if (ColumnNameForm->exec() != ModalResult::Ok) return;
    talmera::StepPtr step = Undo->beforeCaption(column);
    Records->setCaption(column, ColumnNameForm->ColumnName->text());
    Undo->push(std::move(step));
    Saved = false;
    UpdateControl();
}

void TDataBase::mClearClick() {
    ClearForm->exec();
}

void TDataBase::mUndoClick() {
    Undo->undo();
}

void TDataBase::mRedoClick() {
    Undo->redo();
}

// ---------------------------------------------------------------------------
// Export, import, print

namespace {

// The file types of Export; the choice of type is the choice of format.
const char16_t *const kExportTypes[] = {u"Текст CSV, UTF-8 (*.csv)",
                                        u"Текст CSV, Windows-1251 (*.csv)",
                                        u"Веб-страница (*.html *.htm)"};
const char16_t *const kExportSuffixes[] = {u"csv", u"csv", u"html"};
// The file types of Import: the first and the last detect the encoding.
const char16_t *const kImportTypes[] = {u"Текст CSV (*.csv *.txt)",
                                        u"Текст CSV, UTF-8 (*.csv *.txt)",
                                        u"Текст CSV, Windows-1251 (*.csv *.txt)", u"Все файлы (*)"};
// How many bad rows the question lists before it only counts the rest.
constexpr int kBadRowsShown = 20;

QStringList types(const auto &list) {
    QStringList out;
    for (const char16_t *t : list)
        out << str(t);
    return out;
}

} // namespace

void TDataBase::mExportClick() {
    if (!Opened) return;
    const QStringList filters = types(kExportTypes);
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setIconProvider(talmera::NameOnlyIconProvider::instance());
    dialog.setWindowTitle(QStringLiteral("Экспорт"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // The type chosen last time.
    const int chosen = std::clamp(m_exportType, 0, int(filters.size()) - 1);
    dialog.selectNameFilter(filters[chosen]);
    dialog.setDefaultSuffix(str(kExportSuffixes[chosen]));
    if (const QString folder = dialogFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
    QString base = FileName == NewFileName || FileName.isEmpty()
                       ? pName->text()
                       : QFileInfo(FileName).completeBaseName();
    base.replace(u'/', u'_');
    dialog.selectFile(base + u'.' + str(kExportSuffixes[chosen]));
    // A new type changes the suffix of the name typed so far.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString &f) {
        const qsizetype i = std::max<qsizetype>(filters.indexOf(f), 0);
        const QString suffix = str(kExportSuffixes[i]);
        dialog.setDefaultSuffix(suffix);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) return;
        const QFileInfo typed(name->text());
        const QString old = typed.suffix().toLower();
        if (old == u"csv" || old == u"html" || old == u"htm")
            name->setText(typed.completeBaseName() + u'.' + suffix);
    });
    // Asked here, as Save as asks, about the name with its suffix added.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QString path;
    for (;;) {
        const bool accepted = dialog.exec() == QDialog::Accepted;
        m_fileDialogDir = dialog.directory().absolutePath();
        if (!accepted || dialog.selectedFiles().isEmpty()) {
            StatusLine->setText(QStringLiteral("Отмена экспорта"));
            return;
        }
        path = dialog.selectedFiles().first();
        const QFileInfo existing(path);
        if (!existing.exists() || existing.isDir() ||
            talmera::askYesNo(this, QStringLiteral("ReplaceQuestion"),
                              QStringLiteral("Файл «") + existing.fileName() +
                                  QStringLiteral("» уже существует. Заменить его?"),
                              false))
            break;
        dialog.selectFile(path); // back to the dialog with the name as typed
    }
    // The extension typed wins over the type chosen: a page named .html is a page.
    const qsizetype type = std::max<qsizetype>(filters.indexOf(dialog.selectedNameFilter()), 0);
    m_exportType = int(type);
    const QByteArray bytes = Exchange::exportAs(
        Exchange::formatFor(path, Exchange::Format(type)),
        {pName->text(), pAuthor->text(), pDate->text(), pLast->text()}, *Records);
    // Whole or not at all: a full disk leaves an older file of that name as it was.
    QSaveFile file(path);
    const auto failed = [&path](const char16_t *what) {
        const int error = errno; // the reason of the call that has just failed
        return talmera::Error(QString::fromUtf16(what).arg(QDir::toNativeSeparators(path),
                                                           talmera::systemErrorText(error)));
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failed(u"Не удалось создать файл %1: %2");
    if (!talmera::writeFully(file, bytes) || !file.commit())
        throw failed(u"Не удалось записать файл %1: %2");
    StatusLine->setText(QStringLiteral("Коллекция экспортирована"));
}

void TDataBase::mImportClick() {
    if (!Opened) return;
    const QStringList filters = types(kImportTypes);
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ImportDialog"));
    dialog.setIconProvider(talmera::NameOnlyIconProvider::instance());
    dialog.setWindowTitle(QStringLiteral("Импорт"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (const QString folder = dialogFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_fileDialogDir = dialog.directory().absolutePath();
    if (!accepted || dialog.selectedFiles().isEmpty()) {
        StatusLine->setText(QStringLiteral("Отмена импорта"));
        return;
    }
    const QString path = dialog.selectedFiles().first();
    const qsizetype type = filters.indexOf(dialog.selectedNameFilter());
    const std::optional<Csv::Encoding> encoding = type == 1 ? std::optional(Csv::Encoding::Utf8)
                                                  : type == 2
                                                      ? std::optional(Csv::Encoding::Windows1251)
                                                      : std::nullopt;
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw talmera::Error(
            QStringLiteral("Не удалось открыть файл %1: %2")
                .arg(QDir::toNativeSeparators(path), talmera::systemErrorText(errno)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw talmera::Error(
            QStringLiteral("Не удалось прочитать файл %1: %2")
                .arg(QDir::toNativeSeparators(path), talmera::systemErrorText(errno)));
    file.close();

    std::array<QString, RecordModel::ColumnCount> captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions[size_t(c)] = Records->caption(c);
    Exchange::Table table = Exchange::readCsv(bytes, encoding, captions, RecordCount() == 0);
    if (table.unreadable) {
        StatusLine->setText(QStringLiteral("Отмена импорта"));
        throw talmera::Error(Exchange::describe(*table.unreadable, QFileInfo(path).fileName()));
    }
    if (!table.bad.empty() && !confirmImport(path, table)) {
        StatusLine->setText(QStringLiteral("Отмена импорта"));
        return;
    }
    if (table.rows.empty() && (!table.captions || RecordCount() > 0)) {
        StatusLine->setText(QStringLiteral("В файле нет записей для импорта"));
        return;
    }
    appendImported(Exchange::prepare(std::move(table), *Records, Histories));
}

bool TDataBase::confirmImport(const QString &path, const Exchange::Table &table) {
    std::array<QString, RecordModel::ColumnCount> captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions[size_t(c)] = Records->caption(c);
    QStringList lines;
    for (size_t i = 0; i < table.bad.size() && i < size_t(kBadRowsShown); ++i)
        lines << Exchange::describe(table.bad[i], captions);
    if (table.bad.size() > size_t(kBadRowsShown))
        lines << QStringLiteral("… и ещё строк: %1").arg(table.bad.size() - kBadRowsShown);
    const bool any = !table.rows.empty();
    QMessageBox box(any ? QMessageBox::Question : QMessageBox::Warning, QStringLiteral("Импорт"),
                    QStringLiteral("Эти строки файла %1 не могут стать записями:")
                        .arg(QFileInfo(path).fileName()),
                    any ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ImportQuestion"));
    box.setInformativeText(
        lines.join(u'\n') + QStringLiteral("\n\n") +
        (any ? QStringLiteral("Импортировать остальные записи (%1) без этих строк?")
                   .arg(table.rows.size())
             : QStringLiteral("Других записей в файле нет, импортировать нечего.")));
    if (any) box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void TDataBase::appendImported(Exchange::Batch batch) {
    const int first = RecordCount();
    const int added = int(batch.records.size());
    talmera::StepPtr step = Undo->beforeAppend(QStringLiteral("импорт"));
    Exchange::apply(std::move(batch), *Records, Histories);
    Undo->push(std::move(step));
    PageControl->setCurrentWidget(SheetData);
    ListView->setFocus();
    if (added > 0) {
        selectRow(first, true);
        ListView->scrollTo(Records->index(first, 0), QAbstractItemView::PositionAtTop);
    }
    Saved = false;
    UpdateControl();
    StatusLine->setText(QStringLiteral("Импортировано записей: %1").arg(added));
}

void TDataBase::mPrintClick() {
    if (!Opened) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(pName->text());
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    // A PDF file is proposed in the folder the other dialogs start in; the
    // dialog fills its field as it shows.
    QTimer::singleShot(0, &dialog, [this, &dialog] {
        const QString folder = dialogFolder();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        if (folder.isEmpty() || !name) return;
        QString base = FileName == NewFileName || FileName.isEmpty()
                           ? pName->text()
                           : QFileInfo(FileName).completeBaseName();
        base.replace(u'/', u'_');
        name->setText(QDir(folder).filePath(base + QStringLiteral(".pdf")));
    });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted && !printer.outputFileName().isEmpty())
        m_fileDialogDir = QFileInfo(printer.outputFileName()).absolutePath();
    if (!accepted) {
        StatusLine->setText(QStringLiteral("Отмена печати"));
        return;
    }
    std::array<int, RecordModel::ColumnCount> widths{};
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        widths[size_t(c)] = ListView->columnWidth(c);
    talmera::CataloguePrint catalogue(
        {pName->text(), pAuthor->text(), pDate->text(), pLast->text()}, *Records, widths,
        ListView->font());
    // A long catalogue shows how far it has come and can be stopped.
    std::unique_ptr<QProgressDialog> progress;
    const auto step = [&](int done, int total) {
        if (total < 50) return true;
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Печать коллекции…"),
                                                         QStringLiteral("Отмена"), 0, total, this);
            progress->setObjectName(QStringLiteral("PrintProgress"));
            progress->setWindowTitle(QStringLiteral("Печать"));
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
        }
        progress->setValue(done);
        return !progress->wasCanceled();
    };
    const int pages = catalogue.print(&printer, printer.fromPage(), printer.toPage(), step);
    if (pages < 0) {
        printer.abort();
        StatusLine->setText(QStringLiteral("Печать прервана"));
        return;
    }
    if (pages == 0) {
        const QString target = printer.outputFileName();
        throw talmera::Error(target.isEmpty() ? QStringLiteral("Не удалось начать печать")
                                              : QStringLiteral("Не удалось создать файл ") +
                                                    QDir::toNativeSeparators(target));
    }
    StatusLine->setText(QStringLiteral("Коллекция напечатана"));
}

// ---------------------------------------------------------------------------
// Find, help, about

void TDataBase::tFindClick() {
    FindDialog->execute();
}

void TDataBase::FindDialogFind() {
    if (FindDialog.built() && FindDialog->isVisible()) FindDialog->close();
    // The list must be in front to show the hit.
    if (Opened) PageControl->setCurrentWidget(SheetData);
    ListView->setFocus();
    // The record the user or a command focused; with none, from the top.
    const QModelIndex current = ListView->currentIndex();
    const QString text = FindDialog->findText();
    const int start = current.isValid() ? current.row() + 1 : 0;
    if (const int i = Records->find(start, text); i >= 0) {
        const QModelIndex index = Records->index(i, 0);
        ListView->scrollTo(index, QAbstractItemView::EnsureVisible);
        selectRow(i, true);
        return;
    }
    if (!m_findEnd) {
        m_findEnd = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Поиск"),
                                    QStringLiteral("Поиск закончен"), QMessageBox::Ok, this);
        m_findEnd->setObjectName(QStringLiteral("FindEnd"));
    }
    m_findEnd->exec();
}

namespace {

// The help documents lie beside the executable; an installed program keeps
// them in its share directory.
QString helpFile(const QString &name) {
    const QString beside = talmera::executableDir() + name;
    const QString shared = talmera::executableDir() + QStringLiteral("../share/talmera/") + name;
    return QFileInfo::exists(beside) || !QFileInfo::exists(shared) ? beside
                                                                   : QDir::cleanPath(shared);
}

// Whether the desktop names a program for the file's type. Without the tool
// that knows, the desktop is left to try.
bool desktopCanOpen(const QString &path) {
    const QMimeDatabase db;
    QStringList types{db.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name(),
                      db.mimeTypeForFile(path, QMimeDatabase::MatchContent).name()};
    types.removeDuplicates();
    for (const QString &type : std::as_const(types)) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), type});
        if (!query.waitForFinished(5000)) return true;
        if (!query.readAllStandardOutput().trimmed().isEmpty()) return true;
    }
    return false;
}

} // namespace

void TDataBase::HelpClick() {
    const QString path = helpFile(QStringLiteral("help.doc"));
    if (!QFileInfo::exists(path))
        throw talmera::Error(QStringLiteral("Не найден файл справки ") +
                             QDir::toNativeSeparators(path));
    QStringList tries;
    if (desktopCanOpen(path)) tries << path;
    // No word processor, or one that does not start: the same manual as a
    // web page, in the browser.
    const QString page = helpFile(QStringLiteral("help.html"));
    if (QFileInfo::exists(page)) tries << page;
    if (tries.isEmpty())
        throw talmera::Error(QStringLiteral("Нет программы, которая открыла бы файл справки ") +
                             QDir::toNativeSeparators(path));
    openHelp(tries);
}

void TDataBase::openHelp(QStringList tries) {
    const QString path = tries.takeFirst();
    talmera::openDocument(this, path, [this, path, tries] {
        if (!tries.isEmpty()) return openHelp(tries);
        talmera::guarded([&] {
            throw talmera::Error(
                QStringLiteral("Не удалось открыть файл справки ") +
                QDir::toNativeSeparators(path) +
                QStringLiteral(": нет программы для него, или она не запускается"));
        });
    });
}

void TDataBase::AboutClick() {
    AboutForm->exec();
}

// ---------------------------------------------------------------------------
// Opening from outside the window

void TDataBase::openArguments(const QStringList &arguments) {
    if (arguments.isEmpty()) return;
    if (arguments.size() == 1 && QFileInfo(arguments.first()).isFile()) {
        // Nobody has asked for a window yet: a file that cannot be read is
        // reported like one that is not a collection, not with an error box.
        try {
            OpenFile(QFileInfo(arguments.first()).absoluteFilePath());
        } catch (const talmera::Error &) {
            Opened = false;
            Saved = false;
        }
        if (Opened) return;
    }
    StatusLine->setText(QStringLiteral("Ошибка открытия файла"));
}

namespace {

// A regular file this process may read, the one kind a collection can be.
bool isReadableFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.constData(), R_OK) == 0;
}

} // namespace

void TDataBase::openDropped(const QString &path) {
    // Looked at before the open collection is closed: a directory or a FIFO
    // named like a collection would close it for nothing.
    if (!isReadableFile(path)) {
        StatusLine->setText(QStringLiteral("Ошибка открытия файла"));
        return;
    }
    mCloseClick();
    OpenFile(path);
}

std::optional<QString> TDataBase::droppedCollection(const QMimeData *data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile() ||
        !url.toLocalFile().endsWith(QLatin1String(".tlm"), Qt::CaseInsensitive))
        return std::nullopt;
    return url.toLocalFile();
}

void TDataBase::dragEnterEvent(QDragEnterEvent *event) {
    if (droppedCollection(event->mimeData())) event->acceptProposedAction();
}

void TDataBase::dragMoveEvent(QDragMoveEvent *event) {
    if (droppedCollection(event->mimeData())) event->acceptProposedAction();
}

void TDataBase::dropEvent(QDropEvent *event) {
    const std::optional<QString> path = droppedCollection(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // The drop ends first: the save question must not hold the other
    // program's drag open.
    QTimer::singleShot(0, this,
                       [this, file = *path] { talmera::guarded([&] { openDropped(file); }); });
}

// ---------------------------------------------------------------------------
// Recent collections

namespace {
const QString kRecentSection = QStringLiteral("Recent");
QString recentKey(int i) {
    return QStringLiteral("File%1").arg(i + 1);
}
} // namespace

void TDataBase::readRecent(const IniFile &ini) {
    RecentFiles.clear();
    for (int i = 0; i < RecentMax; ++i) {
        const QString path = ini.readString(kRecentSection, recentKey(i), QString());
        if (!path.isEmpty() && !RecentFiles.contains(path)) RecentFiles << path;
    }
    updateRecentMenu();
}

void TDataBase::writeRecent(IniFile &ini) const {
    // A settings file that never had a recent list gets none for an empty one.
    if (RecentFiles.isEmpty() && !ini.hasSection(kRecentSection)) return;
    for (int i = 0; i < RecentMax; ++i) {
        if (i < RecentFiles.size())
            ini.writeString(kRecentSection, recentKey(i), RecentFiles[i]);
        else
            ini.removeKey(kRecentSection, recentKey(i));
    }
}

void TDataBase::changeRecent(const std::function<void(QStringList &)> &change) {
    // Merged with what the settings file holds now and written at once, so
    // that another copy's entries stay and a crash loses none.
    const QStringList before = RecentFiles;
    if (!saveSettings([&](IniFile &ini) {
            readRecent(ini);
            change(RecentFiles);
            writeRecent(ini);
        })) {
        RecentFiles = before;
        change(RecentFiles);
        // Kept here only: reading the file again would lose the change.
        m_recentAsFile = false;
    }
    updateRecentMenu();
}

void TDataBase::refreshRecent() {
    const QString path = settingsPathForReading();
    if (m_recentAsFile && QFileInfo(path).isFile()) readRecent(IniFile(path));
}

void TDataBase::addRecent(const QString &path) {
    const QString file = QFileInfo(path).absoluteFilePath();
    changeRecent([&file](QStringList &files) {
        files.removeAll(file);
        files.prepend(file);
        while (files.size() > RecentMax)
            files.removeLast();
    });
}

void TDataBase::openRecent(int index) {
    if (index < 0 || index >= RecentFiles.size()) return;
    const QString path = RecentFiles[index];
    if (!QFileInfo(path).isFile()) {
        changeRecent([&path](QStringList &files) { files.removeAll(path); });
        StatusLine->setText(QStringLiteral("Файл %1 не найден и убран из списка")
                                .arg(QDir::toNativeSeparators(path)));
        return;
    }
    mCloseClick();
    OpenFile(path);
}

void TDataBase::updateRecentMenu() {
    mRecent->clear();
    for (int i = 0; i < RecentFiles.size(); ++i) {
        QString shown = QDir::toNativeSeparators(RecentFiles[i]);
        shown.replace(u'&', QStringLiteral("&&"));
        QAction *a = mRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        a->setObjectName(QStringLiteral("mRecent%1").arg(i + 1));
        connectGuarded(a, &QAction::triggered, this, [this, i] { openRecent(i); });
    }
    mRecent->menuAction()->setEnabled(!RecentFiles.isEmpty());
}
