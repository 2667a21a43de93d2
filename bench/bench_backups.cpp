// Speed of the dated backups, on the standard tree of 100,000 tasks: the first save of a day, which first copies the
// file that is there into the backups (written to a temporary file, synced, renamed, the folder synced, the old
// copies past the rule removed), against a later save of the same day that copies nothing; the copy alone; and the
// listing that the restore window shows, which decodes every backup.

#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLClock.h"
#include "VLJob.h"
#include "VLJobDataBackups.h"
#include "VLJobDataStore.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {
constexpr int kTasksPerJob = 100;

VLBenchEnvironment* environment = nullptr;
VLJobGroup* benchTree = nullptr;
VLManualClock* benchClock = nullptr;

qint64 taskCount()
{
    return VLBenchTrees::taskCount(*benchTree);
}

// Every save changes the file: the timer added a second.
void touchTree()
{
    VLTask* task = benchTree->firstJobInJobItem()->taskAtIndex(0);
    task->setSeconds(task->time() + 1.0);
}

void save(benchmark::State& state, bool firstOfTheDay)
{
    const QString folder =
        environment->makeFolder(QString::fromLatin1(firstOfTheDay ? "first-save-of-a-day" : "later-save"));
    VLJobDataStore store;
    // A file to copy, and for the later saves the day's backup already made.
    bool saved = bool(store.save(*benchTree, folder));
    touchTree();
    saved = store.save(*benchTree, folder) && saved;
    qint64 size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (firstOfTheDay) {
            benchClock->advance(24 * 3600.0);
        }
        touchTree();
        state.ResumeTiming();
        const VLJobDataStore::SaveOutcome outcome = store.save(*benchTree, folder);
        saved = saved && outcome;
        size = QFileInfo(outcome.path).size();
    }
    if (!saved) {
        state.SkipWithError("saving failed");
    }
    state.SetItemsProcessed(state.iterations() * taskCount());
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["backups"] = double(VLJobDataBackups(folder).dates().size());
}

void copyAlone(benchmark::State& state)
{
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*benchTree);
    VLJobDataBackups backups(environment->makeFolder(QStringLiteral("copy")));
    QDateTime date = benchClock->currentDateTime().toLocalTime();
    bool copied = true;
    for (auto _ : state) {
        date = date.addDays(1);
        QString error;
        copied = !backups.addBackup(bytes, date, &error).isEmpty() && copied;
    }
    if (!copied) {
        state.SkipWithError("the copy failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

void listing(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*benchTree);
    const QString folder = environment->makeFolder(QStringLiteral("listing-%1").arg(count));
    QDateTime date = benchClock->currentDateTime().toLocalTime();
    for (int i = 0; i < count; ++i) {
        QString error;
        VLJobDataBackups(folder).addBackup(bytes, date.addSecs(-60 * i), &error);
    }
    bool listed = true;
    for (auto _ : state) {
        // A window opened for the first time: nothing remembered.
        VLJobDataBackups backups(folder);
        listed = backups.backups().size() == count && listed;
    }
    if (!listed) {
        state.SkipWithError("the listing missed backups");
    }
    state.SetItemsProcessed(state.iterations() * count);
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
    environment = &env;
    VLManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    VLClock::setCurrent(&clock);
    benchClock = &clock;
    const std::unique_ptr<VLJobGroup> tree = VLBenchTrees::makeTree(kTasksPerJob);
    benchTree = tree.get();
    const std::string tasks = "/tasks:" + std::to_string(taskCount());

    benchmark::RegisterBenchmark(("firstSaveOfADay" + tasks).c_str(), save, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("laterSaveOfTheDay" + tasks).c_str(), save, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("backupCopy" + tasks).c_str(), copyAlone)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("listBackups" + tasks).c_str(), listing)
        ->Arg(14)
        ->Arg(34)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VLClock::setCurrent(nullptr);
    benchTree = nullptr;
    environment = nullptr;
    return 0;
}
