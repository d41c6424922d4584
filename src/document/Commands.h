#pragma once

#include <QUndoCommand>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/Exchange.h"
#include "core/RecordList.h"
#include "core/RecordModel.h"
#include "core/TextList.h"

namespace talmera {

class CollectionDocument;

// One change to a collection. Its redo() is the only code that makes the
// change, its undo() the only code that takes it back; both act on the
// document alone.
class Command : public QUndoCommand {
public:
    Command(CollectionDocument *document, const QString &text)
        : QUndoCommand(text), doc(document) {}
    // False when undo() cannot give the state before exactly: undoing past
    // it never reaches the saved state.
    virtual bool restoresExactly() const { return true; }

protected:
    // True at the first redo(), the one push() runs.
    bool firstTime() { return !std::exchange(m_made, true); }
    CollectionDocument *const doc;

private:
    bool m_made = false;
};

// The values a record brings to the histories, as the editor's OK adds them:
// each text not in its history yet.
class NewValues {
public:
    void add(CollectionDocument *doc, const Record &record);
    void remove(CollectionDocument *doc) const;

private:
    struct Added {
        int history, row;
        QString text;
    };
    std::vector<Added> m_added;
};

class AddRecord : public Command {
public:
    // `selected`: the row selected before, shown again when it is taken back.
    AddRecord(CollectionDocument *doc, Record record, int selected);
    void redo() override;
    void undo() override;

private:
    Record m_record;
    int m_selected, m_row = -1;
    NewValues m_values;
};

class ChangeRecord : public Command {
public:
    ChangeRecord(CollectionDocument *doc, int row, Record record);
    void redo() override;
    void undo() override;

private:
    int m_row;
    Record m_before, m_after;
    NewValues m_values;
};

// Deletes a record and numbers the ones after it again.
class DeleteRecord : public Command {
public:
    DeleteRecord(CollectionDocument *doc, int row);
    void redo() override;
    void undo() override;
    bool restoresExactly() const override { return !m_renumbers; }

private:
    int m_row;
    Record m_record;
    bool m_renumbers;
};

// The texts of the record at `from` change places with the next one's, `to`.
class MoveRecord : public Command {
public:
    MoveRecord(CollectionDocument *doc, int from, int to);
    void redo() override;
    void undo() override;

private:
    int m_from, m_to;
};

class RenameColumn : public Command {
public:
    RenameColumn(CollectionDocument *doc, int column, QString caption);
    void redo() override;
    void undo() override;

private:
    int m_column;
    QString m_before, m_after;
};

class RemoveHistoryValue : public Command {
public:
    RemoveHistoryValue(CollectionDocument *doc, int history, int index);
    void redo() override;
    void undo() override;

private:
    int m_history, m_index;
    QString m_text;
};

// Records appended after the last in one go, with the values they add to the
// histories and the captions they bring.
class ImportRecords : public Command {
public:
    ImportRecords(CollectionDocument *doc, Exchange::Batch batch, int selected);
    void redo() override;
    void undo() override;

private:
    Exchange::Batch m_batch;
    int m_first, m_selected;
    std::array<std::optional<TextList>, Record::TextCount> m_historiesBefore;
    std::array<QString, RecordModel::ColumnCount> m_captionsBefore;
};

// The name or the author as typed: one change per visit to the field.
class EditGeneral : public Command {
public:
    enum Field { Name = 1, Author = 2 };
    EditGeneral(CollectionDocument *doc, Field field, QString text);
    void redo() override;
    void undo() override;
    int id() const override { return m_field; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void set(const QString &text);
    Field m_field;
    int m_visit;
    QString m_before, m_after;
};

} // namespace talmera
