/*
 * Keeps one open collection in step with its undo stack and tells listeners what changed. Commands
 * come in through push(), which runs them on the stack; they change the records, the histories and
 * the general data through this object, and changed() goes out afterwards. The saved state is the
 * stack's clean index, so load(), push(), setSaved() and setUnsaved() steer that index instead of
 * a flag. The visit counter decides which edits of the name or author may merge.
 */
#include "CollectionDocument.h"

#include "Commands.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"

#include <QFileInfo>

#include <algorithm>

namespace talmera {

CollectionDocument::CollectionDocument(QObject *parent)
    : QObject(parent), m_records(new RecordModel(this)) {
    setObjectName(QStringLiteral("Document"));
    m_records->setObjectName(QStringLiteral("Records"));
    for (ValueHistory *&h : m_histories)
        h = new ValueHistory(this);
}

CollectionDocument::~CollectionDocument() = default;

void CollectionDocument::setStamp(const QString &file, const FileStamp &stamp) {
    m_stampedFile = file;
    m_diskStamp = stamp;
}

FileStamp CollectionDocument::stampOfFile() const {
    // Resolved the same way for each call, so after setFileName() to another path the stamp no
    // longer matches and a default FileStamp comes back.
    const QString target = QFileInfo(CollectionFile::targetName(m_fileName)).absoluteFilePath();
    return m_stampedFile == target ? m_diskStamp : FileStamp();
}

Collection CollectionDocument::collection(const QString &modificationDate) const {
    Collection c;
    c.Name = m_name;
    c.Author = m_author;
    c.CreationDate = m_created;
    c.ModificationDate = modificationDate;
    for (int col = 0; col < RecordModel::ColumnCount; ++col)
        c.Columns[size_t(col)] = {m_records->caption(col), m_widths[size_t(col)]};
    c.Records = m_records->records();
    for (int h = 0; h < Record::TextCount; ++h)
        c.Histories[size_t(h)] = m_histories[size_t(h)]->entries();
    return c;
}

void CollectionDocument::setGeneral(const QString &name, const QString &author,
                                    const QString &created, const QString &modified,
                                    const std::array<Column, RecordModel::ColumnCount> &columns) {
    m_name = name;
    m_author = author;
    m_created = created;
    m_modified = modified;
    for (int col = 0; col < RecordModel::ColumnCount; ++col) {
        // A width the list cannot show is shown as the narrowest column.
        m_widths[size_t(col)] = std::clamp(columns[size_t(col)].Width, 0, 32767);
        m_records->setCaption(col, columns[size_t(col)].Caption);
    }
    emit generalChanged();
    emit widthsChanged();
}

void CollectionDocument::load(Collection &&c, bool saved,
                              const std::array<bool, Record::TextCount> &inOrder) {
    setGeneral(c.Name, c.Author, c.CreationDate, c.ModificationDate, c.Columns);
    // After setGeneral(), which has just put the loaded caption on column 0; this one replaces it.
    m_records->setCaption(0, QStringLiteral("№"));
    // Appends to what is there, so the old records must be gone first: clear() before load().
    m_records->append(std::move(c.Records));
    for (int h = 0; h < Record::TextCount; ++h) {
        if (inOrder[size_t(h)])
            m_histories[size_t(h)]->insertInOrder(c.Histories[size_t(h)]);
        else
            m_histories[size_t(h)]->insertMany(c.Histories[size_t(h)]);
    }
    // Clearing leaves the stack clean, so resetClean() has to follow it for a collection that is
    // not saved.
    m_stack.clear();
    ++m_visit;
    if (!saved) m_stack.resetClean();
    emit changed();
}

void CollectionDocument::clear() {
    m_stack.clear();
    ++m_visit;
    m_records->clear();
    for (ValueHistory *h : m_histories)
        h->clear();
    m_fileName.clear();
    m_stampedFile.clear();
    m_diskStamp = FileStamp();
    emit changed();
}

void CollectionDocument::push(Command *command) {
    // Asked before the push: the stack owns the command from then on and deletes it at once if it
    // merges into the one before.
    const bool exact = command->restoresExactly();
    if (command->id() == -1) endEdits();
    // With the saved state at index 2, an inexact command moves the index to 3 and the clean index
    // is dropped, so going back to 2 does not count as saved.
    m_stack.push(command); // runs its redo()
    // The state before it cannot come back: nor can the saved one before it.
    if (!exact && m_stack.cleanIndex() >= 0 && m_stack.cleanIndex() < m_stack.index())
        m_stack.resetClean();
    emit changed();
}

void CollectionDocument::undo() {
    // Typing after an undo starts a change of its own rather than merging into the command now on
    // top.
    endEdits();
    if (!m_stack.canUndo()) return;
    m_stack.undo();
    emit changed();
}

void CollectionDocument::redo() {
    endEdits();
    if (!m_stack.canRedo()) return;
    m_stack.redo();
    emit changed();
}

void CollectionDocument::setSaved() {
    // A later edit must not merge into a command that belongs to the saved state, or undo could
    // not stop there.
    endEdits();
    m_stack.setClean();
    emit changed();
}

void CollectionDocument::setUnsaved() {
    m_stack.resetClean();
    emit changed();
}

void CollectionDocument::setName(const QString &name) {
    m_name = name;
    emit generalChanged();
}

void CollectionDocument::setAuthor(const QString &author) {
    m_author = author;
    emit generalChanged();
}

void CollectionDocument::requestFocus(const Focus &focus) {
    emit focusRequested(focus);
}

} // namespace talmera
