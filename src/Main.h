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
#include "platform/BuiltOnUse.h"
#include "platform/FindDialog.h"
#include "platform/FontDialog.h"
#include "platform/FormOnUse.h"

class QAction;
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
class TUndo;
} // namespace talmera

// The main window: the open collection's state, every control the commands
// work on, and the handlers of all commands.
class TDataBase : public QMainWindow {
    Q_OBJECT
public:
    explicit TDataBase(QWidget *parent = nullptr);
    ~TDataBase() override;

    // The state of the open collection.
    QString FileName;
    const QString NewFileName;
    const QString TitleBase;
    bool Opened = false;
    bool Saved = false;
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
    template <typename T> using Part = BuiltOnUse<TDataBase, T>;
    QFrame *BkGround;
    Part<QTabWidget> PageControl{this};
    Part<QWidget> SheetPropeties{this}, SheetData{this};
    Part<QLineEdit> pName{this}, pAuthor{this};
    Part<QLabel> pDate{this}, pLast{this};
    Part<QLabel> fNumber{this}, sNumber{this}, fName{this}, sName{this}, fAuthor{this},
        sAuthor{this}, fType{this}, sType{this}, fWho{this}, sWho{this}, fComment{this},
        sComment{this};
    Part<QTableView> ListView{this};
    RecordModel *Records;
    // The five value histories (name, author, type, person, comment); the
    // record editor's combo boxes show them.
    std::array<ValueHistory *, 5> Histories;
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
    // A new open or save dialog (objectName OpenDialog or SaveDialog).
    std::unique_ptr<QFileDialog> fileDialog(bool save);
    // Shows a new open or save dialog: the chosen path, or nothing when cancelled.
    std::optional<QString> chooseFile(bool save, const QString &proposed = QString());
    // Save's last step, shared with Save as: write, then report.
    void writeAndReport();
    bool WriteCollection();
    bool ReadCollection();
    // Save and Save as: the save dialog until its name may be written over.
    std::optional<QString> chooseSaveFile(const QString &proposed);
    // Asks before a save replaces a file other than the collection's own.
    bool mayReplace(const QString &path);
    // Asks before a save writes over a file another program has changed;
    // true with `lock` held where locks can be had, never while asking.
    bool mayWriteOverChanges(talmera::SaveLock &lock);
    // The first save of a restored copy to the file it names: true unless
    // that file is something other than a collection and the user keeps it.
    bool mayReplaceRestored();
    // The open collection as a file holds it, with today as the date of saving.
    Collection gatherCollection() const;
    // Puts a collection read from a file into the window, adding to what is there.
    // `inOrder`: which histories are known to be in order already.
    void applyCollection(Collection &&c, const std::array<bool, Record::TextCount> &inOrder = {});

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

    // Command state.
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
    talmera::TUndo *Undo = nullptr;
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
    // Import's last step, in one go: the records appended after the last, the
    // values added to the histories, the captions taken.
    void appendImported(Exchange::Batch batch);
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

    // The selected record's row, or -1.
    int selectedRow() const;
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
    bool m_workArea = false;
    // The file the collection was last read from or written to, as it was then.
    QString m_stampedFile;
    FileStamp m_diskStamp;
    // The file a restored copy named, until the collection is saved or closed.
    QString m_restoredFile;
};

extern TDataBase *DataBase;
