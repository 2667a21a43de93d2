// tarnwick_save_loop_probe FOLDER TASKS: saves a job tree in FOLDER in the background, as fast as the saves are
// written, until it is killed. Starts as the program does: removes what interrupted saves left, loads the job data,
// and continues from the generation the first job's name holds ("generation N"); with nothing to load, it makes a
// tree of TASKS tasks in 100 jobs and saves it first, as generation 0.
//
// Prints "loaded N" once it has loaded, "asked N" for each save it hands over, and "writing N" as the store starts to
// write a save, before it touches a file. Saves are asked for every few milliseconds: faster than they are written, so
// that the writes follow each other with no pause and the waiting save is replaced again and again. Each generation
// renames the first job and changes a task of one job, so that every save writes the whole tree but copies few tasks.

#include "VLJob.h"
#include "VLJobDataStore.h"
#include "VLJobGroup.h"
#include "VLTask.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {
constexpr int kJobs = 100;

std::unique_ptr<VLJobGroup> makeTree(int tasks)
{
    auto root = std::make_unique<VLJobGroup>(-1);
    for (int j = 0; j < kJobs; ++j) {
        auto job = std::make_unique<VLJob>();
        job->setDisplayName(QStringLiteral("generation 0"));
        VLJob::Tasks list;
        for (int t = 0; t < tasks / kJobs; ++t) {
            list.push_back(
                std::make_unique<VLTask>(double(t), QStringLiteral("Task %1 of job %2, with some text").arg(t).arg(j)));
        }
        job->setTasks(std::move(list));
        root->insertChild(std::move(job), j);
    }
    return root;
}

int generationOf(const VLJobGroup& root)
{
    bool isNumber = false;
    const int generation = root.childAtIndex(0)->displayName().section(QLatin1Char(' '), 1).toInt(&isNumber);
    return isNumber ? generation : -1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: tarnwick_save_loop_probe FOLDER TASKS\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    VLJobDataStore::removeSaveLeftovers(folder);
    VLJobDataStore store;
    store.setBeforeWrite([](const QByteArray& bytes) {
        // The first job's name comes soon after the root's.
        const QByteArray head = bytes.left(4096);
        const qsizetype at = head.indexOf("generation ");
        const QByteArray digits = at < 0 ? QByteArray() : head.mid(at + 11, 12);
        qsizetype length = 0;
        while (length < digits.size() && digits.at(length) >= '0' && digits.at(length) <= '9') {
            ++length;
        }
        std::printf("writing %s\n", digits.left(length).constData());
        std::fflush(stdout);
    });
    VLJobDataStore::LoadOutcome loaded = store.load(folder);
    if (loaded.failed) {
        std::printf("unreadable\n");
        return 3;
    }
    std::unique_ptr<VLJobGroup> root = std::move(loaded.root);
    if (!root) {
        root = makeTree(arguments.at(2).toInt());
        if (!store.save(*root, folder)) {
            return 4;
        }
    }
    int generation = generationOf(*root);
    if (generation < 0) {
        return 5;
    }
    std::printf("loaded %d\n", generation);
    std::fflush(stdout);
    for (;;) {
        ++generation;
        root->childAtIndex(0)->setDisplayName(QStringLiteral("generation %1").arg(generation));
        VLJob* job = root->childAtIndex(generation % kJobs)->asJob();
        job->taskAtIndex(generation % job->taskCount())->addSecondsToTime(1);
        store.saveInBackground(*root, folder);
        std::printf("asked %d\n", generation);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
