#include "Main.h"

#include "Ask.h"
#include "MainCommon.h"
#include "core/RecordModel.h"
#include "core/SafeWrite.h"
#include "core/TalmeraError.h"
#include "core/ValueHistory.h"
#include "platform/BusyWork.h"
#include "platform/FileIcons.h"
#include "platform/Guard.h"
#include "platform/Icons.h"
#include "platform/ModalForm.h"
#include "platform/Question.h"
#include "platform/ReleaseButton.h"
#include "platform/ShortDate.h"
#include "platform/StatusLine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

TDataBase *DataBase = nullptr;

using talmera::connectGuarded;
using namespace talmera::window;

TDataBase::TDataBase(QWidget *parent)
    : QMainWindow(parent), Document(new talmera::CollectionDocument(this)),
      NewFileName(QStringLiteral("Новая коллекция")), TitleBase(QStringLiteral("Тальмера ")),
      Records(Document->records()), Histories(Document->histories()),
      View(new talmera::RecordView(Document->records(), this)) {
    setObjectName(QStringLiteral("DataBase"));
    setWindowTitle(QStringLiteral("Тальмера"));
    setWindowIcon(talmera::icon(QStringLiteral("app")));
    setFont(designFont(QStringLiteral("Comic Sans MS"), 11));
    // The toolbar's own menu would take the right button from tSave, tClose, tDelete.
    setContextMenuPolicy(Qt::NoContextMenu);

    std::array<Column, RecordModel::ColumnCount> columns;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        columns[size_t(c)] = {str(kDesignColumns[c].caption), kDesignColumns[c].width};
    Document->setGeneral(QString(), QString(), QString(), QString(), columns);

    createMenus();
    createToolBar();
    createWorkArea();
    createDialogs();
    StatusLine = new TStatusLine(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setFixedHeight(21);
    setStatusBar(StatusLine);
    resize(592, 463);

    Opened = false;
    setWindowTitle(TitleBase);
    ReadWriteSettings(true);

    // From here on the window shows what the document holds.
    connect(Document, &talmera::CollectionDocument::changed, this, [this] {
        ++m_documentVersion;
        talmera::guarded([this] { followDocument(); });
    });
    // New, Open and Close replace the records: the view starts again.
    connect(Records, &QAbstractItemModel::modelReset, this, [this] { resetView(); });
    connect(Document, &talmera::CollectionDocument::generalChanged, this,
            [this] { talmera::guarded([this] { showGeneral(); }); });
    connect(Document, &talmera::CollectionDocument::widthsChanged, this, [this] {
        if (!m_workArea) return; // given to the list when it is built
        for (int c = 0; c < RecordModel::ColumnCount; ++c)
            ListView->setColumnWidth(c, Document->width(c));
    });
    connect(Document, &talmera::CollectionDocument::focusRequested, this,
            [this](const talmera::Focus &focus) { showFocus(focus); });

    // A collection dropped on the window opens.
    setAcceptDrops(true);
}

TDataBase::~TDataBase() = default;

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
    } else if ((watched == pName || watched == pAuthor) && event->type() == QEvent::FocusOut) {
        // A visit to the field is one change. A menu or another window taking
        // the focus for a while ends no visit.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            Document->endEdits();
    } else if ((watched == pName || watched == pAuthor) &&
               event->type() == QEvent::ShortcutOverride) {
        // The field would keep Undo and Redo to itself, a keystroke at a time;
        // here they take back the whole visit and then the collection's
        // changes, wherever the focus is.
        const QKeyCombination key = static_cast<QKeyEvent *>(event)->keyCombination();
        if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Z) ||
            key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
            key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y))
            return true;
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
    } else if (watched == FilterEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            // The filter goes; every record again, the same one current.
            talmera::guarded([this] { resetView(); });
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            ListView->setFocus();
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
    QString name = Document->name();
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(TitleBase + QStringLiteral(" - ") + name);
}

// ---------------------------------------------------------------------------
// Collection lifecycle

void TDataBase::mNewClick() {
    mCloseClick();
    Collection c;
    c.Name = QStringLiteral("Новая коллекция");
    c.Author = QStringLiteral("Неизвестный");
    c.CreationDate = talmera::todayShortDate();
    // A collection that was never saved has no date of its last save.
    for (int col = 0; col < RecordModel::ColumnCount; ++col)
        c.Columns[size_t(col)] = {str(kNewColumns[col].caption), kNewColumns[col].width};
    Document->setFileName(NewFileName);
    Opened = true;
    Document->load(std::move(c));
    PageControl->setCurrentIndex(0);
    StatusLine->setText(QStringLiteral("Коллекция создана"));
}

std::unique_ptr<QFileDialog> TDataBase::fileDialog(bool save, const QString &name,
                                                   const QString &title, const QStringList &types) {
    // Made fresh for each showing: a dialog kept between showings keeps its
    // last name, and its name completion can outlive it on screen.
    auto dialog = std::make_unique<QFileDialog>(this);
    dialog->setObjectName(name);
    if (!title.isEmpty()) dialog->setWindowTitle(title);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Nothing shown in it reads a file's contents: a device or a pipe would hang it.
    dialog->setIconProvider(talmera::NameOnlyIconProvider::instance());
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog would ask about the name as typed, not the one written.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setNameFilters(types);
    return dialog;
}

std::unique_ptr<QFileDialog> TDataBase::fileDialog(bool save) {
    auto dialog = fileDialog(
        save, save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"), QString(),
        {QStringLiteral("Коллекция (*.tlm)"), QStringLiteral("All Files (*)")});
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString folder = dialogFolder();
    if (!folder.isEmpty()) dialog->setDirectory(folder);
    return dialog;
}

QString TDataBase::dialogFolder() const {
    if (!FileName().isEmpty() && FileName() != NewFileName)
        return QFileInfo(CollectionFile::targetName(FileName())).absolutePath();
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

std::optional<TDataBase::Chosen>
TDataBase::chooseToWrite(const std::function<std::unique_ptr<QFileDialog>(const Chosen &)> &make,
                         const Chosen &proposed, bool collection) {
    Chosen typed = proposed;
    for (;;) {
        const std::unique_ptr<QFileDialog> dialog = make(typed);
        const bool chosen =
            dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
        // The next dialog opens where this one was left.
        m_fileDialogDir = dialog->directory().absolutePath();
        if (!chosen) return std::nullopt;
        typed = {dialog->selectedFiles().first(), dialog->selectedNameFilter()};
        if (collection ? mayReplace(typed.path) : askReplace(typed.path)) return typed;
        // Back to the dialog with the name as typed.
    }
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
    Document->setFileName(path);
    // Taken before reading: a change while the file is read shows at the next save.
    const QString target = QFileInfo(CollectionFile::targetName(path)).absoluteFilePath();
    const FileStamp stamp = FileStamp::of(target);
    // Open while the document takes the file: the window follows it open.
    Opened = true;
    bool read = false;
    try {
        read = ReadCollection();
    } catch (...) {
        Opened = false;
        throw;
    }
    if (!read) {
        Opened = false;
        StatusLine->setText(QStringLiteral("Ошибка открытия файла"));
        return;
    }
    Document->setStamp(target, stamp);
    StatusLine->setText(QStringLiteral("Коллекция загружена"));
    addRecent(path);
}

void TDataBase::mSaveClick() {
    if (!Opened || Saved()) return;
    if (FileName() == NewFileName) {
        const std::optional<QString> path = chooseSaveFile(FileName());
        if (!path) return;
        Document->setFileName(*path);
    }
    writeAndReport();
}

void TDataBase::mSaveAsClick() {
    if (!Opened) return;
    const std::optional<QString> path = chooseSaveFile(FileName());
    if (!path) return;
    Document->setFileName(*path);
    writeAndReport();
}

void TDataBase::writeAndReport() {
    // Asked before the lock is taken: the question may stay open for long.
    if (!mayReplaceRestored()) return;
    // Held from the look at the file to its replacing and the stamp taken
    // after: another copy of this program saving the file meanwhile waits,
    // then sees the change.
    talmera::SaveLock lock(CollectionFile::targetName(FileName()));
    if (!mayWriteOverChanges(lock)) return;
    if (!WriteCollection()) {
        StatusLine->setText(QStringLiteral("Ошибка сохранения файла"));
        return;
    }
    const QString target = QFileInfo(CollectionFile::targetName(FileName())).absoluteFilePath();
    Document->setStamp(target, FileStamp::of(target));
    lock.release();
    m_restoredFile.clear();
    Document->setSaved();
    discardRecovery();
    StatusLine->setText(QStringLiteral("Коллекция сохранена"));
    addRecent(CollectionFile::targetName(FileName()));
}

void TDataBase::mCloseClick() {
    if (Opened && !Saved()) {
        AskForm->Ask->setText(QStringLiteral("Коллекция \"") + Document->name() +
                              QStringLiteral("\" не сохранена. Сохранить?"));
        if (AskForm->exec() == ModalResult::Yes) {
            mSaveClick();
            // The user asked for the changes to be kept: if they were not written
            // (dialog cancelled, write failed), nothing is closed.
            if (!Saved()) throw talmera::Stop();
        }
    }
    Opened = false;
    Document->clear();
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
    return Document->collection(talmera::todayShortDate());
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
    const QString target = FileName();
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

std::optional<QString> TDataBase::chooseSaveFile(const QString &proposed) {
    const auto make = [this](const Chosen &typed) {
        std::unique_ptr<QFileDialog> dialog = fileDialog(true);
        dialog->selectFile(typed.path);
        // The proposed name is typed over, not appended to.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->selectAll();
        return dialog;
    };
    const std::optional<Chosen> chosen = chooseToWrite(make, {proposed, QString()}, true);
    if (!chosen) return std::nullopt;
    return chosen->path;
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
    const bool own = Opened && !FileName().isEmpty() && FileName() != NewFileName &&
                     sameFile(target, CollectionFile::targetName(FileName()));
    if (own) return true;
    return askReplace(target);
}

bool TDataBase::askReplace(const QString &path) {
    const QFileInfo file(path);
    // A directory is not replaced: writing reports it.
    if (!file.exists() || file.isDir()) return true;
    return talmera::askYesNo(this, QStringLiteral("ReplaceQuestion"),
                             QStringLiteral("Файл «") + file.fileName() +
                                 QStringLiteral("» уже существует. Заменить его?"),
                             false);
}

bool TDataBase::mayWriteOverChanges(talmera::SaveLock &lock) {
    const QString target = QFileInfo(CollectionFile::targetName(FileName())).absoluteFilePath();
    FileStamp agreed = Document->diskStamp();
    for (;;) {
        // Waited for with the window answering: another copy may be writing.
        talmera::runBusy(StatusLine, QStringLiteral("Сохранение коллекции..."),
                         [&](const talmera::BusyProgress &) { lock.acquire(); });
        if (target != Document->stampedFile()) return true;
        const FileStamp now = FileStamp::of(target);
        // A file that vanished is simply written again.
        if (!now.exists || now == Document->diskStamp() || now == agreed) return true;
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
    const QString target = QFileInfo(CollectionFile::targetName(FileName())).absoluteFilePath();
    // A copy may name any file: one that is not a collection is replaced only when asked.
    if (m_restoredFile.isEmpty() || target != m_restoredFile) return true;
    const QFileInfo file(target);
    if (!file.exists() || file.isDir() || Recovery::isCollectionFile(target)) return true;
    return talmera::askYesNo(this, QStringLiteral("NotCollectionQuestion"),
                             QStringLiteral("Файл «") + QDir::toNativeSeparators(target) +
                                 QStringLiteral("» не является коллекцией. Заменить его?"),
                             false);
}

bool TDataBase::ReadCollection() {
    // Read on a thread of its own, the window answering.
    std::optional<Collection> c;
    const QString source = FileName();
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
    Document->load(std::move(*c), true, inOrder);
    return true;
}

// ---------------------------------------------------------------------------
// Following the document

void TDataBase::followDocument() {
    if (Opened)
        setCaption();
    else
        setWindowTitle(TitleBase);
    updateUndoItems();
    UpdateControl(); // builds the pages
    SheetPropetiesEnter();
    if (RecoveryCopies) RecoveryCopies->changed();
}

void TDataBase::showGeneral() {
    if (Opened) setCaption();
    if (!m_workArea) return; // the fields take the texts when they are built
    // Set only when they differ: the field keeps its cursor as it is typed in.
    if (pName->text() != Document->name()) pName->setText(Document->name());
    if (pAuthor->text() != Document->author()) pAuthor->setText(Document->author());
    pDate->setText(Document->creationDate());
    pLast->setText(Document->modificationDate());
}

void TDataBase::showFocus(const talmera::Focus &focus) {
    if (focus.page == talmera::Focus::Info) {
        PageControl->setCurrentWidget(SheetPropeties);
        return;
    }
    if (focus.how != talmera::Focus::Mark) {
        PageControl->setCurrentWidget(SheetData);
        ListView->setFocus();
    }
    if (focus.how == talmera::Focus::Keep) return;
    const bool exists = focus.row >= 0 && focus.row < Records->count();
    // A record marked after a delete, hidden by the view: the one shown in
    // the deleted one's place.
    if (exists && focus.how == talmera::Focus::Mark && View->viewRow(focus.row) < 0) {
        const int at = View->lastRemovedAt();
        if (at >= 0 && at < View->rowCount())
            ListView->selectionModel()->select(View->index(at, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        else
            ListView->selectionModel()->clearSelection();
        return;
    }
    if (!exists && focus.how == talmera::Focus::Mark) {
        ListView->selectionModel()->clearSelection();
        return;
    }
    if (!exists) {
        ListView->selectionModel()->clear();
        return;
    }
    if (focus.how == talmera::Focus::Mark) {
        selectRow(focus.row, false);
        return;
    }
    // What is made again or taken back is shown, whatever the view.
    const QModelIndex index = View->index(View->include(focus.row), 0);
    if (focus.how == talmera::Focus::Show)
        ListView->scrollTo(index, QAbstractItemView::EnsureVisible);
    selectRow(focus.row, true);
    if (focus.how == talmera::Focus::Top)
        ListView->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void TDataBase::updateUndoItems() {
    const auto show = [](QAction *a, const QString &caption, bool can, const QString &step) {
        a->setEnabled(can);
        a->setText(can ? caption + u' ' + step : caption);
    };
    show(mUndo, QStringLiteral("О&тменить"), Document->canUndo(), Document->undoText());
    show(mRedo, QStringLiteral("По&вторить"), Document->canRedo(), Document->redoText());
}

// ---------------------------------------------------------------------------
// Command state

void TDataBase::UpdateControl() {
    if (Opened && Saved()) {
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
    if (Opened && !Saved()) {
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
    updateViewItems();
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
