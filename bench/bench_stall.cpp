// bench_stall TASKS_PER_JOB...: the longest stall of the event loop in the whole application (controller and main
// window, offscreen) around the edits that save, on the benchmark tree with TASKS_PER_JOB tasks in each of its 1,000
// jobs: a rename of a job through the job list's title editor, an edit of a task's description through the task
// table's editor, and the periodic save; then the quit with its save.
//
// A stall is the longest gap between two consecutive runs of a 1 ms timer from just before the operation until
// 300 ms after it returned (what it queued runs in that time too); each operation runs five times and the median and
// the largest of the five stalls are printed. The quit is timed from the call of the orderly quit path to the end of
// the controller and the window, the tree freed with them, as when the program ends.

#include "KRAppController.h"
#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLFieldEditorTextView.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLTaskTable.h"
#include "VLTreeArchiver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kRepeats = 5;
constexpr int kSettleMs = 300;

bool writeDataFile(int tasksPerJob)
{
    auto tree = VLBenchTrees::makeTree(tasksPerJob);
    // The first group open, so that its first job has a row to rename.
    tree->childAtIndex(0)->asGroup()->setIsExpanded(true);
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tarnwick");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/jobData.twk"));
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*tree);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The application as it runs, with the job data file's tree loaded and the window shown.
struct App
{
    KRAppController controller;
    VLMainWindow window;
    App()
    {
        controller.awakeFromNib(&window);
        window.show();
        controller.applicationDidFinishLaunching();
        QApplication::processEvents();
    }
};

// The longest gap in milliseconds between two runs of a 1 ms timer, from just before `operation` runs inside the
// event loop until kSettleMs after it returned.
double longestStall(const std::function<void()>& operation)
{
    QElapsedTimer clock;
    clock.start();
    qint64 previous = -1;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (previous >= 0) {
            longest = std::max(longest, now - previous);
        }
        previous = now;
    });
    QEventLoop loop;
    tick.start();
    QTimer::singleShot(20, &loop, [&] {
        // The gap counts from the tick before the operation: the loop is busy from then until it ends.
        operation();
        QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    });
    loop.exec();
    tick.stop();
    return double(longest) / 1e6;
}

void report(const char* what, qint64 tasks, std::vector<double> stalls, double goal)
{
    std::sort(stalls.begin(), stalls.end());
    std::printf("%-22s %8lld tasks: longest stall %8.1f ms (median of %d; largest %.1f ms; goal <= %.0f ms: %s)\n",
                what, static_cast<long long>(tasks), stalls[stalls.size() / 2], int(stalls.size()), stalls.back(), goal,
                stalls[stalls.size() / 2] <= goal ? "met" : "not met");
    std::fflush(stdout);
}

int measure(int tasksPerJob)
{
    if (!writeDataFile(tasksPerJob)) {
        std::fprintf(stderr, "bench_stall: cannot write the job data file\n");
        return 1;
    }
    auto app = std::make_unique<App>();
    VLJobs* jobs = app->controller.jobs();
    const qint64 tasks = VLBenchTrees::taskCount(*jobs->root());
    VLJobViewItem* job = jobs->root()->childAtIndex(0)->asGroup()->childAtIndex(0);
    VLJobOutlineView* outline = app->window.jobsOutlineView();
    VLTaskTable* table = app->window.tasksTable();
    outline->selectRow(outline->rowForItem(job));
    QApplication::processEvents();
    if (!job->asJob() || table->taskAtRow(0) == nullptr) {
        std::fprintf(stderr, "bench_stall: the first job shows no tasks\n");
        return 1;
    }
    // Goals: one frame at 100,000 tasks, 50 ms at 1,000,000.
    const double goal = tasks <= 100'000 ? 16.0 : 50.0;

    std::vector<double> stalls;
    for (int i = 0; i < kRepeats; ++i) {
        stalls.push_back(longestStall([&] {
            outline->startEditingTitleOfJobItem(job);
            outline->jobTitleEditor()->setText(QStringLiteral("Renamed job %1").arg(i));
            outline->endDescriptionEditing();
        }));
    }
    report("rename", tasks, stalls, goal);

    stalls.clear();
    for (int i = 0; i < kRepeats; ++i) {
        stalls.push_back(longestStall([&] {
            table->startEditingDescriptionForRow(0);
            table->descriptionEditor()->setText(QStringLiteral("Edited task %1").arg(i));
            table->endDescriptionEditing();
        }));
    }
    report("task edit", tasks, stalls, goal);

    stalls.clear();
    for (int i = 0; i < kRepeats; ++i) {
        stalls.push_back(longestStall([&] { app->controller.saveTimerFired(); }));
    }
    report("periodic save", tasks, stalls, goal);

    QElapsedTimer quit;
    quit.start();
    app->controller.applicationWillTerminate();
    app->controller.leaveJobTreeToProcessEnd();
    const double saved = double(quit.nsecsElapsed()) / 1e6;
    app.reset();
    const double ended = double(quit.nsecsElapsed()) / 1e6;
    std::printf("%-22s %8lld tasks: %8.1f ms (the save and the rest of the quit %.1f ms, freeing %.1f ms; goal <= "
                "500 ms: %s)\n",
                "quit with the save", static_cast<long long>(tasks), ended, saved, ended - saved,
                ended <= 500.0 ? "met" : "not met");
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: bench_stall TASKS_PER_JOB...\n");
        return 2;
    }
    VLBenchEnvironment env;
    qputenv("XDG_DATA_HOME", env.makeFolder(QStringLiteral("data")).toUtf8());
    KRAppController::initialize();
    for (const QString& argument : arguments) {
        bool isNumber = false;
        const int tasksPerJob = argument.toInt(&isNumber);
        if (!isNumber || tasksPerJob < 1 || tasksPerJob > 10'000) {
            std::fprintf(stderr, "bench_stall: TASKS_PER_JOB must be a whole number from 1 to 10000\n");
            return 2;
        }
        if (const int code = measure(tasksPerJob); code != 0) {
            return code;
        }
    }
    return 0;
}
