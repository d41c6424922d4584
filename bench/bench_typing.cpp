// Typing into the record editor's name field at an X server, over histories
// of one value a record (uncapped), as a user who has catalogued for years
// has them. Each figure is one key: from the key event to the list of
// matches painted on the screen. Run at xcb (bench/run starts Xvfb).
#include "Change.h"
#include "Generate.h"
#include "Main.h"
#include "WindowMain.h"
#include "core/ValueHistory.h"
#include "platform/AppDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using bench::scratch;
using bench::waitExposed;

// The window with the uncapped collection of `records` records open, and the
// record editor shown over it with the focus in its name field.
QLineEdit *editorOver(int records) {
    if (!DataBase) {
        talmera::setExecutableDirForTesting(scratch().path());
        talmera::createForms()->show();
        waitExposed(DataBase);
    }
    const QString path = bench::ensureUncappedCollection(records);
    if (DataBase->FileName() != path) {
        if (QWidget *popup = QApplication::activePopupWidget()) popup->hide();
        ChangeDisk->hide();
        DataBase->Document->setSaved();
        DataBase->mCloseClick();
        DataBase->OpenFile(path);
        DataBase->PageControl->setCurrentWidget(DataBase->SheetData);
    }
    if (!ChangeDisk->isVisible()) {
        ChangeDisk->show();
        waitExposed(ChangeDisk);
        ChangeDisk->activateWindow();
    }
    QLineEdit *field = ChangeDisk->eName->lineEdit();
    field->setFocus();
    QCoreApplication::processEvents();
    return field;
}

// The list of matches under the name field: a window of its own.
QAbstractItemView *matchList() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"eNameMatches") return qobject_cast<QAbstractItemView *>(w);
    return nullptr;
}

// Lets the window finish what it has left to do (a long list is laid out
// in turns of the event loop), so that no earlier work falls into a figure.
void settle() {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The window that takes a key: the open list, or the editor.
QWindow *keyboardWindow() {
    QWidget *popup = QApplication::activePopupWidget();
    return (popup ? popup : ChangeDisk.operator->())->window()->windowHandle();
}

void typeKey(const QString &text) {
    QTest::sendKeyEvent(QTest::Press, keyboardWindow(), Qt::Key_unknown, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, keyboardWindow(), Qt::Key_unknown, text, Qt::NoModifier);
}

void clearField(QLineEdit *field) {
    QTest::keyClick(keyboardWindow(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keyboardWindow(), Qt::Key_Backspace);
    if (!field->text().isEmpty()) field->clear();
    settle();
}

// The time from a key pressed in the name field to the list of matches for
// the text it made painted and flushed to the X server: the first paint of
// the list after the field's text changed.
class KeyToPaint : public QObject {
public:
    explicit KeyToPaint(QLineEdit *field) : m_field(field) {
        m_list = matchList();
        m_list->viewport()->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    }
    double press(const std::function<void()> &key) {
        QElapsedTimer clock;
        clock.start();
        key();
        while (!m_painted && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!m_painted) return -1;
        QCoreApplication::processEvents(); // the frame flushed
        return double(clock.nsecsElapsed()) / 1e9;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_edited) m_painted = true;
        return false;
    }

private:
    QLineEdit *m_field;
    QAbstractItemView *m_list;
    bool m_edited = false;
    bool m_painted = false;
};

// range(0): records; range(1): 0 for the first letter (the whole history
// searched), 1 for the second (the first letter's matches narrowed), 2 for
// a Backspace back to one letter (the whole history again).
void BM_TypingInTheEditor(benchmark::State &state) {
    QLineEdit *field = editorOver(int(state.range(0)));
    const int which = int(state.range(1));
    for (auto _ : state) {
        clearField(field);
        if (which >= 1) typeKey(QStringLiteral("К"));
        if (which == 2) typeKey(QStringLiteral("и"));
        settle();
        KeyToPaint watch(field);
        const double seconds = watch.press([which] {
            if (which == 2)
                QTest::keyClick(keyboardWindow(), Qt::Key_Backspace);
            else
                typeKey(which == 0 ? QStringLiteral("К") : QStringLiteral("и"));
        });
        if (seconds < 0) {
            state.SkipWithError("the list was not painted");
            break;
        }
        state.SetIterationTime(seconds);
    }
    QAbstractItemView *list = matchList();
    state.counters["matches"] = list ? double(list->model()->rowCount()) : 0;
    state.counters["history_values"] = double(ChangeDisk->Histories[0]->count());
    state.SetLabel(std::array{"first letter", "second letter", "Backspace"}[which]);
}

// The search alone: the first letter's matches found in the name history,
// no list, no paint.
void BM_MatchesFound(benchmark::State &state) {
    editorOver(int(state.range(0)));
    const ValueHistory *history = ChangeDisk->Histories[0];
    qsizetype found = 0;
    for (auto _ : state)
        found = history->startingWith(QStringLiteral("К")).size();
    state.counters["matches"] = double(found);
}

double worst(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

// One key an iteration, fifteen keys a size: the median and the worst.
BENCHMARK(BM_TypingInTheEditor)
    ->ArgsProduct({{100000, 1000000, 3000000}, {0, 1, 2}})
    ->Iterations(1)
    ->Repetitions(15)
    ->ComputeStatistics("max", worst)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MatchesFound)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench::runWindowBenchmarks(argc, argv);
}
