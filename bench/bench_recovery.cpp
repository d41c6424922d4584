// The window while recovery copies are written: the longest time the event
// loop is kept from the user during a burst of edits, with copies and without.
// A copy of 100 000 records is encoded and written off the UI thread; what the
// UI thread pays is the snapshot.
#include "Application.h"
#include "Generate.h"
#include "Main.h"
#include "WindowMain.h"
#include "platform/AppDir.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &scratch() {
    static QTemporaryDir dir;
    return dir;
}

TDataBase *openWith(int records) {
    if (!DataBase) {
        talmera::setExecutableDirForTesting(scratch().path());
        talmera::createForms()->show();
        while (!DataBase->windowHandle() || !DataBase->windowHandle()->isExposed())
            QCoreApplication::processEvents();
    }
    TDataBase *w = DataBase;
    const QString path = bench::ensureCollection(records);
    if (w->FileName() != path) {
        w->Document->setSaved();
        w->mCloseClick();
        w->OpenFile(path);
        w->PageControl->setCurrentWidget(w->SheetData);
        QCoreApplication::processEvents();
    }
    return w;
}

// Edits every few milliseconds for three seconds; between two edits the event
// loop runs, and the longest of those runs is the stall. Copies are asked for
// 50 ms after an edit and at the latest 250 ms after the first one not yet
// written, so many are written during the burst.
void BM_EditBurst(benchmark::State &state) {
    const bool copies = state.range(1) != 0;
    TDataBase *w = openWith(int(state.range(0)));
    if (copies && !w->RecoveryCopies) {
        w->startRecovery();
        w->RecoveryCopies->setDelays(50, 250);
    }
    int written = 0;
    if (copies)
        QObject::connect(w->RecoveryCopies, &Recovery::written, w, [&written] { ++written; });
    double longest = 0;
    int edits = 0;
    for (auto _ : state) {
        QElapsedTimer burst;
        burst.start();
        while (burst.elapsed() < 3000) {
            const int row = (edits * 7919) % w->RecordCount();
            Record r = w->Records->at(row);
            r.Texts[4] = QStringLiteral("правка %1").arg(++edits);
            w->Records->setRecord(row, std::move(r));
            w->Document->setUnsaved();
            w->UpdateControl();
            QElapsedTimer loop;
            loop.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, loop.nsecsElapsed() / 1e6);
            QThread::msleep(5);
        }
        if (copies) w->RecoveryCopies->wait();
        QCoreApplication::processEvents();
    }
    if (copies) w->RecoveryCopies->discard();
    state.counters["longest_stall_ms"] = longest;
    state.counters["edits"] = edits;
    state.counters["copies_written"] = written;
}

void BM_Snapshot(benchmark::State &state) {
    TDataBase *w = openWith(int(state.range(0)));
    for (auto _ : state) {
        Recovery::Snapshot s = w->snapshot();
        benchmark::DoNotOptimize(s.collection.Records.size());
        state.PauseTiming();
        s = {};
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Snapshot)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditBurst)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->ArgNames({"records", "copies"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The copies go to a home of the benchmark's own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    return bench::runWindowBenchmarks(argc, argv);
}
