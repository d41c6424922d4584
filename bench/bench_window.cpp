// The record commands of the real window on a large collection, dialogs
// answered as soon as they are shown.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Generate.h"
#include "Main.h"
#include "platform/AppDir.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 100000;

TDataBase *window() {
    static TDataBase *w = [] {
        static QTemporaryDir dir;
        talmera::setExecutableDirForTesting(dir.path());
        TDataBase *d = talmera::createForms();
        d->show();
        d->mNewClick();
        d->Records->append(bench::makeCollection(kRecords, 0).Records);
        d->PageControl->setCurrentWidget(d->SheetData);
        QCoreApplication::processEvents();
        return d;
    }();
    return w;
}

// Presses `button` of the next dialog as soon as it is shown.
void answerWith(QPushButton *button) {
    QTimer::singleShot(0, button, &QPushButton::click);
}

void BM_Add(benchmark::State &state) {
    TDataBase *w = window();
    for (auto _ : state) {
        answerWith(ChangeDisk->BtnOk);
        w->mpAddClick();
        state.PauseTiming();
        w->Records->remove(w->Records->count() - 1);
        state.ResumeTiming();
    }
}

void BM_DeleteFirst(benchmark::State &state) {
    TDataBase *w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w->selectRow(0, true);
        state.ResumeTiming();
        answerWith(AskForm->BitBtn1);
        w->mpDeleteClick();
        state.PauseTiming();
        w->Records->append(Record{w->RecordCount() + 1, {}});
        state.ResumeTiming();
    }
}

void BM_MoveDownInTheMiddle(benchmark::State &state) {
    TDataBase *w = window();
    w->selectRow(kRecords / 2, true);
    for (auto _ : state)
        w->mpDownClick();
}

} // namespace

BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveDownInTheMiddle)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window()->Saved = true;
    talmera::destroyForms();
    return 0;
}
