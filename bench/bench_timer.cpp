// Speed of the timer's tick: one accounting tick, with the repaint it causes, while a job of 10,000 tasks is timed
// and shown, in trees of growing size. The tick touches one task, one table row and the title box, so its cost
// must not grow with the tree.

#include "KRAppController.h"
#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTimingEngine.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {
VLBenchEnvironment* environment = nullptr;

// A tree of `tasksPerJob` tasks in each of its 1,000 jobs, with one more job of 10,000 tasks at the top, selected.
std::unique_ptr<VLJobGroup> treeWithTimedJob(int tasksPerJob)
{
    auto root = VLBenchTrees::makeTree(tasksPerJob);
    auto timed = std::make_unique<VLJob>();
    timed->setDisplayName(QStringLiteral("Timed"));
    for (int i = 0; i < 10000; ++i) {
        timed->insertTask(std::make_unique<VLTask>(double(i), QStringLiteral("Task %1").arg(i)), i);
    }
    timed->setSelectedTask(5000);
    root->insertChild(std::move(timed), 0);
    return root;
}

void tick(benchmark::State& state)
{
    const int tasksPerJob = int(state.range(0));
    KRAppController controller;
    controller.jobs()->setRoot(treeWithTimedJob(tasksPerJob));
    VLMainWindow window;
    controller.awakeFromNib(&window);
    window.show();
    window.jobsOutlineView()->selectRow(0);
    controller.tasksArrayController()->setSelectionIndex(5000);
    QApplication::processEvents();
    controller.timingEngine().timerButtonAction();
    QApplication::processEvents();

    std::vector<double> micros;
    micros.reserve(100000);
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        controller.timingEngine().updateTime();
        // The repaint the tick asked for.
        QApplication::processEvents();
        micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    controller.timingEngine().timerButtonAction();
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["tree_tasks"] = double(VLBenchTrees::taskCount(*controller.jobs()->root()));
}
} // namespace

BENCHMARK(tick)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Iterations(2000);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KRAppController::initialize();
    VLBenchEnvironment env;
    environment = &env;
    qputenv("XDG_DATA_HOME", env.makeFolder(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", env.makeFolder(QStringLiteral("config")).toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
