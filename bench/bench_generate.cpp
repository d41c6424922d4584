// Writes the benchmark collections: 1 000 to 1 000 000 records, and one with
// its histories unsorted. Usage: bench_generate [DIR]
#include "Generate.h"

#include <QLocale>

#include <cstdio>

int main(int argc, char **argv) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (argc > 1) qputenv("TALMERA_BENCH_DATA", argv[1]);
    for (int records : {1000, 10000, 100000, 1000000}) {
        const QString path = bench::ensureCollection(records);
        std::printf("%s %lld bytes\n", qPrintable(path), QFileInfo(path).size());
    }
    const QString unsorted = bench::ensureCollection(100000, false);
    std::printf("%s %lld bytes\n", qPrintable(unsorted), QFileInfo(unsorted).size());
    return 0;
}
