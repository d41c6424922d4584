// The window's own handlers on large collections, dialogs answered as soon
// as they are shown. Sizes are numbers of records; histories hold as many
// values as there are records, at most 100 000 each.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Generate.h"
#include "Main.h"
#include "core/ValueHistory.h"
#include "platform/AppDir.h"

#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &scratch() {
    static QTemporaryDir dir;
    return dir;
}

void waitExposed(QWidget *w) {
    while (!w->windowHandle() || !w->windowHandle()->isExposed())
        QCoreApplication::processEvents();
}

TDataBase *window() {
    if (!DataBase) {
        talmera::setExecutableDirForTesting(scratch().path());
        talmera::createForms()->show();
        waitExposed(DataBase);
    }
    return DataBase;
}

// The window with the collection of `records` records open on its data page.
TDataBase *openWith(int records) {
    TDataBase *w = window();
    const QString path = bench::ensureCollection(records);
    if (w->FileName != path || w->RecordCount() != records) {
        w->Saved = true;
        w->mCloseClick();
        w->OpenFile(path);
        w->PageControl->setCurrentWidget(w->SheetData);
        QCoreApplication::processEvents();
    }
    return w;
}

// Presses `button` of the next dialog as soon as it is shown.
void answerWith(QPushButton *button) {
    QTimer::singleShot(0, button, &QPushButton::click);
}

void answerMessageBox() {
    QTimer::singleShot(0, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
}

void BM_RawRead(benchmark::State &state) {
    const QString path = bench::ensureCollection(int(state.range(0)));
    qint64 size = 0;
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_bytes"] = double(size);
}

void BM_Open(benchmark::State &state) {
    const QString path = bench::ensureCollection(int(state.range(0)));
    TDataBase *w = window();
    w->PageControl->setCurrentWidget(w->SheetData);
    for (auto _ : state) {
        state.PauseTiming();
        w->Saved = true;
        w->mCloseClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w->OpenFile(path);
        QCoreApplication::processEvents(); // the list laid out and painted
    }
    state.counters["file_bytes"] = double(QFileInfo(path).size());
}

void BM_Save(benchmark::State &state) {
    TDataBase *w = openWith(int(state.range(0)));
    const QString target = scratch().filePath(QStringLiteral("saved.tlm"));
    for (auto _ : state) {
        w->FileName = target;
        w->Saved = false;
        w->mSaveClick();
    }
    state.counters["file_bytes"] = double(QFileInfo(target).size());
}

// From the top of the list to its end and back, painted each time.
void BM_ScrollEndToEnd(benchmark::State &state) {
    TDataBase *w = openWith(int(state.range(0)));
    for (auto _ : state) {
        w->ListView->scrollToBottom();
        QCoreApplication::processEvents();
        w->ListView->scrollToTop();
        QCoreApplication::processEvents();
    }
}

void BM_FindNoHit(benchmark::State &state) {
    TDataBase *w = openWith(int(state.range(0)));
    w->FindDialog->setFindText(QStringLiteral("нет такого текста"));
    for (auto _ : state) {
        w->ListView->setCurrentIndex(QModelIndex());
        answerMessageBox();
        w->FindDialogFind();
    }
}

void BM_EditorOk(benchmark::State &state) {
    openWith(int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i)
            ChangeDisk->setText(i, QStringLiteral("Новое значение %1").arg(++n));
        answerWith(ChangeDisk->BtnOk);
        ChangeDisk->exec();
        state.PauseTiming();
        for (ValueHistory *h : ChangeDisk->Histories)
            for (int k = h->count() - 1; k >= 0; --k)
                if (h->at(k).startsWith(QLatin1String("Новое значение"))) h->removeAt(k);
        state.ResumeTiming();
    }
    state.counters["history_values"] = double(ChangeDisk->Histories[0]->count());
}

void BM_Add(benchmark::State &state) {
    TDataBase *w = openWith(int(state.range(0)));
    for (auto _ : state) {
        answerWith(ChangeDisk->BtnOk);
        w->mpAddClick();
        state.PauseTiming();
        w->Records->remove(w->Records->count() - 1);
        state.ResumeTiming();
    }
}

void BM_DeleteFirst(benchmark::State &state) {
    TDataBase *w = openWith(int(state.range(0)));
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
    TDataBase *w = openWith(int(state.range(0)));
    w->selectRow(w->RecordCount() / 2, true);
    for (auto _ : state) {
        w->mpDownClick();
        if (w->selectedRow() >= w->RecordCount() - 1) w->selectRow(w->RecordCount() / 2, true);
    }
}

// From nothing to the program's main window on screen, and the same for a
// bare Qt main window: start-up costs beyond Qt's own.
void BM_StartupProgram(benchmark::State &state) {
    window()->Saved = true;
    talmera::destroyForms();
    for (auto _ : state) {
        talmera::createForms()->show();
        waitExposed(DataBase);
        state.PauseTiming();
        talmera::destroyForms();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Whole processes, from exec to the window shown: what a user waits for.
void BM_StartupProcess(benchmark::State &state) {
    const QString mode = state.range(0) == 2   ? QStringLiteral("program")
                         : state.range(0) == 1 ? QStringLiteral("minimal")
                                               : QStringLiteral("bare");
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral(TALMERA_BENCH_STARTUP), {mode});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) state.SkipWithError("did not start");
    }
    state.SetLabel(mode.toStdString());
}

void BM_StartupMinimalWindow(benchmark::State &state) {
    for (auto _ : state) {
        auto *w = new QMainWindow;
        w->show();
        waitExposed(w);
        state.PauseTiming();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_RawRead)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollEndToEnd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNoHit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOk)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFirst)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveDownInTheMiddle)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupMinimalWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupProcess)
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("window")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::quietOffscreen();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TApplication app(argc, argv);
    app.loadTranslations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (DataBase) DataBase->Saved = true;
    talmera::destroyForms();
    return 0;
}
