// The views of the list without the window: a keystroke in the filter (the
// whole collection searched again) and a sort by a column, at 100 000 and
// 1 000 000 records of a generated collection.
#include "Generate.h"
#include "core/CollectionFile.h"
#include "document/RecordView.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>

namespace {

const RecordList &records(int n) {
    static std::map<int, RecordList> lists;
    auto it = lists.find(n);
    if (it == lists.end())
        it = lists.emplace(n, CollectionFile::read(bench::ensureCollection(n))->Records).first;
    return it->second;
}

// Each letter of a word typed: the filter after the first to the fourth.
void BM_FilterKeystroke(benchmark::State &state) {
    const RecordList &list = records(int(state.range(0)));
    const QString word = QStringLiteral("кино");
    const QString text = word.left(int(state.range(1)));
    size_t shown = 0;
    for (auto _ : state) {
        talmera::ViewQuery q;
        q.text = text;
        shown = talmera::computeView(list, q)->size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}

void BM_Sort(benchmark::State &state) {
    const RecordList &list = records(int(state.range(0)));
    for (auto _ : state) {
        talmera::ViewQuery q;
        q.sortColumn = int(state.range(1));
        benchmark::DoNotOptimize(talmera::computeView(list, q)->size());
    }
}

double worst(const std::vector<double> &v) {
    return *std::max_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_FilterKeystroke)
    ->ArgsProduct({{100000, 1000000}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly();
BENCHMARK(BM_Sort)
    ->ArgsProduct({{100000, 1000000}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("max", worst)
    ->ReportAggregatesOnly();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
