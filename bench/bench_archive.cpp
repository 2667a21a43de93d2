// Speed of the job data files: encoding the whole tree, decoding it, saving both files, and the load at start-up
// (both files on disk, the tree installed in the job tree controller), for trees of 10, 100 and 1000 tasks per job;
// and the refusal of a small file that stands for a huge tree (6 MB whose 200,000 tasks name one text of 1 MiB).
//
// The snapshot's archive, as the store's thread encodes it ("encode_snapshot").
//
// What a save costs the window's thread, and the two ways of telling an unchanged tree: the snapshot a save takes
// when no job changed ("snapshot") and when every job did ("snapshot_cold"), comparing it with the last one written
// ("compare"), against encoding the tree and hashing the bytes ("encode_hash"); and a save of a tree the files already
// hold ("save_unchanged").

#include "VLBenchEnvironment.h"
#include "VLBenchMemory.h"
#include "VLBenchTreeCache.h"
#include "VLBenchTrees.h"
#include "VLJob.h"
#include "VLJobDataStore.h"
#include "VLJobs.h"
#include "VLSharedTextArchive.h"
#include "VLTreeArchiver.h"
#include "VLTreeSnapshot.h"
#include "VLTreeUnarchiver.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

VLBenchTreeCache* cache = nullptr;
VLBenchEnvironment* environment = nullptr;

struct MemoryAtStart
{
    qint64 resident = 0;
    qint64 faults = 0;
};

MemoryAtStart startMeasuringMemory()
{
    VLBenchMemory::resetPeak();
    return {VLBenchMemory::residentBytes(), VLBenchMemory::minorFaults()};
}

// Items are tasks, so the rates of every size compare directly. The peak counts from the benchmark's start; the
// page faults are per round, paused parts included.
void report(benchmark::State& state, qint64 tasks, qint64 bytes, const MemoryAtStart& start)
{
    state.SetItemsProcessed(state.iterations() * tasks);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rss_start_MB"] = double(start.resident) / 1e6;
    state.counters["peak_rss_MB"] = double(VLBenchMemory::peakResidentBytes()) / 1e6;
    state.counters["faults"] =
        benchmark::Counter(double(VLBenchMemory::minorFaults() - start.faults), benchmark::Counter::kAvgIterations);
}

void encode(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    const MemoryAtStart start = startMeasuringMemory();
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(tree);
        benchmark::DoNotOptimize(bytes.constData());
        size = bytes.size();
    }
    if (size == 0) {
        state.SkipWithError("the archiver yielded no bytes");
    }
    report(state, tasks, size, start);
}

// What the store's thread spends on a save before it writes: the snapshot's archive.
void encodeSnapshot(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    const VLTreeSnapshot snapshot = VLTreeSnapshot::of(tree);
    const MemoryAtStart start = startMeasuringMemory();
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = snapshot.encode();
        benchmark::DoNotOptimize(bytes.constData());
        size = bytes.size();
    }
    if (size == 0) {
        state.SkipWithError("the archiver yielded no bytes");
    }
    report(state, tasks, size, start);
}

void decode(benchmark::State& state, int tasksPerJob)
{
    const QByteArray& bytes = cache->bytes(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    if (bytes.isEmpty()) {
        state.SkipWithError("the archiver yielded no bytes");
        return;
    }
    const MemoryAtStart start = startMeasuringMemory();
    QString error;
    for (auto _ : state) {
        VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
        if (!result) {
            error = result.error;
        }
        // Releasing the decoded tree is not part of decoding.
        state.PauseTiming();
        result.root.reset();
        state.ResumeTiming();
    }
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
    }
    report(state, tasks, bytes.size(), start);
}

void save(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    const QString folder = environment->makeFolder(QStringLiteral("save-%1").arg(tasks));
    const MemoryAtStart start = startMeasuringMemory();
    bool saved = true;
    for (auto _ : state) {
        // A store of its own each round: one that wrote this tree already would write nothing.
        VLJobDataStore store;
        saved = store.save(tree, folder) && saved;
    }
    if (!saved) {
        state.SkipWithError("saving failed");
    }
    // Both files are written: twice the encoded size.
    report(state, tasks, 2 * cache->bytes(tasksPerJob).size(), start);
}

void saveUnchanged(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    const QString folder = environment->makeFolder(QStringLiteral("save-unchanged-%1").arg(tasks));
    VLJobDataStore store;
    if (!store.save(tree, folder)) {
        state.SkipWithError("saving failed");
        return;
    }
    const MemoryAtStart start = startMeasuringMemory();
    bool saved = true;
    for (auto _ : state) {
        saved = store.save(tree, folder) && saved;
    }
    if (!saved) {
        state.SkipWithError("saving failed");
    }
    report(state, tasks, 0, start);
}

void snapshot(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    // Every job's copy of its tasks is made once, as by an earlier save.
    const VLTreeSnapshot first = VLTreeSnapshot::of(tree);
    const MemoryAtStart start = startMeasuringMemory();
    for (auto _ : state) {
        const VLTreeSnapshot taken = VLTreeSnapshot::of(tree);
        benchmark::DoNotOptimize(taken.nodes().data());
    }
    report(state, tasks, 0, start);
}

void collectJobs(const VLJobViewItem& node, std::vector<const VLJob*>& jobs)
{
    if (const VLJob* job = node.asJob()) {
        jobs.push_back(job);
        return;
    }
    for (const auto& child : node.asGroup()->childItems()) {
        collectJobs(*child, jobs);
    }
}

void snapshotCold(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    std::vector<const VLJob*> jobs;
    collectJobs(tree, jobs);
    const MemoryAtStart start = startMeasuringMemory();
    for (auto _ : state) {
        // What a snapshot costs when every job changed since the last: each job's tasks copied again.
        std::vector<std::shared_ptr<const VLTaskListSnapshot>> lists;
        lists.reserve(jobs.size());
        for (const VLJob* job : jobs) {
            lists.push_back(VLTaskListSnapshot::of(*job));
        }
        benchmark::DoNotOptimize(lists.data());
        state.PauseTiming();
        lists.clear();
        state.ResumeTiming();
    }
    report(state, tasks, 0, start);
}

void compare(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    const VLTreeSnapshot written = VLTreeSnapshot::of(tree);
    const VLTreeSnapshot now = VLTreeSnapshot::of(tree);
    const MemoryAtStart start = startMeasuringMemory();
    bool same = true;
    for (auto _ : state) {
        same = now.holdsTheSameAs(written) && same;
    }
    if (!same) {
        state.SkipWithError("the snapshots differ");
    }
    report(state, tasks, 0, start);
}

void encodeHash(benchmark::State& state, int tasksPerJob)
{
    const VLJobGroup& tree = cache->tree(tasksPerJob);
    const qint64 tasks = cache->taskCount(tasksPerJob);
    const MemoryAtStart start = startMeasuringMemory();
    size_t digest = 0;
    for (auto _ : state) {
        digest ^= qHash(VLTreeArchiver::archivedDataWithRootObject(tree));
    }
    benchmark::DoNotOptimize(digest);
    report(state, tasks, cache->bytes(tasksPerJob).size(), start);
}

void load(benchmark::State& state, int tasksPerJob)
{
    const qint64 tasks = cache->taskCount(tasksPerJob);
    const qint64 size = cache->bytes(tasksPerJob).size();
    const QString folder = cache->dataFolder(tasksPerJob);
    if (folder.isEmpty()) {
        state.SkipWithError("the job data files could not be written");
        return;
    }
    // The job tree controller exists while the files are read, as at start-up, so it sees every decoded node's
    // notification.
    VLJobs jobs;
    const MemoryAtStart start = startMeasuringMemory();
    bool loaded = true;
    for (auto _ : state) {
        VLJobDataStore store;
        VLJobDataStore::LoadOutcome outcome = store.load(folder);
        loaded = loaded && outcome.root && !outcome.failed;
        jobs.setRoot(std::move(outcome.root));
        // Releasing the tree of the previous round is not part of loading.
        state.PauseTiming();
        jobs.setRoot(std::make_unique<VLJobGroup>(-1));
        state.ResumeTiming();
    }
    if (!loaded) {
        state.SkipWithError("the job data files did not load");
    }
    report(state, tasks, size, start);
}

void refuseSharedText(benchmark::State& state)
{
    const QByteArray bytes = VLSharedTextArchive::make(1024 * 1024, 200000);
    const MemoryAtStart start = startMeasuringMemory();
    bool refused = true;
    for (auto _ : state) {
        const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
        refused = refused && !result;
    }
    if (!refused) {
        state.SkipWithError("the file was accepted");
    }
    report(state, 200000, bytes.size(), start);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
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
    environment = &env;
    cache = &trees;

    benchmark::RegisterBenchmark("refuseSharedText/tasks:200000", refuseSharedText)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Grouped by size so that each tree is generated once.
    const VLBenchTrees::Shape shape;
    for (const int tasksPerJob : {10, 100, 1000}) {
        const std::string tasks = std::to_string(tasksPerJob * shape.groupCount * shape.jobsPerGroup);
        const auto add = [&](const char* name, void (*function)(benchmark::State&, int)) {
            benchmark::RegisterBenchmark((std::string(name) + "/tasks:" + tasks).c_str(), function, tasksPerJob)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("encode", encode);
        add("encode_snapshot", encodeSnapshot);
        add("decode", decode);
        add("save", save);
        add("save_unchanged", saveUnchanged);
        add("snapshot", snapshot);
        add("snapshot_cold", snapshotCold);
        add("compare", compare);
        add("encode_hash", encodeHash);
        add("load", load);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cache = nullptr;
    environment = nullptr;
    return 0;
}
