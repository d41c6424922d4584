#pragma once

// The main() of the benchmarks that drive the program's window: the Russian
// locale, the real application object with its translations, and the forms
// torn down without a save question at the end.
#include "Application.h"
#include "Generate.h"
#include "Main.h"

#include <QLocale>

#include <benchmark/benchmark.h>

namespace bench {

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
