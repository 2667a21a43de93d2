// Speed of the text, CSV and XML exports of the whole tree, for trees of 10, 100 and 1000 tasks per job, with dates,
// seconds and notes shown (the widest form of each).

#include "VLBenchEnvironment.h"
#include "VLBenchMemory.h"
#include "VLBenchTreeCache.h"
#include "VLBenchTrees.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

VLBenchTreeCache* cache = nullptr;

using Export = QString (*)(const VLJobViewItem&);

QString text(const VLJobViewItem& node)
{
    return node.textSummaryWithIndent(0);
}

QString csv(const VLJobViewItem& node)
{
    return node.csvRepresentation();
}

QString xml(const VLJobViewItem& node)
{
    return node.XMLDescriptionWithIndent(0);
}

void exportTree(benchmark::State& state, int tasksPerJob, Export form)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    VLBenchMemory::resetPeak();
    const qint64 rss = VLBenchMemory::residentBytes();
    const qint64 faults = VLBenchMemory::minorFaults();
    qint64 characters = 0;
    for (auto _ : state) {
        const QString result = form(tree);
        benchmark::DoNotOptimize(result.constData());
        characters = result.size();
    }
    if (characters == 0) {
        state.SkipWithError("the export yielded nothing");
    }
    state.SetItemsProcessed(state.iterations() * tasks);
    // Bytes of the result as it is held (UTF-16).
    state.SetBytesProcessed(state.iterations() * characters * qint64(sizeof(QChar)));
    state.counters["rss_start_MB"] = double(rss) / 1e6;
    state.counters["peak_rss_MB"] = double(VLBenchMemory::peakResidentBytes()) / 1e6;
    // Pages touched for the first time, per export: on some machines they cost as much as the writing itself.
    state.counters["faults"] =
        benchmark::Counter(double(VLBenchMemory::minorFaults() - faults), benchmark::Counter::kAvgIterations);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QCoreApplication app(argc, argv);
    VLBenchEnvironment env;
    VLBenchTreeCache trees(env.makeFolder(QStringLiteral("trees")));
    cache = &trees;

    // Grouped by size so that each tree is generated once.
    const VLBenchTrees::Shape shape;
    for (const int tasksPerJob : {10, 100, 1000}) {
        const std::string tasks = std::to_string(tasksPerJob * shape.groupCount * shape.jobsPerGroup);
        const auto add = [&](const char* name, Export form) {
            benchmark::RegisterBenchmark((std::string(name) + "/tasks:" + tasks).c_str(), exportTree, tasksPerJob, form)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("text", text);
        add("csv", csv);
        add("xml", xml);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cache = nullptr;
    return 0;
}
