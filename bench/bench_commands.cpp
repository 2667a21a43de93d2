// Speed of the job commands in the whole application (controller, main window with its menu bar, offscreen): Reset
// Times on a job of 10,000 tasks, Delete and Duplicate of a group of 1,000 jobs with the save of a tree of 11,000
// jobs, the undo of that Delete (the same 1,000 jobs put back, open and selected, with the save), the import of an
// archive of 100,000 tasks, and one validation of the menu items over 10,000 rows.

#include "KRAppController.h"
#include "VLAlert.h"
#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLJob.h"
#include "VLJobCommands.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainMenu.h"
#include "VLMainWindow.h"
#include "VLPanels.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"
#include "VLUndoHistory.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

VLBenchEnvironment* environment = nullptr;

void writeDataFile(const VLJobGroup& root)
{
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tarnwick");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/jobData.twk"));
    file.open(QIODevice::WriteOnly);
    file.write(VLTreeArchiver::archivedDataWithRootObject(root));
}

// The application with the given tree as its job data, the window shown.
struct App
{
    KRAppController controller;
    VLMainWindow window;
    explicit App(const VLJobGroup& tree)
    {
        writeDataFile(tree);
        controller.awakeFromNib(&window);
        window.show();
        controller.applicationDidFinishLaunching();
        QApplication::processEvents();
    }
    VLJobOutlineView* outline() { return window.jobsOutlineView(); }
};

// The job list tree with a group of 1,000 jobs of 2 tasks at the top: 11,000 jobs.
std::unique_ptr<VLJobGroup> treeWithBigGroup()
{
    auto tree = VLBenchTrees::makeJobListTree();
    auto source = VLBenchTrees::makeTree({1, 1000, 2, 7});
    VLJobGroup* big = source->childAtIndex(0)->asGroup();
    big->setIsExpanded(true);
    tree->insertChild(source->removeChild(big), 0);
    return tree;
}

void resetTimes(benchmark::State& state)
{
    auto tree = std::make_unique<VLJobGroup>(-1);
    auto source = VLBenchTrees::makeTree({1, 1, 10000, 3});
    tree->insertChild(
        source->childAtIndex(0)->asGroup()->removeChild(source->childAtIndex(0)->asGroup()->childAtIndex(0)), 0);
    App app(*tree);
    app.outline()->selectRow(0);
    VLJob* job = app.controller.jobs()->currentJob();
    if (!job || job->taskCount() != 10000) {
        state.SkipWithError("no job of 10,000 tasks");
        return;
    }
    for (auto _ : state) {
        app.controller.jobCommands().resetJobTasksTimesAction();
        // The coalesced menu validation and the repaint of the task list.
        QApplication::processEvents();
        state.PauseTiming();
        for (const auto& task : job->tasks()) {
            task->setSeconds(1234.5);
        }
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tasks"] = double(job->taskCount());
}

void deleteGroupOf1000(benchmark::State& state)
{
    auto tree = treeWithBigGroup();
    const std::unique_ptr<VLJobViewItem> spare = tree->childAtIndex(0)->copy();
    App app(*tree);
    VLJobs* jobs = app.controller.jobs();
    for (auto _ : state) {
        app.outline()->selectRow(0);
        VLAlert::setNextAnswer(VLAlert::FirstButton);
        app.controller.jobCommands().removeJobAction(); // with the save
        QApplication::processEvents();
        state.PauseTiming();
        jobs->insertNode(jobs->root(), spare->copy(), 0);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void undoDeleteGroupOf1000(benchmark::State& state)
{
    auto tree = treeWithBigGroup();
    App app(*tree);
    VLUndoHistory& history = app.controller.undoHistory();
    for (auto _ : state) {
        state.PauseTiming();
        app.outline()->selectRow(0);
        VLAlert::setNextAnswer(VLAlert::FirstButton);
        app.controller.jobCommands().removeJobAction();
        QApplication::processEvents();
        state.ResumeTiming();
        history.undo(); // with the save
        QApplication::processEvents();
    }
    if (app.controller.jobs()->root()->childAtIndex(0)->asGroup()->numberOfChildren() != 1000) {
        state.SkipWithError("the group did not come back");
    }
}

void duplicateGroupOf1000(benchmark::State& state)
{
    auto tree = treeWithBigGroup();
    App app(*tree);
    VLJobs* jobs = app.controller.jobs();
    for (auto _ : state) {
        app.outline()->selectRow(0);
        app.controller.jobCommands().duplicateJobItemAction();
        app.controller.saveAllJobData();
        QApplication::processEvents();
        state.PauseTiming();
        jobs->removeNodes({jobs->root()->childAtIndex(1)});
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void import100000Tasks(benchmark::State& state)
{
    const QString path = environment->makeFolder(QStringLiteral("import")) + QStringLiteral("/Big.twk");
    {
        auto tree = VLBenchTrees::makeTree({10, 100, 100, 11});
        tree->setDisplayName(QStringLiteral("Big"));
        state.counters["archive_MB"] = double(VLBenchTrees::writeArchive(*tree, path)) / 1e6;
    }
    VLJobGroup empty(-1);
    App app(empty);
    VLJobs* jobs = app.controller.jobs();
    for (auto _ : state) {
        VLPanels::setNextFileNames({path});
        app.controller.jobCommands().importJobArchive();
        QApplication::processEvents();
        state.PauseTiming();
        if (jobs->jobCount() != 1) {
            state.SkipWithError("the archive was not imported");
            return;
        }
        jobs->removeNodes({jobs->root()->childAtIndex(0)});
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void menuValidation(benchmark::State& state)
{
    auto tree = VLBenchTrees::makeJobListTree();
    for (const auto& child : tree->childItems()) {
        if (VLJobGroup* group = child->asGroup()) {
            group->setIsExpanded(true);
        }
    }
    App app(*tree);
    // The largest group is the subject of the job summary: its total is summed at every validation.
    app.outline()->selectRow(0);
    state.counters["rows"] = double(app.outline()->numberOfRows());
    for (auto _ : state) {
        app.controller.mainMenu()->validateMenuItems();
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
    QApplication app(argc, argv);
    VLBenchEnvironment env;
    environment = &env;
    // The job data files of every run go into the benchmark's own folder.
    qputenv("XDG_DATA_HOME", env.makeFolder(QStringLiteral("data")).toUtf8());
    KRAppController::initialize();
    const auto add = [](const char* name, auto function) {
        return benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("reset_times/tasks:10000", resetTimes);
    add("delete_group_of_1000_jobs_with_save/jobs:11000", deleteGroupOf1000)->Iterations(5);
    add("undo_delete_group_of_1000_jobs_with_save/jobs:11000", undoDeleteGroupOf1000)->Iterations(5);
    add("duplicate_group_of_1000_jobs_with_save/jobs:11000", duplicateGroupOf1000)->Iterations(5);
    add("import_archive/tasks:100000", import100000Tasks)->Iterations(5);
    benchmark::RegisterBenchmark("menu_validation/rows:10000", menuValidation)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    environment = nullptr;
    return 0;
}
