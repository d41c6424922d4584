// Undo and redo on a large collection, through the window's own commands,
// each step with the list brought up to date on screen.
#include "Application.h"
#include "Ask.h"
#include "Generate.h"
#include "Main.h"
#include "Undo.h"
#include "WindowMain.h"
#include "platform/AppDir.h"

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
    w->Saved = true;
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

} // namespace

BENCHMARK(BM_UndoDeleteFirst)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoDeleteFirst)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench::runWindowBenchmarks(argc, argv);
}
