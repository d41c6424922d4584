#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <array>

#include "core/CollectionFile.h"
#include "core/FileStamp.h"

class RecordModel;
class ValueHistory;

namespace talmera {

class Command;

// Where a change is to be seen once made, made again or taken back.
struct Focus {
    enum Page { Info, Data };
    enum How {
        Keep, // the page in front (the list with the keyboard), the selection as it is
        Show, // and `row` selected, focused and in view; no selection when there is none
        Mark, // `row` selected, nothing else; no selection when there is none
        Top,  // as Show, with `row` at the top of the list
    };
    Page page = Data;
    How how = Keep;
    int row = -1;
};

// The open collection: its records with the column captions, the five value
// histories, the widths of the columns, its name, author and dates, the file
// it belongs to, and the history of its changes. Every change is a Command
// pushed here; whether the collection is saved is the undo stack's clean
// state. Knows no window.
class CollectionDocument : public QObject {
    Q_OBJECT
public:
    explicit CollectionDocument(QObject *parent = nullptr);
    ~CollectionDocument() override;

    RecordModel *records() const { return m_records; }
    const std::array<ValueHistory *, Record::TextCount> &histories() const { return m_histories; }
    ValueHistory *history(int k) const { return m_histories.at(size_t(k)); }

    QString name() const { return m_name; }
    QString author() const { return m_author; }
    QString creationDate() const { return m_created; }
    // The date of the last save, as the file holds it (empty for a new one).
    QString modificationDate() const { return m_modified; }
    int width(int column) const { return m_widths.at(size_t(column)); }
    // The user widened or narrowed a column: kept, but no change to undo.
    void setWidth(int column, int width) { m_widths.at(size_t(column)) = width; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    // The file the collection was last read from or written to, as it was then.
    QString stampedFile() const { return m_stampedFile; }
    FileStamp diskStamp() const { return m_diskStamp; }
    void setStamp(const QString &file, const FileStamp &stamp);
    // The stamp of the file the collection belongs to now, if it is known.
    FileStamp stampOfFile() const;

    // The collection as its file holds it, with `modificationDate` as the
    // date of saving.
    Collection collection(const QString &modificationDate) const;
    // Replaces the whole collection, with no changes to take back. A
    // collection that differs from its file (a recovered one) is not saved
    // and no undoing makes it so. `inOrder`: the histories known to be in
    // order already.
    void load(Collection &&c, bool saved = true,
              const std::array<bool, Record::TextCount> &inOrder = {});
    // Nothing open: no records, no values, no file.
    void clear();
    // The general data and columns of a new collection, with no records.
    void setGeneral(const QString &name, const QString &author, const QString &created,
                    const QString &modified,
                    const std::array<Column, RecordModel::ColumnCount> &columns);

    // Runs the command's redo() and keeps it for undo.
    void push(Command *command);
    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }
    QString undoText() const { return m_stack.undoText(); }
    QString redoText() const { return m_stack.redoText(); }
    void undo();
    void redo();
    // The collection as it stands is the one in its file.
    bool isSaved() const { return m_stack.isClean(); }
    void setSaved();
    // The collection differs from its file though no change here says how.
    void setUnsaved();
    // An edit of the name or the author that goes on merges into one change
    // until this is called.
    void endEdits() { ++m_visit; }
    int visit() const { return m_visit; }

    // For commands: the changes themselves.
    void setName(const QString &name);
    void setAuthor(const QString &author);
    void requestFocus(const Focus &focus);

signals:
    // Anything that the collection holds, or whether it is saved, changed:
    // once for each push, undo, redo, load, clear or save.
    void changed();
    // The name, the author or the dates.
    void generalChanged();
    void widthsChanged();
    // A change made again or taken back wants to be seen there.
    void focusRequested(const talmera::Focus &focus);

private:
    RecordModel *m_records;
    std::array<ValueHistory *, Record::TextCount> m_histories;
    QString m_name, m_author, m_created, m_modified;
    std::array<int, RecordModel::ColumnCount> m_widths{};
    QString m_fileName, m_stampedFile;
    FileStamp m_diskStamp;
    QUndoStack m_stack;
    int m_visit = 0;
};

} // namespace talmera
