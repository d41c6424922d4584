#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/CollectionFile.h"
#include "core/Exchange.h"
#include "core/FileStamp.h"
#include "core/Recovery.h"
#include "document/CollectionDocument.h"
#include "document/RecordView.h"
#include "platform/BuiltOnUse.h"
#include "platform/FindDialog.h"
#include "platform/FontDialog.h"
#include "platform/FormOnUse.h"

class QAction;
class GenreChart;
class QDropEvent;
class QMimeData;
class QFileDialog;
class QFrame;
class QDragEnterEvent;
class QDragMoveEvent;
class QKeyEvent;
class IniFile;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class ReleaseButton;
class RecordModel;
class TStatusLine;
class ValueHistory;
namespace talmera {
class SaveLock;
} // namespace talmera
// The main window: every control the commands work on and the handlers of
// all commands. The open collection is its document's; the window shows it
// and follows its changes. The handlers live in files by what they do:
// Main.cpp the collection's lifecycle and the command state, MainControls.cpp
// the building of the controls, MainRecords.cpp the commands on records,
// MainExchange.cpp export, import and print, MainSettings.cpp the settings,
// the recent list and what comes from outside, MainRecovery.cpp the recovery
// copies.
class TDataBase : public QMainWindow {
    Q_OBJECT
    // What the controls built on first use call to be built.
    const std::function<void()> m_buildWorkArea{[this] { ensureWorkArea(); }};

public:
    explicit TDataBase(QWidget *parent = nullptr);
    ~TDataBase() override;

    // The open collection, and the history of its changes.
    talmera::CollectionDocument *const Document;
    // Whether a collection is open: only the lifecycle commands change it.
    bool Opened = false;
    // Whether the open collection is the one in its file: the document's
    // clean state, never set by hand.
    bool Saved() const { return Opened && Document->isSaved(); }
    QString FileName() const { return Document->fileName(); }
    const QString NewFileName;
    const QString TitleBase;
    // The number of records: the list's own count, so the two cannot drift apart.
    qint32 RecordCount() const;

    // Menus.
    QMenu *mFile, *mEdit, *mFind, *mView, *N1;
    QAction *mNew, *mOpen, *mSave, *mSaveAs, *mClose, *mSeparator1, *mExit;
    QAction *mSeparator8, *mExport, *mImport, *mPrint;
    QAction *mChange, *mSeparator2, *mAdd, *mDelete, *mSeparator3, *mUp, *mDown, *mSeparator4,
        *mClear;
    QAction *mSeparator9, *mUndo, *mRedo;
    QAction *mFindEntry, *mFindNext;
    QAction *mSeparator10, *mFilter, *mLentOnly, *mDuplicates;
    QMenu *mSort;
    QAction *mFont, *mSeparator6, *mToolBar;
    QAction *Help, *mSep5, *About;
    // Recent collections, after the File menu's own items.
    QAction *mSeparator7;
    QMenu *mRecent;

    // Toolbar.
    QToolBar *ToolBar;
    QToolButton *tNew, *tLoad, *tSaveAs, *tChange, *tAdd, *tUp, *tDown, *tFind;
    ReleaseButton *tSave, *tClose, *tDelete;
    QAction *ToolButton1;

    // Work area. The page control with its pages and the list are built when
    // first used (see ensureWorkArea); reaching one of them builds them all.
    template <typename T> using Part = BuiltOnUse<T>;
    QFrame *BkGround;
    Part<QTabWidget> PageControl{m_buildWorkArea};
    Part<QWidget> SheetPropeties{m_buildWorkArea}, SheetData{m_buildWorkArea};
    Part<QLineEdit> pName{m_buildWorkArea}, pAuthor{m_buildWorkArea};
    Part<QLabel> pDate{m_buildWorkArea}, pLast{m_buildWorkArea};
    Part<QLabel> fNumber{m_buildWorkArea}, sNumber{m_buildWorkArea}, fName{m_buildWorkArea},
        sName{m_buildWorkArea}, fAuthor{m_buildWorkArea}, sAuthor{m_buildWorkArea},
        fType{m_buildWorkArea}, sType{m_buildWorkArea}, fWho{m_buildWorkArea},
        sWho{m_buildWorkArea}, fComment{m_buildWorkArea}, sComment{m_buildWorkArea};
    // Who has how many of the discs lent.
    Part<QLabel> pLentCaption{m_buildWorkArea}, pLent{m_buildWorkArea};
    // Records per genre.
    Part<GenreChart> pGenres{m_buildWorkArea};
    Part<QTableView> ListView{m_buildWorkArea};
    // Above the list while a filter is typed.
    Part<QLineEdit> FilterEdit{m_buildWorkArea};
    // The document's records and five value histories (name, author, type,
    // person, comment), as the list and the record editor show them.
    RecordModel *const Records;
    const std::array<ValueHistory *, 5> Histories;
    // The records as the list shows them: every one in the stored order, or
    // the rows of a filter or a sort. Rows the commands act on are stored rows.
    talmera::RecordView *const View;
    QMenu *PopupListView;
    QAction *mpChange, *mpSep1, *mpAdd, *mpDelete, *mpSep2, *mpUp, *mpDown;
    TStatusLine *StatusLine;

    // Dialogs of the window. The open and save dialogs are made for each
    // showing: see fileDialog().
    TFontDialog *FontDialog;
    // Built at its first use.
    FormOnUse<TFindDialog> FindDialog{[this] { return makeFindDialog(); }};

    // Window events.
    void FormShow();
    void FormClose();

    // Collection lifecycle.
    void mNewClick();
    void mOpenClick();
    // Open's steps after the dialog: reads the chosen file into the closed window.
    void OpenFile(const QString &path);
    void mSaveClick();
    void mSaveAsClick();
    void mCloseClick();
    void mExitClick();
    // A new file dialog: the open or save dialog of collections (objectName
    // OpenDialog or SaveDialog), or one named `name` with its own title and
    // file types.
    std::unique_ptr<QFileDialog> fileDialog(bool save);
    std::unique_ptr<QFileDialog> fileDialog(bool save, const QString &name, const QString &title,
                                            const QStringList &types);
    // Shows a new open or save dialog: the chosen path, or nothing when cancelled.
    std::optional<QString> chooseFile(bool save, const QString &proposed = QString());
    // What a save dialog gave: the name and the file type chosen.
    struct Chosen {
        QString path, type;
    };
    // Shows save dialogs until a name is chosen that may be written, asking
    // before a file is replaced; each showing a new dialog from `make`, given
    // what the one before had; the next dialog starts where the last was
    // left. `collection`: the file is the collection's, written under
    // CollectionFile::targetName, and its own file is no other.
    std::optional<Chosen>
    chooseToWrite(const std::function<std::unique_ptr<QFileDialog>(const Chosen &)> &make,
                  const Chosen &proposed, bool collection);
    // Save's last step, shared with Save as: write, then report.
    void writeAndReport();
    bool WriteCollection();
    bool ReadCollection();
    // Save and Save as: the save dialog until its name may be written over.
    std::optional<QString> chooseSaveFile(const QString &proposed);
    // Asks before a save replaces a file other than the collection's own.
    bool mayReplace(const QString &path);
    // Asks before `file` is written over; true when it may be.
    bool askReplace(const QString &file);
    // Asks before a save writes over a file another program has changed;
    // true with `lock` held where locks can be had, never while asking.
    bool mayWriteOverChanges(talmera::SaveLock &lock);
    // The first save of a restored copy to the file it names: true unless
    // that file is something other than a collection and the user keeps it.
    bool mayReplaceRestored();
    // The open collection as a file holds it, with today as the date of saving.
    Collection gatherCollection() const;

    // Recovery copies of unsaved work: started by the program's entry.
    Recovery *RecoveryCopies = nullptr;
    void startRecovery();
    // What a recovery copy keeps of the open collection.
    Recovery::Snapshot snapshot() const;
    // Offers the copies that ended programs left; true when one was restored.
    bool offerRecovery();
    // SIGTERM or SIGHUP: the copy is written at once, then the program ends.
    void SessionEnd();
    // The desktop session is ending: the save question, as Close puts it.
    // False calls the logout off.
    bool SessionCommitData(bool interactionAllowed);

    // Settings and view options.
    void ReadWriteSettings(bool Load);
    void mFontClick();
    void mToolBarClick();
    // Where the settings are read from: beside the executable, or the user's copy.
    QString settingsPathForReading() const;
    static QString userSettingsPath();

    // Command state. Follows the document's changes.
    void UpdateControl();
    // Builds the pages and the list unless they are built.
    void ensureWorkArea();
    void tSaveMouseUp();
    void tCloseMouseUp();
    void tDeleteMouseUp();

    // Info page.
    void SheetPropetiesEnter();
    void pNameChange();
    void pAuthorChange();
    // The people who have discs, with how many each, most first.
    void showLent();

    // Records.
    void mpAddClick();
    void mpChangeClick();
    void mpDeleteClick();
    void mpUpClick();
    void mpDownClick();
    void ListViewDblClick();
    void ListViewKeyDown(QKeyEvent *event);
    bool ListViewFocusIn(QEvent *event);
    void ListViewColumnClick(int column);
    void mClearClick();

    // Undo and redo: the history of the collection's changes.
    void mUndoClick();
    void mRedoClick();

    // Opening from outside: the command line's file, a file dropped on the window.
    void openArguments(const QStringList &arguments);
    void openDropped(const QString &path);
    // The one local .tlm file that `data` carries, or nothing.
    static std::optional<QString> droppedCollection(const QMimeData *data);

    // Recent collections, most recent first; kept in the settings file.
    static constexpr int RecentMax = 8;
    QStringList RecentFiles;
    void addRecent(const QString &path);
    void openRecent(int index);
    void updateRecentMenu();

    // Export, import, print.
    void mExportClick();
    void mImportClick();
    void mPrintClick();
    // Asks whether to import the good rows of a file with bad ones.
    bool confirmImport(const QString &path, const Exchange::Table &table);

    // Find, help, about.
    void tFindClick();
    void FindDialogFind();
    void HelpClick();
    // Hands the first of the help files to the desktop, the next when no
    // program takes it; the error box when none does.
    void openHelp(QStringList tries);
    void AboutClick();

    // Views: filter, lent discs, duplicates, sort. The list shows a view's
    // rows once they are found off the window's thread; the collection and
    // its order never change.
    void mFilterClick();
    void FilterEditChange();
    void mLentOnlyClick();
    void mDuplicatesClick();
    // By column `column`, or -1 for the stored order; the same column again
    // reverses the order.
    void sortBy(int column);
    // Every record shown again, in the stored order, with no filter.
    void resetView();
    const talmera::ViewQuery &viewQuery() const { return m_query; }
    // Whether a view is asked for and not shown yet.
    bool viewPending() const { return m_viewPending; }

    // The selected record's stored row, or -1.
    int selectedRow() const;
    // Selects the record at stored row `row`, showing it in the view if it is not.
    void selectRow(int row, bool focus);
    // Gives the list the font and colour held by FontDialog.
    void applyListFont();
    // Gives the keyboard to what is in front: the list, the pages' tabs on the
    // info page, the window itself while no collection is open.
    void focusWorkArea();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // What follows the document: the caption, the info page, the command
    // state, the undo items, the recovery copy.
    void followDocument();
    void showGeneral();
    void showFocus(const talmera::Focus &focus);
    void updateUndoItems();
    void createMenus();
    void createToolBar();
    void createWorkArea();
    void createInfoPage();
    void createDialogs();
    void setCaption();
    void readRecent(const IniFile &ini);
    void writeRecent(IniFile &ini) const;
    // Applies `change` to the list the settings file holds now and writes it at once.
    void changeRecent(const std::function<void(QStringList &)> &change);
    // The list as the settings file holds it now: another copy may have added to it.
    void refreshRecent();
    bool m_recentAsFile = true; // the list shown is the one the file holds
    // Rewrites the settings file with `change` applied to what it holds now;
    // false when it could be written nowhere.
    bool saveSettings(const std::function<void(IniFile &)> &change);
    void nameInfoFields();

    // The changes are gone: saved or given up.
    void discardRecovery();

    bool m_shown = false;
    TFindDialog *makeFindDialog();
    // "Поиск закончен", built at the first search that ends and kept: every
    // further step without a hit shows the same box, not a new window.
    QMessageBox *m_findEnd = nullptr;
    QString m_fileDialogDir; // where the last file dialog was left
    // Where a file dialog starts: the open collection's folder, else the last one used.
    QString dialogFolder() const;
    int m_exportType = 0; // the file type last chosen in Export
    // The file a restored copy named, until the collection is saved or closed.
    QString m_restoredFile;
    bool m_workArea = false;

    void requestView();
    void applyView(std::vector<qint32> rows, bool inStoredOrder);
    void showViewStatus();
    void updateViewItems();
    void fillSortMenu();
    talmera::ViewQuery m_query;
    int m_viewGeneration = 0;
    int m_documentVersion = 0;
    bool m_viewPending = false;
    // The record current before a view that does not show it.
    int m_keptCurrent = -1, m_keptVersion = -1;
    bool m_keptSelected = false;
    std::shared_ptr<std::atomic<bool>> m_viewCancel;
    // What Move up and Move down say when they may be used.
    QString m_upTip, m_downTip;
};

extern TDataBase *DataBase;
