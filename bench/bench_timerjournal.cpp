// Speed of the running timer's journal: one write (the file encoded, written to a temporary file, synced, renamed,
// the folder synced), in the build folder's file system and in memory (/dev/shm), which leaves the cost of the
// program itself without the disk's flush; and a tick that writes nothing, against the same tick without a journal.
// The timed task is the middle one of a job of 10,000 tasks, in a tree of 100,000.

#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLClock.h"
#include "VLJob.h"
#include "VLTask.h"
#include "VLTimerJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {
VLBenchEnvironment* environment = nullptr;
VLManualClock* benchClock = nullptr;

std::unique_ptr<VLJobGroup> treeWithTimedJob()
{
    auto root = VLBenchTrees::makeTree(100);
    auto timed = std::make_unique<VLJob>();
    timed->setDisplayName(QStringLiteral("Timed"));
    for (int i = 0; i < 10000; ++i) {
        timed->insertTask(std::make_unique<VLTask>(double(i), QStringLiteral("Task %1").arg(i)), i);
    }
    timed->setSelectedTask(5000);
    root->insertChild(std::move(timed), 3);
    return root;
}

VLJobGroup& tree()
{
    static const std::unique_ptr<VLJobGroup> root = treeWithTimedJob();
    return *root;
}

VLJob& timedJob()
{
    return *tree().childAtIndex(3)->asJob();
}

// Arg 0: a folder in the build folder's file system (TMPDIR); 1: one in memory.
QString folderFor(const benchmark::State& state, const QString& name)
{
    if (state.range(0) == 0) {
        return environment->makeFolder(name);
    }
    const QString folder =
        QStringLiteral("/dev/shm/tarnwick-bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(name);
    QDir().mkpath(folder);
    return folder;
}

void journalWrite(benchmark::State& state)
{
    const QString folder = folderFor(state, QStringLiteral("journal-write"));
    if (state.range(0) == 1 && !QFileInfo(folder).isDir()) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    VLTimerJournal journal;
    journal.setFolder(folder);
    VLJob& job = timedJob();
    VLTask& task = *job.selectedTaskObject();
    journal.timerStarted(job, &task, benchClock->elapsed());
    std::vector<double> micros;
    QElapsedTimer clock;
    for (auto _ : state) {
        // Each tick comes the write interval after the last write: every one writes.
        benchClock->advance(VLTimerJournal::kWriteInterval);
        task.addSecondsToTime(VLTimerJournal::kWriteInterval);
        clock.start();
        journal.timerTicked(job, task, VLTimerJournal::kWriteInterval, benchClock->elapsed());
        micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    journal.timerStopped();
    journal.willSave();
    journal.didSave(true);
    if (state.range(0) == 1) {
        QDir(folder).removeRecursively();
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// The tick's own work on the task (the clock, the addition and its notice), with the journal or without.
void tick(benchmark::State& state, bool withJournal)
{
    VLTimerJournal journal;
    journal.setFolder(environment->makeFolder(QStringLiteral("journal-tick")));
    VLJob& job = timedJob();
    VLTask& task = *job.selectedTaskObject();
    double accounted = benchClock->elapsed();
    if (withJournal) {
        journal.timerStarted(job, &task, accounted);
    }
    for (auto _ : state) {
        // Ticks far closer than the write interval: none of them writes.
        benchClock->advance(1e-9);
        const double now = VLClock::elapsed();
        task.addSecondsToTime(now - accounted);
        if (withJournal) {
            journal.timerTicked(job, task, now - accounted, now);
        }
        accounted = now;
        benchmark::DoNotOptimize(accounted);
    }
    if (withJournal) {
        journal.timerStopped();
        journal.willSave();
        journal.didSave(true);
    }
}

void tickWithoutWrite(benchmark::State& state)
{
    tick(state, true);
}

void tickWithoutJournal(benchmark::State& state)
{
    tick(state, false);
}
} // namespace

BENCHMARK(journalWrite)->ArgName("in_memory")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(tickWithoutWrite)->Unit(benchmark::kNanosecond);
BENCHMARK(tickWithoutJournal)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VLBenchEnvironment env;
    environment = &env;
    VLManualClock clock;
    benchClock = &clock;
    VLClock::setCurrent(&clock);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VLClock::setCurrent(nullptr);
    return 0;
}
