#pragma once

// The main() of the benchmarks that drive the program's window: the Russian
// locale, the real application object with its translations, and the forms
// torn down without a save question at the end.
#include "Application.h"
#include "Generate.h"
#include "Main.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace bench {

// Where a benchmark's window keeps its settings and files.
inline QTemporaryDir &scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Until the window system shows `w`.
inline void waitExposed(QWidget *w) {
    while (!w->windowHandle() || !w->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

inline int runWindowBenchmarks(int argc, char **argv) {
    // Offscreen unless told otherwise (bench/run also runs some at a real X server).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    quietOffscreen();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TApplication app(argc, argv);
    app.loadTranslations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (DataBase) DataBase->Document->setSaved();
    talmera::destroyForms();
    return 0;
}

} // namespace bench
