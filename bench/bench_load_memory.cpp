// bench_load_memory N [FOLDER]: the peak memory of the load at start-up alone. Loads the job data files of the
// benchmark tree with N tasks per job (default 100, which is 100,000 tasks) and installs the tree in a job tree
// controller, then prints the peak resident size reached during the load minus the resident size just before it.
//
// The files are taken from FOLDER when it holds them; otherwise they are generated there (or in a temporary folder)
// by a child process, so that generating the tree leaves nothing resident in the process that measures.

#include "VLBenchEnvironment.h"
#include "VLBenchMemory.h"
#include "VLBenchTrees.h"
#include "VLJobDataStore.h"
#include "VLJobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
int fail(const char* message)
{
    std::fprintf(stderr, "bench_load_memory: %s\n", message);
    return 2;
}

double megabytes(qint64 bytes)
{
    return double(bytes) / 1e6;
}

// Runs in the child: writes both job data files into `folder`.
int writeFiles(int tasksPerJob, const QString& folder)
{
    VLBenchEnvironment env;
    const auto tree = VLBenchTrees::makeTree(tasksPerJob);
    VLJobDataStore store;
    return store.save(*tree, folder) ? 0 : 1;
}

// Generates the files in a child process; true when the child wrote them.
bool generateInChild(int argc, char** argv, int tasksPerJob, const QString& folder)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        int code = 1;
        {
            QCoreApplication app(argc, argv);
            code = writeFiles(tasksPerJob, folder);
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 3) {
        return fail("usage: bench_load_memory [TASKS_PER_JOB [FOLDER]]");
    }
    int tasksPerJob = 100;
    if (argc >= 2) {
        char* end = nullptr;
        const long value = std::strtol(argv[1], &end, 10);
        if (!end || *end != '\0' || value < 0 || value > 100'000) {
            return fail("TASKS_PER_JOB must be a whole number from 0 to 100000");
        }
        tasksPerJob = int(value);
    }

    // The folder is chosen before any Qt object exists, so that the child starts from a clean process.
    std::optional<QTemporaryDir> scratch;
    QString folder;
    if (argc == 3) {
        folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(folder);
    } else {
        scratch.emplace(QDir::tempPath() + QStringLiteral("/tarnwick-load-XXXXXX"));
        folder = scratch->path();
    }
    if (!QFileInfo::exists(QDir(folder).filePath(VLJobDataStore::mainFileName()))) {
        if (!generateInChild(argc, argv, tasksPerJob, folder)) {
            return fail("the job data files could not be generated");
        }
    }

    QCoreApplication app(argc, argv);
    VLBenchEnvironment env;
    VLJobs jobs;

    const bool peakWasReset = VLBenchMemory::resetPeak();
    const qint64 baseline = VLBenchMemory::residentBytes();
    const qint64 faultsBefore = VLBenchMemory::minorFaults();
    QElapsedTimer timer;
    timer.start();
    VLJobDataStore store;
    VLJobDataStore::LoadOutcome outcome = store.load(folder);
    const bool loaded = outcome.root && !outcome.failed;
    jobs.setRoot(std::move(outcome.root));
    const qint64 nanoseconds = timer.nsecsElapsed();
    const qint64 peak = VLBenchMemory::peakResidentBytes();
    const qint64 after = VLBenchMemory::residentBytes();
    const qint64 faults = VLBenchMemory::minorFaults() - faultsBefore;
    if (!loaded) {
        return fail("the job data files did not load");
    }
    if (!peakWasReset) {
        std::fprintf(stderr, "bench_load_memory: the peak could not be reset; it counts from the process start\n");
    }

    const qint64 fileSize = QFileInfo(QDir(folder).filePath(VLJobDataStore::mainFileName())).size();
    std::printf("tasks: %lld\n", static_cast<long long>(VLBenchTrees::taskCount(*jobs.root())));
    std::printf("file size: %.1f MB\n", megabytes(fileSize));
    std::printf("load time: %.1f ms\n", double(nanoseconds) / 1e6);
    std::printf("resident before the load: %.1f MB\n", megabytes(baseline));
    std::printf("peak during the load (VmHWM): %.1f MB\n", megabytes(peak));
    std::printf("resident after the load: %.1f MB\n", megabytes(after));
    std::printf("page faults during the load: %lld\n", static_cast<long long>(faults));
    std::printf("peak memory of the load: %.1f MB\n", megabytes(peak - baseline));
    return 0;
}
