// Undo and redo on a large collection, through the window's own commands,
// each step with the list brought up to date on screen.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Generate.h"
#include "Main.h"
#include "WindowMain.h"
#include "platform/AppDir.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

// The window with the collection of `records` records open on its data page,
// the first record deleted: one step to take back.
TDataBase *withDeletion(int records) {
    static QTemporaryDir dir;
    if (!DataBase) {
        talmera::setExecutableDirForTesting(dir.path());
        talmera::createForms()->show();
        while (!DataBase->windowHandle() || !DataBase->windowHandle()->isExposed())
            QCoreApplication::processEvents();
    }
    TDataBase *w = DataBase;
    w->Document->setSaved();
    w->mCloseClick();
    w->OpenFile(bench::ensureCollection(records));
    w->PageControl->setCurrentWidget(w->SheetData);
    w->selectRow(0, true);
    QTimer::singleShot(0, AskForm->BitBtn1, &QPushButton::click);
    w->mpDeleteClick();
    QCoreApplication::processEvents();
    return w;
}

// Taking back the deletion of the first record: every record below it is
// renumbered, the worst place for a deletion.
void BM_UndoDeleteFirst(benchmark::State &state) {
    TDataBase *w = withDeletion(int(state.range(0)));
    for (auto _ : state) {
        w->mUndoClick();
        QCoreApplication::processEvents();
        state.PauseTiming();
        w->mRedoClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (w->RecordCount() != state.range(0) - 1) state.SkipWithError("the step did not come back");
}

void BM_RedoDeleteFirst(benchmark::State &state) {
    TDataBase *w = withDeletion(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        w->mUndoClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w->mRedoClick();
        QCoreApplication::processEvents();
    }
    if (w->RecordCount() != state.range(0) - 1) state.SkipWithError("the step did not come back");
}

// Each record command given once (not timed), then taken back with the list
// painted again (timed); the redo puts it back for the next round.
enum Command { Add, Change, Delete, Move };

void BM_UndoCommand(benchmark::State &state) {
    const auto command = Command(state.range(1));
    TDataBase *w = withDeletion(int(state.range(0)));
    w->mUndoClick();
    const int row = command == Delete ? 0 : w->RecordCount() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        w->selectRow(row, true);
        switch (command) {
        case Add:
            // New values for every field, so that the step takes them out again.
            QTimer::singleShot(0, [] {
                for (int i = 0; i < 5; ++i)
                    ChangeDisk->setText(i, QStringLiteral("Новое значение %1").arg(i));
                ChangeDisk->BtnOk->click();
            });
            w->mpAddClick();
            break;
        case Change:
            QTimer::singleShot(0, [] {
                for (int i = 0; i < 5; ++i)
                    ChangeDisk->setText(i, ChangeDisk->text(i) + QStringLiteral(" (иначе)"));
                ChangeDisk->BtnOk->click();
            });
            w->mpChangeClick();
            break;
        case Delete:
            QTimer::singleShot(0, AskForm->BitBtn1, &QPushButton::click);
            w->mpDeleteClick();
            break;
        case Move:
            w->mpDownClick();
            break;
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w->mUndoClick();
        QCoreApplication::processEvents();
    }
    if (w->mUndo->isEnabled()) state.SkipWithError("a step is left to take back");
    state.SetLabel(std::array{"add", "change", "delete the first", "move down"}[command]);
}

} // namespace

BENCHMARK(BM_UndoDeleteFirst)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoDeleteFirst)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoCommand)
    ->ArgsProduct({{1000000}, {Add, Change, Delete, Move}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench::runWindowBenchmarks(argc, argv);
}
