/*
 * Makes and takes back the changes to a collection. A constructor captures what undo() will need,
 * the document's push() hands the command to the stack, and the stack runs redo() at once and
 * again after each undo. Stored rows and indexes stay right because the stack replays commands
 * strictly in order, so each meets the document as it left it. Most of them end by asking the
 * document to bring the affected place into view.
 */
#include "Commands.h"

#include "CollectionDocument.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"

namespace talmera {

namespace {

Focus show(int row) {
    return Focus{Focus::Data, Focus::Show, row};
}
// Row -1 with Keep: the list comes to the front and its selection is left alone.
const Focus kList{Focus::Data, Focus::Keep, -1};

} // namespace

// Run at each redo(), so the list of added values is built afresh; empty texts and ones the
// history already has are left out, and remove() therefore does not take away values that were
// there before.
void NewValues::add(CollectionDocument *doc, const Record &record) {
    m_added.clear();
    for (int k = 0; k < Record::TextCount; ++k) {
        const QString &value = record.Texts[size_t(k)];
        ValueHistory *h = doc->history(k);
        if (value.isEmpty() || h->containsExact(value)) continue;
        m_added.push_back({k, h->insert(value), value});
    }
}

// The rows noted by add() hold only while the histories stand as add() left them, which the order
// of the undo stack ensures.
void NewValues::remove(CollectionDocument *doc) const {
    // Taken back in the state they left: each where it went in.
    for (auto a = m_added.rbegin(); a != m_added.rend(); ++a)
        doc->history(a->history)->removeAt(a->row);
}

AddRecord::AddRecord(CollectionDocument *doc, Record record, int selected)
    : Command(doc, QStringLiteral("добавление записи")), m_record(std::move(record)),
      m_selected(selected) {}

void AddRecord::redo() {
    m_values.add(doc, m_record);
    doc->records()->append(m_record);
    // Taken after the append: with five records before, the count is 6 and the new row is 5.
    m_row = doc->records()->count() - 1;
    doc->requestFocus(show(m_row));
}

void AddRecord::undo() {
    // When nothing was selected and the list was empty, m_row is 0 and the focus row becomes -1,
    // which means no selection.
    doc->records()->remove(m_row);
    m_values.remove(doc);
    // The record that was selected, else the one the new record followed.
    doc->requestFocus(show(m_selected >= 0 ? m_selected : m_row - 1));
}

ChangeRecord::ChangeRecord(CollectionDocument *doc, int row, Record record)
    : Command(doc, QStringLiteral("изменение записи")), m_row(row),
      m_before(doc->records()->at(row)), m_after(std::move(record)) {}

// The values of the old record stay in the histories; only those the new one brings are added, and
// undo() removes just these. firstTime() sets its flag when asked, so a redo() must ask it once.
void ChangeRecord::redo() {
    m_values.add(doc, m_after);
    doc->records()->setRecord(m_row, m_after);
    if (!firstTime()) doc->requestFocus(show(m_row));
}

void ChangeRecord::undo() {
    doc->records()->setRecord(m_row, m_before);
    m_values.remove(doc);
    doc->requestFocus(show(m_row));
}

// The record and the state of the numbers are read here, while the row still exists. Numbers out
// of turn make restoresExactly() false, and push() then gives up an earlier saved state.
DeleteRecord::DeleteRecord(CollectionDocument *doc, int row)
    : Command(doc, QStringLiteral("удаление записи")), m_row(row),
      m_record(doc->records()->at(row)),
      // Renumbering after the deletion replaces numbers that broke the rule
      // (a file from elsewhere); taking the deletion back numbers the record
      // and those after it in turn, and cannot restore them.
      m_renumbers(!doc->records()->numberedInTurnFrom(row)) {}

void DeleteRecord::redo() {
    RecordModel *records = doc->records();
    records->remove(m_row);
    // After the removal m_row is the record behind the gap, so numbering starts there.
    records->renumberFrom(m_row);
    // The record that took its place is selected, else the one before.
    const int next = m_row < records->count() ? m_row : m_row - 1;
    // Of five records, deleting row 4 leaves a count of 4 and selects row 3; deleting the only
    // record gives -1, no selection. The first time the row is just marked, later it is also
    // focused and scrolled to.
    doc->requestFocus(firstTime() ? Focus{Focus::Data, Focus::Mark, next} : show(next));
}

void DeleteRecord::undo() {
    // Back in place before the renumbering, so that the record and those after it are numbered
    // together.
    doc->records()->insert(m_row, m_record);
    doc->records()->renumberFrom(m_row);
    doc->requestFocus(show(m_row));
}

MoveRecord::MoveRecord(CollectionDocument *doc, int from, int to)
    : Command(doc, to < from ? QStringLiteral("перемещение записи вверх")
                             : QStringLiteral("перемещение записи вниз")),
      m_from(from), m_to(to) {}

void MoveRecord::redo() {
    // The smaller row goes first whichever way the record moved. The swap is its own inverse, so
    // undo() makes the same call and differs in the row it shows.
    doc->records()->swapTexts(std::min(m_from, m_to), std::max(m_from, m_to));
    doc->requestFocus(show(m_to));
}

void MoveRecord::undo() {
    doc->records()->swapTexts(std::min(m_from, m_to), std::max(m_from, m_to));
    doc->requestFocus(show(m_from));
}

RenameColumn::RenameColumn(CollectionDocument *doc, int column, QString caption)
    : Command(doc, QStringLiteral("изменение заголовка колонки")), m_column(column),
      m_before(doc->records()->caption(column)), m_after(std::move(caption)) {}

void RenameColumn::redo() {
    doc->records()->setCaption(m_column, m_after);
    if (!firstTime()) doc->requestFocus(kList);
}

void RenameColumn::undo() {
    doc->records()->setCaption(m_column, m_before);
    doc->requestFocus(kList);
}

// Keeps the text as well as the index, since after redo() the history no longer has it.
RemoveHistoryValue::RemoveHistoryValue(CollectionDocument *doc, int history, int index)
    : Command(doc, QStringLiteral("удаление из списка")), m_history(history), m_index(index),
      m_text(doc->history(history)->at(index)) {}

void RemoveHistoryValue::redo() {
    doc->history(m_history)->removeAt(m_index);
}

void RemoveHistoryValue::undo() {
    doc->history(m_history)->insertAt(m_index, m_text);
}

ImportRecords::ImportRecords(CollectionDocument *doc, Exchange::Batch batch, int selected)
    : Command(doc, QStringLiteral("импорт")), m_batch(std::move(batch)),
      m_first(doc->records()->count()), m_selected(selected) {}

void ImportRecords::redo() {
    RecordModel *records = doc->records();
    // The count before the import is the row of the first new record and the length undo() cuts
    // back to.
    m_first = records->count();
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        m_captionsBefore[size_t(c)] = records->caption(c);
    // A copy of a history is a snapshot: its texts stay shared until one changes.
    for (int k = 0; k < Record::TextCount; ++k)
        m_historiesBefore[size_t(k)] = m_batch.historyValues[size_t(k)].isEmpty()
                                           ? std::nullopt
                                           : std::optional<TextList>(doc->history(k)->entries());
    // Captions and histories must be noted before this call, which changes them along with the
    // records.
    Exchange::apply(m_batch, *records, doc->histories());
    if (!firstTime())
        doc->requestFocus(show(m_first));
    else if (m_batch.records.empty())
        doc->requestFocus(kList);
    else
        doc->requestFocus(Focus{Focus::Data, Focus::Top, m_first});
}

void ImportRecords::undo() {
    RecordModel *records = doc->records();
    records->truncate(m_first);
    for (int k = 0; k < Record::TextCount; ++k) {
        // No snapshot was taken for a history the batch has no values for, so it is left as it
        // stands.
        if (!m_historiesBefore[size_t(k)]) continue;
        ValueHistory *h = doc->history(k);
        h->clear();
        h->insertMany(*m_historiesBefore[size_t(k)]); // in order already: kept as it is
        // The snapshot is let go here; the next redo() takes a new one.
        m_historiesBefore[size_t(k)].reset();
    }
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        if (records->caption(c) != m_captionsBefore[size_t(c)])
            records->setCaption(c, m_captionsBefore[size_t(c)]);
    doc->requestFocus(show(m_selected >= 0 ? m_selected : m_first - 1));
}

// The visit is noted at construction, and the text before is read before redo() changes it.
// mergeWith() compares both.
EditGeneral::EditGeneral(CollectionDocument *doc, Field field, QString text)
    : Command(doc, field == Name ? QStringLiteral("изменение названия коллекции")
                                 : QStringLiteral("изменение автора коллекции")),
      m_field(field), m_visit(doc->visit()), m_before(field == Name ? doc->name() : doc->author()),
      m_after(std::move(text)) {}

void EditGeneral::set(const QString &text) {
    if (m_field == Name)
        doc->setName(text);
    else
        doc->setAuthor(text);
}

void EditGeneral::redo() {
    // Typed in the field: it is in front already.
    if (!firstTime()) doc->requestFocus(Focus{Focus::Info, Focus::Keep, -1});
    set(m_after);
}

void EditGeneral::undo() {
    doc->requestFocus(Focus{Focus::Info, Focus::Keep, -1});
    set(m_before);
}

// The stack calls this only for equal ids, which makes the cast valid and keeps name edits apart
// from author edits. Within one visit, typing "Ja" and then "Jaz" leaves one command with the
// first m_before and the last m_after.
bool EditGeneral::mergeWith(const QUndoCommand *other) {
    const auto *next = static_cast<const EditGeneral *>(other);
    if (next->m_visit != m_visit) return false;
    m_after = next->m_after;
    // Typed back to where the visit began: no change is left.
    setObsolete(m_after == m_before);
    // Tells the stack that the newer command is absorbed and can be deleted.
    return true;
}

} // namespace talmera
