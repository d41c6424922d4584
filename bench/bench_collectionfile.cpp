// Encoding and decoding a large collection, and loading its value histories.
#include "Generate.h"
#include "core/CollectionFile.h"
#include "core/Cp1251.h"
#include "core/ValueHistory.h"

#include <QLocale>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 100000;
constexpr int kHistory = 100000;

const Collection &large() {
    static const Collection c = bench::makeCollection(kRecords, kHistory);
    return c;
}

const QByteArray &largeBytes() {
    static const QByteArray bytes = CollectionFile::encode(large());
    return bytes;
}

void BM_Encode(benchmark::State &state) {
    const Collection &c = large(); // made outside the timed loop
    for (auto _ : state) {
        QByteArray bytes = CollectionFile::encode(c);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * largeBytes().size());
}

void BM_Decode(benchmark::State &state) {
    const QByteArray &bytes = largeBytes();
    for (auto _ : state) {
        std::optional<Collection> c = CollectionFile::decode(bytes);
        benchmark::DoNotOptimize(c->Records.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The five histories of a file the program wrote, into the editor's models.
void BM_LoadHistories(benchmark::State &state) {
    const bool sorted = state.range(0) != 0;
    static const Collection unsorted = bench::makeCollection(0, kHistory, false);
    const Collection &c = sorted ? large() : unsorted; // made outside the timed loop
    for (auto _ : state) {
        ValueHistory histories[5];
        for (int h = 0; h < 5; ++h)
            histories[h].insertMany(c.Histories[size_t(h)]);
        benchmark::DoNotOptimize(histories[4].count());
    }
    state.SetItemsProcessed(state.iterations() * 5 * kHistory);
}

// A find step that meets no hit: every record's texts read once, from the
// blocks as a file holds them; no window, no dialog.
void BM_FindInRecords(benchmark::State &state) {
    static const Collection c = *CollectionFile::decode(largeBytes());
    QByteArray needle;
    Cp1251::encode(u"нет такого текста", needle);
    for (auto _ : state)
        benchmark::DoNotOptimize(c.Records.find(0, needle));
    state.SetItemsProcessed(state.iterations() * qint64(c.Records.size()));
}

} // namespace

BENCHMARK(BM_FindInRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHistories)->Arg(1)->ArgName("sorted")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHistories)->Arg(0)->ArgName("sorted")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
