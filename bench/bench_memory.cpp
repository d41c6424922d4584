// Peak memory of the program with a collection open, against the empty
// program and the file's size. Usage: bench_memory RECORDS
// Prints one line of JSON. Each size runs in a process of its own, since the
// peak only ever grows.
#include "Application.h"
#include "Generate.h"
#include "Main.h"
#include "platform/AppDir.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <sys/resource.h>

namespace {

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_memory RECORDS\n");
        return 2;
    }
    const int records = QByteArray(argv[1]).toInt();
    const QString path = bench::ensureCollection(records);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::quietOffscreen();
    // A Russian user's order: the one the collections' histories were written in.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TApplication app(argc, argv);
    QTemporaryDir dir;
    talmera::setExecutableDirForTesting(dir.path());
    TDataBase *w = talmera::createForms();
    w->show();
    while (!w->windowHandle()->isExposed())
        QCoreApplication::processEvents();
    const long empty = peakKiB();
    w->OpenFile(path);
    QCoreApplication::processEvents();
    const long opened = peakKiB();
    std::printf("{\"records\": %d, \"file_bytes\": %lld, \"empty_kib\": %ld, \"peak_kib\": %ld, "
                "\"open\": %s}\n",
                records, QFileInfo(path).size(), empty, opened, w->Opened ? "true" : "false");
    w->Document->setSaved();
    talmera::destroyForms();
    return 0;
}
