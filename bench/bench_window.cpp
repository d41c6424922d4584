// The window's own handlers on large collections, dialogs answered as soon
// as they are shown. Sizes are numbers of records; histories hold as many
// values as there are records, at most 100 000 each.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Generate.h"
#include "Main.h"
#include "WindowMain.h"
#include "core/ValueHistory.h"
#include "platform/AppDir.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using bench::scratch;
using bench::waitExposed;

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
    if (w->FileName() != path || w->RecordCount() != records) {
        w->Document->setSaved();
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

// The limit for Open: the file's bytes read with read(), warm from the page
// cache, through one page-aligned 128 KiB buffer used over and over, as `cat`
// reads: the bytes stay in the processor's cache, which is as fast as reading
// gets.
void BM_RawRead(benchmark::State &state) {
    const QString path = bench::ensureCollection(int(state.range(0)));
    constexpr size_t bufferSize = 128 << 10;
    static char *const buffer = [] {
        auto *b = static_cast<char *>(std::aligned_alloc(4096, bufferSize));
        std::memset(b, 1, bufferSize);
        return b;
    }();
    const qint64 size = QFileInfo(path).size();
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        qint64 got = 0;
        for (ssize_t n; (n = ::read(fd, buffer, bufferSize)) > 0;)
            got += n;
        ::close(fd);
        if (got != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_bytes"] = double(size);
}

// The limit for Save: the same bytes written and flushed to the disk (write,
// fsync) in the same directory, in pieces of the size Save writes.
void BM_RawWrite(benchmark::State &state) {
    const QString path = bench::ensureCollection(int(state.range(0)));
    QFile source(path);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    const QByteArray target = QFile::encodeName(scratch().filePath(QStringLiteral("raw.tlm")));
    for (auto _ : state) {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + at,
                                      size_t(std::min<qsizetype>(1 << 20, bytes.size() - at)));
            if (n <= 0) {
                state.SkipWithError("write failed");
                break;
            }
            at += n;
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_Open(benchmark::State &state) {
    const QString path = bench::ensureCollection(int(state.range(0)));
    TDataBase *w = window();
    w->PageControl->setCurrentWidget(w->SheetData);
    for (auto _ : state) {
        state.PauseTiming();
        w->Document->setSaved();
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
        w->Document->setFileName(target);
        w->Document->setUnsaved();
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
    TDataBase *w = openWith(int(state.range(0)));
    w->selectRow(0, true);
    int n = 0;
    for (auto _ : state) {
        // Five new values confirmed: they go into the histories with the record.
        ++n;
        QTimer::singleShot(0, [n] {
            for (int i = 0; i < 5; ++i)
                ChangeDisk->setText(i, QStringLiteral("Новое значение %1").arg(n));
            ChangeDisk->BtnOk->click();
        });
        w->mpChangeClick();
        state.PauseTiming();
        w->mUndoClick();
        state.ResumeTiming();
    }
    w->Document->setSaved();
    state.counters["history_values"] = double(ChangeDisk->Histories[0]->count());
}

// One letter typed in the record editor's name field: its list of matches
// found among 100 000 history values and shown.
void BM_TypeALetter(benchmark::State &state) {
    openWith(int(state.range(0)));
    ChangeDisk->show();
    QLineEdit *field = ChangeDisk->eName->lineEdit();
    field->setFocus();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        field->setText(QStringLiteral("К"));
        emit field->textEdited(field->text());
        QCoreApplication::processEvents(); // the list shown
        state.PauseTiming();
        field->clear();
        emit field->textEdited(QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ChangeDisk->hide();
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

void BM_ChangeInTheMiddle(benchmark::State &state) {
    TDataBase *w = openWith(int(state.range(0)));
    w->selectRow(w->RecordCount() / 2, true);
    for (auto _ : state) {
        answerWith(ChangeDisk->BtnOk);
        w->mpChangeClick();
    }
}

// One record command, the first after Open: whatever Open left for the first
// change to pay shows here.
enum Command { Add, Change, Delete, Move };

void runCommand(TDataBase *w, Command c) {
    switch (c) {
    case Add:
        answerWith(ChangeDisk->BtnOk);
        w->mpAddClick();
        break;
    case Change:
        answerWith(ChangeDisk->BtnOk);
        w->mpChangeClick();
        break;
    case Delete:
        answerWith(AskForm->BitBtn1);
        w->mpDeleteClick();
        break;
    case Move:
        w->mpDownClick();
        break;
    }
}

// The timed part, out of line so that a profiler can tell it from the Open
// before it (callgrind --toggle-collect=*firstCommand*).
[[gnu::noinline]] void firstCommand(TDataBase *w, Command c) {
    runCommand(w, c);
    QCoreApplication::processEvents(); // the list painted again
}

void BM_FirstCommandAfterOpen(benchmark::State &state) {
    const auto command = Command(state.range(1));
    const QString path = bench::ensureCollection(int(state.range(0)));
    TDataBase *w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w->Document->setSaved();
        w->mCloseClick();
        w->OpenFile(path);
        w->PageControl->setCurrentWidget(w->SheetData);
        w->selectRow(command == Delete ? 0 : w->RecordCount() / 2, true);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        firstCommand(w, command);
    }
    state.SetLabel(std::array{"add", "change", "delete the first", "move down"}[command]);
}

// The longest the window goes without handling its events while a large
// collection is opened or saved: the largest gap between two turns of its
// event loop, from the command's start to the list painted.
void BM_LongestStall(benchmark::State &state) {
    const bool save = state.range(1) != 0;
    const QString path = bench::ensureCollection(int(state.range(0)));
    TDataBase *w = save ? openWith(int(state.range(0))) : window();
    const QString target = scratch().filePath(QStringLiteral("stall.tlm"));
    for (auto _ : state) {
        if (!save) {
            w->Document->setSaved();
            w->mCloseClick();
            QCoreApplication::processEvents();
        }
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.nsecsElapsed() - last);
            last = clock.nsecsElapsed();
        });
        turn.start();
        clock.start();
        if (save) {
            w->Document->setFileName(target);
            w->Document->setUnsaved();
            w->mSaveClick();
        } else {
            w->OpenFile(path);
            w->PageControl->setCurrentWidget(w->SheetData);
        }
        QCoreApplication::processEvents(); // painted
        longest = std::max(longest, clock.nsecsElapsed() - last);
        state.SetIterationTime(double(longest) / 1e9);
    }
    state.SetLabel(save ? "Save" : "Open");
}

// From nothing to the program's main window on screen, and the same for a
// bare Qt main window: start-up costs beyond Qt's own.
void BM_StartupProgram(benchmark::State &state) {
    window()->Document->setSaved();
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

// Whole processes, from their start to their window shown: bench_startup
// says when its window is exposed; its exit is not timed.
void BM_StartupProcess(benchmark::State &state) {
    const QString mode = state.range(0) == 2   ? QStringLiteral("program")
                         : state.range(0) == 1 ? QStringLiteral("minimal")
                                               : QStringLiteral("bare");
    for (auto _ : state) {
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral(TALMERA_BENCH_STARTUP), {mode});
        while (!p.canReadLine() && p.waitForReadyRead(30000)) {
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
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
BENCHMARK(BM_RawWrite)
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
BENCHMARK(BM_TypeALetter)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeInTheMiddle)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFirst)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveDownInTheMiddle)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// One command a time after each Open: fifteen of them for a steady median.
BENCHMARK(BM_FirstCommandAfterOpen)
    ->ArgsProduct({{1000000}, {Add, Change, Delete, Move}})
    ->Iterations(1)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestStall)
    ->ArgsProduct({{1000000}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupMinimalWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupProcess)
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("window")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench::runWindowBenchmarks(argc, argv);
}
