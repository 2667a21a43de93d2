// The job data files in the whole application (controller and main window, offscreen), on the benchmark tree with 10,
// 100 and 1000 tasks in each of its 1,000 jobs:
//
// - startLoad: the start's load: the file read, decoded and installed and the window wired to it, by `awakeFromNib`
//   with every observer of the model connected as at a real start; the counter "notifications" is what the load posts
//   on the notification centre;
// - quitAfterEdit: the quit's save right after a task changed, the save of that change still being written: from the
//   call of the orderly quit path until it returns, both files on the disk.

#include "KRAppController.h"
#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLDurableFile.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

namespace {

bool writeDataFile(int tasksPerJob)
{
    const auto tree = VLBenchTrees::makeTree(tasksPerJob);
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tarnwick");
    QDir().mkpath(folder);
    // On the disk, as an earlier save leaves it: the first save measured must not pay for writing this one out.
    QString error;
    return VLDurableFile::writeAtomically(folder + QStringLiteral("/jobData.twk"),
                                          VLTreeArchiver::archivedDataWithRootObject(*tree), &error);
}

void startLoad(benchmark::State& state, int tasksPerJob)
{
    if (!writeDataFile(tasksPerJob)) {
        state.SkipWithError("the job data file could not be written");
        return;
    }
    qint64 posted = 0;
    QObject counter;
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    QObject::connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, &counter, [&] { ++posted; });
    QObject::connect(center, &VLNotificationCenter::VLJobViewItemUpdatedNotification, &counter, [&] { ++posted; });
    QObject::connect(center, &VLNotificationCenter::propertyChanged, &counter, [&] { ++posted; });
    qint64 rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<KRAppController>();
        auto window = std::make_unique<VLMainWindow>();
        posted = 0;
        state.ResumeTiming();
        controller->awakeFromNib(window.get());
        state.PauseTiming();
        ++rounds;
        if (controller->jobs()->root()->numberOfChildren() == 0) {
            state.SkipWithError("nothing was loaded");
        }
        // Quitting and freeing are not part of the load; nothing is saved.
        window.reset();
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["notifications"] = double(posted);
    state.SetItemsProcessed(rounds * tasksPerJob * 1000);
}

void quitAfterEdit(benchmark::State& state, int tasksPerJob)
{
    if (!writeDataFile(tasksPerJob)) {
        state.SkipWithError("the job data file could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<KRAppController>();
        auto window = std::make_unique<VLMainWindow>();
        controller->awakeFromNib(window.get());
        VLJob* job = controller->jobs()->root()->firstJobInJobItem();
        job->taskAtIndex(0)->addSecondsToTime(1);
        controller->saveAllJobData();
        state.ResumeTiming();
        controller->applicationWillTerminate();
        state.PauseTiming();
        window.reset();
        controller.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    VLBenchEnvironment env;
    qputenv("XDG_DATA_HOME", env.makeFolder(QStringLiteral("data")).toUtf8());
    KRAppController::initialize();
    for (const int tasksPerJob : {10, 100, 1000}) {
        const std::string tasks = "/tasks:" + std::to_string(tasksPerJob * 1000);
        benchmark::RegisterBenchmark(("startLoad" + tasks).c_str(), startLoad, tasksPerJob)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("quitAfterEdit" + tasks).c_str(), quitAfterEdit, tasksPerJob)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
