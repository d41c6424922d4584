// Writes the benchmark collections: 1 000 to 1 000 000 records, and one with
// its histories unsorted; with --uncapped, those of the typing benchmark
// instead, whose histories hold one value a record (100 000 to 3 000 000).
// Usage: bench_generate [--uncapped] [DIR]
#include "Generate.h"

#include <QLocale>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const bool uncapped = argc > 1 && std::strcmp(argv[1], "--uncapped") == 0;
    if (uncapped) --argc, ++argv;
    if (argc > 1) qputenv("TALMERA_BENCH_DATA", argv[1]);
    if (uncapped) {
        for (int records : {100000, 1000000, 3000000}) {
            const QString path = bench::ensureUncappedCollection(records);
            std::printf("%s %lld bytes\n", qPrintable(path), QFileInfo(path).size());
        }
        return 0;
    }
    for (int records : {1000, 10000, 100000, 1000000}) {
        const QString path = bench::ensureCollection(records);
        std::printf("%s %lld bytes\n", qPrintable(path), QFileInfo(path).size());
    }
    const QString unsorted = bench::ensureCollection(100000, false);
    std::printf("%s %lld bytes\n", qPrintable(unsorted), QFileInfo(unsorted).size());
    return 0;
}
