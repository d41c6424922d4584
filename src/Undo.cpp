#include "Undo.h"

#include "Change.h"
#include "Main.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/StatusLine.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>

#include <vector>

namespace talmera {

namespace {

// The list in front with `row` selected, focused and in view; no selection
// when there is no such row.
void showRecord(TDataBase *w, int row) {
    w->PageControl->setCurrentWidget(w->SheetData);
    w->ListView->setFocus();
    if (row >= 0 && row < w->Records->count()) {
        w->ListView->scrollTo(w->Records->index(row, 0), QAbstractItemView::EnsureVisible);
        w->selectRow(row, true);
    } else {
        w->ListView->selectionModel()->clear();
    }
}

ValueHistory *history(int k) {
    return DataBase->Histories.at(size_t(k));
}

// The values added to the five histories while it watches: what the record
// editor's OK put in, with the places they took. A history filled anew in one
// go (an import may do that) is kept whole, before and after.
//
// The lists are not held from the start: a history's list shared with the
// watch would be copied whole by the first value put in, a hundred thousand
// strings for one new name. Each change is noted instead, and only a history
// about to be filled anew is rebuilt as it was, from its list and the notes.
class HistoryWatch {
public:
    HistoryWatch() {
        for (int k = 0; k < Record::TextCount; ++k) {
            ValueHistory *h = history(k);
            QObject::connect(h, &QAbstractItemModel::rowsInserted, m_context.get(),
                             [this, k, h](const QModelIndex &, int first, int last) {
                                 note(k, true, first, h->entries().mid(first, last - first + 1));
                                 for (Added &a : m_added)
                                     if (a.history == k && a.row >= first)
                                         a.row += last - first + 1;
                                 for (int r = first; r <= last; ++r)
                                     m_added.push_back({k, r, h->at(r)});
                             });
            QObject::connect(h, &QAbstractItemModel::rowsAboutToBeRemoved, m_context.get(),
                             [this, k, h](const QModelIndex &, int first, int last) {
                                 note(k, false, first, h->entries().mid(first, last - first + 1));
                             });
            // The cleanup dialog, opened from the editor, removes values as it goes.
            QObject::connect(h, &QAbstractItemModel::rowsRemoved, m_context.get(),
                             [this, k](const QModelIndex &, int first, int last) {
                                 std::erase_if(m_added, [&](const Added &a) {
                                     return a.history == k && a.row >= first && a.row <= last;
                                 });
                                 for (Added &a : m_added)
                                     if (a.history == k && a.row > last) a.row -= last - first + 1;
                             });
            QObject::connect(h, &QAbstractItemModel::modelAboutToBeReset, m_context.get(),
                             [this, k, h] { keepWhole(k, h->entries()); });
        }
    }
    void stop() {
        m_context.reset();
        for (int k = 0; k < Record::TextCount; ++k) {
            m_changes[size_t(k)] = {};
            if (m_whole[size_t(k)]) {
                m_after[size_t(k)] = history(k)->entries();
                std::erase_if(m_added, [k](const Added &a) { return a.history == k; });
            }
        }
    }

    void takeBack() const {
        for (auto a = m_added.rbegin(); a != m_added.rend(); ++a) {
            ValueHistory *h = history(a->history);
            const int row = a->row < h->count() && h->at(a->row) == a->text
                                ? a->row
                                : int(h->entries().indexOf(a->text));
            if (row >= 0) h->removeAt(row);
        }
        refill(m_before);
    }
    void doAgain() const {
        for (const Added &a : m_added)
            history(a.history)->insertAt(a.row, a.text);
        refill(m_after);
    }

private:
    // Values put in at `row` or taken out from there.
    struct Change {
        bool inserted;
        int row;
        QStringList texts;
    };
    void note(int k, bool inserted, int row, QStringList texts) {
        if (!m_whole[size_t(k)]) m_changes[size_t(k)].push_back({inserted, row, std::move(texts)});
    }
    // History k as it was when the watch began: its list now, the changes
    // since undone, last first.
    void keepWhole(int k, TextList entries) {
        if (m_whole[size_t(k)]) return;
        std::vector<Change> &changes = m_changes[size_t(k)];
        for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
            if (c->inserted)
                entries.remove(c->row, c->texts.size());
            else
                for (qsizetype i = 0; i < c->texts.size(); ++i)
                    entries.insert(c->row + i, c->texts.at(i));
        }
        changes = {};
        m_before[size_t(k)] = std::move(entries);
        m_whole[size_t(k)] = true;
    }
    void refill(const std::array<TextList, Record::TextCount> &lists) const {
        for (int k = 0; k < Record::TextCount; ++k) {
            if (!m_whole[size_t(k)]) continue;
            history(k)->clear();
            history(k)->insertMany(lists[size_t(k)]); // in order already: kept as it is
        }
    }
    struct Added {
        int history;
        int row;
        QString text;
    };
    std::vector<Added> m_added;
    std::array<std::vector<Change>, Record::TextCount> m_changes;
    std::array<bool, Record::TextCount> m_whole{};
    std::array<TextList, Record::TextCount> m_before, m_after;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

class AddStep : public Step {
public:
    explicit AddStep(TDataBase *w)
        : Step(w, QStringLiteral("добавление записи")), m_selected(w->selectedRow()) {}
    void made() override {
        m_row = w->Records->count() - 1;
        m_record = w->Records->at(m_row);
        m_histories.stop();
    }

protected:
    void takeBack() override {
        w->Records->remove(m_row);
        m_histories.takeBack();
        // The record that was selected, else the one the new record followed.
        showRecord(w, m_selected >= 0 ? m_selected : m_row - 1);
    }
    void doAgain() override {
        m_histories.doAgain();
        w->Records->append(m_record);
        showRecord(w, m_row);
    }

private:
    int m_selected, m_row = -1;
    Record m_record;
    HistoryWatch m_histories;
};

class ChangeStep : public Step {
public:
    ChangeStep(TDataBase *w, int row)
        : Step(w, QStringLiteral("изменение записи")), m_row(row), m_before(w->Records->at(row)) {}
    void made() override {
        m_after = w->Records->at(m_row);
        m_histories.stop();
    }

protected:
    void takeBack() override {
        w->Records->setRecord(m_row, m_before);
        m_histories.takeBack();
        showRecord(w, m_row);
    }
    void doAgain() override {
        m_histories.doAgain();
        w->Records->setRecord(m_row, m_after);
        showRecord(w, m_row);
    }

private:
    int m_row;
    Record m_before, m_after;
    HistoryWatch m_histories;
};

class DeleteStep : public Step {
public:
    DeleteStep(TDataBase *w, int row)
        : Step(w, QStringLiteral("удаление записи")), m_row(row), m_record(w->Records->at(row)) {
        // Renumbering after the deletion replaces numbers that broke the rule
        // (a file from elsewhere); taking the deletion back cannot restore them.
        m_renumbers = !w->Records->numberedInTurnFrom(row + 1);
    }
    bool losesState() const override { return m_renumbers; }

protected:
    void takeBack() override {
        w->Records->insert(m_row, m_record);
        w->Records->renumberFrom(m_row);
        showRecord(w, m_row);
    }
    void doAgain() override {
        w->Records->remove(m_row);
        w->Records->renumberFrom(m_row);
        // As the deletion selects: the record that took its place, else the one before.
        showRecord(w, m_row < w->Records->count() ? m_row : m_row - 1);
    }

private:
    int m_row;
    Record m_record;
    bool m_renumbers = false;
};

class MoveStep : public Step {
public:
    MoveStep(TDataBase *w, int from, int to)
        : Step(w, to < from ? QStringLiteral("перемещение записи вверх")
                            : QStringLiteral("перемещение записи вниз")),
          m_from(from), m_to(to) {}

protected:
    void takeBack() override {
        w->Records->swapTexts(std::min(m_from, m_to), std::max(m_from, m_to));
        showRecord(w, m_from);
    }
    void doAgain() override {
        w->Records->swapTexts(std::min(m_from, m_to), std::max(m_from, m_to));
        showRecord(w, m_to);
    }

private:
    int m_from, m_to;
};

class CaptionStep : public Step {
public:
    CaptionStep(TDataBase *w, int column)
        : Step(w, QStringLiteral("изменение заголовка колонки")), m_column(column),
          m_before(w->Records->caption(column)) {}
    void made() override { m_after = w->Records->caption(m_column); }

protected:
    void takeBack() override { show(m_before); }
    void doAgain() override { show(m_after); }

private:
    void show(const QString &caption) {
        w->Records->setCaption(m_column, caption);
        w->PageControl->setCurrentWidget(w->SheetData);
        w->ListView->setFocus();
    }
    int m_column;
    QString m_before, m_after;
};

class HistoryRemovalStep : public Step {
public:
    HistoryRemovalStep(TDataBase *w, int k, int index)
        : Step(w, QStringLiteral("удаление из списка")), m_history(k), m_index(index),
          m_text(history(k)->at(index)) {}

protected:
    void takeBack() override { history(m_history)->insertAt(m_index, m_text); }
    void doAgain() override { history(m_history)->removeAt(m_index); }

private:
    int m_history, m_index;
    QString m_text;
};

class AppendStep : public Step {
public:
    AppendStep(TDataBase *w, const QString &text)
        : Step(w, text), m_first(w->Records->count()), m_selected(w->selectedRow()) {}
    void made() override {
        for (int r = m_first; r < w->Records->count(); ++r)
            m_records.push_back(w->Records->at(r));
        m_histories.stop();
    }

protected:
    void takeBack() override {
        w->Records->truncate(m_first);
        m_histories.takeBack();
        showRecord(w, m_selected >= 0 ? m_selected : m_first - 1);
    }
    void doAgain() override {
        m_histories.doAgain();
        w->Records->append(m_records);
        showRecord(w, m_first);
    }

private:
    int m_first, m_selected;
    // The records as the model holds them, appended again in one go.
    std::remove_cvref_t<decltype(std::declval<const RecordModel &>().records())> m_records;
    HistoryWatch m_histories;
};

} // namespace

// The name or the author field: what one visit changed, as one step. A visit
// ends when the field loses the focus to another control or a command starts.
class FieldEdit : public QObject {
public:
    FieldEdit(TUndo *undo, QLineEdit *field, const QString &stepText)
        : m_undo(undo), m_field(field), m_text(stepText), m_base(field->text()) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    }

    StepPtr take(TDataBase *w);
    // The field's text as it stands is where the next visit starts.
    void sync() {
        m_base = m_field->text();
        m_edited = false;
    }
    void set(const QString &text) {
        m_field->setText(text);
        sync();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_field) return false;
        if (event->type() == QEvent::FocusOut) {
            // A menu or another window taking the focus for a while ends no visit.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                m_undo->endFieldEdits();
        } else if (event->type() == QEvent::ShortcutOverride) {
            // The field would keep Undo and Redo to itself, a keystroke at a
            // time; here they take back the whole visit and then the
            // collection's steps, wherever the focus is.
            const QKeyCombination key = static_cast<QKeyEvent *>(event)->keyCombination();
            if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Z) ||
                key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
                key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y))
                return true;
        }
        return false;
    }

private:
    TUndo *m_undo;
    QLineEdit *m_field;
    QString m_text, m_base;
    bool m_edited = false;
};

namespace {

class FieldStep : public Step {
public:
    FieldStep(TDataBase *w, FieldEdit *field, const QString &text, QString before, QString after)
        : Step(w, text), m_field(field), m_before(std::move(before)), m_after(std::move(after)) {}

protected:
    void takeBack() override { show(m_before); }
    void doAgain() override { show(m_after); }

private:
    void show(const QString &text) {
        w->PageControl->setCurrentWidget(w->SheetPropeties);
        m_field->set(text);
    }
    FieldEdit *m_field;
    QString m_before, m_after;
};

} // namespace

StepPtr FieldEdit::take(TDataBase *w) {
    const QString now = m_field->text();
    if (!m_edited || now == m_base) {
        m_edited = false;
        return nullptr;
    }
    StepPtr step = std::make_unique<FieldStep>(w, this, m_text, m_base, now);
    sync();
    return step;
}

TUndo::TUndo(TDataBase *window) : QObject(window), w(window) {
    setObjectName(QStringLiteral("Undo"));
    const auto items = [this] {
        const auto show = [](QAction *a, const QString &caption, bool can, const QString &step) {
            a->setEnabled(can);
            a->setText(can ? caption + u' ' + step : caption);
        };
        show(w->mUndo, QStringLiteral("О&тменить"), m_stack.canUndo(), m_stack.undoText());
        show(w->mRedo, QStringLiteral("По&вторить"), m_stack.canRedo(), m_stack.redoText());
    };
    connect(&m_stack, &QUndoStack::indexChanged, this, items);
    connect(&m_stack, &QUndoStack::canUndoChanged, this, items);
    connect(&m_stack, &QUndoStack::canRedoChanged, this, items);
    items();
}

TUndo::~TUndo() {
    // The stack empties itself on destruction, after the menu items are gone.
    m_stack.disconnect(this);
}

StepPtr TUndo::beforeAdd() {
    return std::make_unique<AddStep>(w);
}
StepPtr TUndo::beforeChange(int row) {
    return std::make_unique<ChangeStep>(w, row);
}
StepPtr TUndo::beforeDelete(int row) {
    return std::make_unique<DeleteStep>(w, row);
}
StepPtr TUndo::beforeMove(int from, int to) {
    return std::make_unique<MoveStep>(w, from, to);
}
StepPtr TUndo::beforeCaption(int column) {
    return std::make_unique<CaptionStep>(w, column);
}
StepPtr TUndo::beforeHistoryRemoval(int k, int index) {
    return std::make_unique<HistoryRemovalStep>(w, k, index);
}
StepPtr TUndo::beforeAppend(const QString &text) {
    return std::make_unique<AppendStep>(w, text);
}

void TUndo::push(StepPtr step) {
    if (!step || m_busy) return;
    endFieldEdits();
    step->made();
    const bool loses = step->losesState();
    m_stack.push(step.release());
    if (loses) m_stack.resetClean();
}

void TUndo::attachFields(QLineEdit *name, QLineEdit *author) {
    m_name =
        std::make_unique<FieldEdit>(this, name, QStringLiteral("изменение названия коллекции"));
    m_author =
        std::make_unique<FieldEdit>(this, author, QStringLiteral("изменение автора коллекции"));
}

void TUndo::endFieldEdits() {
    if (m_busy || !m_name) return;
    for (FieldEdit *field : {m_name.get(), m_author.get()})
        if (StepPtr step = field->take(w)) m_stack.push(step.release());
}

void TUndo::undo() {
    endFieldEdits();
    if (!m_stack.canUndo()) return;
    const QString text = m_stack.undoText();
    {
        const QScopedValueRollback<bool> busy(m_busy, true);
        m_stack.undo();
    }
    afterStep(QStringLiteral("Отменено: ") + text);
}

void TUndo::redo() {
    endFieldEdits();
    if (!m_stack.canRedo()) return;
    const QString text = m_stack.redoText();
    {
        const QScopedValueRollback<bool> busy(m_busy, true);
        m_stack.redo();
    }
    afterStep(QStringLiteral("Повторено: ") + text);
}

void TUndo::afterStep(const QString &status) {
    w->Saved = m_stack.isClean();
    w->UpdateControl();
    w->StatusLine->setText(status);
}

void TUndo::setSaved() {
    endFieldEdits();
    m_stack.setClean();
}

void TUndo::clear(bool saved) {
    m_stack.clear();
    if (!saved) m_stack.resetClean();
    if (!m_name) return;
    m_name->sync();
    m_author->sync();
}

} // namespace talmera
