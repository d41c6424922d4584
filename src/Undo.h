#pragma once

#include <QObject>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

class QLineEdit;
class TDataBase;

namespace talmera {

class FieldEdit;

// One change to the open collection that can be taken back. A handler makes
// the step just before it changes anything (the step notes what the change
// replaces), makes the change, then hands the step to TUndo::push, which lets
// it note what the change gave.
class Step : public QUndoCommand {
public:
    explicit Step(TDataBase *window, const QString &text) : QUndoCommand(text), w(window) {}

    // The change is made: note its outcome.
    virtual void made() {}
    // The state before this step cannot be given back exactly.
    virtual bool losesState() const { return false; }

    void undo() final { takeBack(); }
    // Pushing calls redo() once: the handler has done the change already.
    void redo() final {
        if (m_pushed) doAgain();
        m_pushed = true;
    }

protected:
    virtual void takeBack() = 0;
    virtual void doAgain() = 0;
    TDataBase *const w;

private:
    bool m_pushed = false;
};
using StepPtr = std::unique_ptr<Step>;

// The window's history of steps, and its Undo and Redo commands. Its clean
// state is the collection as last saved, opened or created.
class TUndo : public QObject {
    Q_OBJECT
public:
    explicit TUndo(TDataBase *window);
    ~TUndo() override;

    QUndoStack *stack() { return &m_stack; }

    // Steps for the changes of the handlers, made before the change.
    StepPtr beforeAdd();
    StepPtr beforeChange(int row);
    StepPtr beforeDelete(int row);
    // The record at `from` moves to `to`, the row next to it.
    StepPtr beforeMove(int from, int to);
    StepPtr beforeCaption(int column);
    StepPtr beforeHistoryRemoval(int history, int index);
    // Records appended at the end in one go, with the values they add to the
    // histories (an import).
    StepPtr beforeAppend(const QString &text);
    void push(StepPtr step);

    // Watches the info page's name and author fields once they are built.
    void attachFields(QLineEdit *name, QLineEdit *author);
    // Ends the edit of the name or the author in progress: one step per visit.
    void endFieldEdits();
    void undo();
    void redo();
    // The collection as it stands is the one in its file.
    void setSaved();
    // A new, opened or closed collection: no steps. A collection that differs
    // from its file (a recovered one) is not `saved`: no undoing gets there.
    void clear(bool saved = true);

private:
    void afterStep(const QString &status);

    TDataBase *const w;
    QUndoStack m_stack;
    std::unique_ptr<FieldEdit> m_name, m_author;
    bool m_busy = false;
};

} // namespace talmera
