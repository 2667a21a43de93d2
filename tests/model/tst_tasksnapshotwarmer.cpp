#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLTask.h"
#include "VLTaskSnapshotWarmer.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeSnapshot.h"

#include <QTest>

#include <vector>

using namespace VLTestTrees;

namespace {
// Clients > [Acme: 2 tasks; Inner > [Globex: 1 task]]; Empty (no tasks).
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs);
    VLJob* acme = addJob(*clients, u"Acme"_qs);
    addTask(*acme, 90, u"Planning"_qs);
    addTask(*acme, 30, u"Calls"_qs);
    addTask(*addJob(*addGroup(*clients, u"Inner"_qs), u"Globex"_qs), 60, u"Design"_qs);
    addJob(*root, u"Empty"_qs);
    return root;
}

std::vector<VLJob*> jobsOf(VLJobGroup& group)
{
    std::vector<VLJob*> jobs;
    for (const auto& child : group.childItems()) {
        if (VLJobGroup* inner = child->asGroup()) {
            const std::vector<VLJob*> below = jobsOf(*inner);
            jobs.insert(jobs.end(), below.begin(), below.end());
        } else if (VLJob* job = child->asJob()) {
            jobs.push_back(job);
        }
    }
    return jobs;
}

int copied(VLJobGroup& root)
{
    int count = 0;
    for (const VLJob* job : jobsOf(root)) {
        count += job->hasTaskSnapshot() ? 1 : 0;
    }
    return count;
}
} // namespace

// The copies of the tasks that a save needs, made ahead in small slices on the event loop.
class TestTaskSnapshotWarmer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slicesFollowTheTreeAsItChanges();
    void theEventLoopCopiesEveryJobForTheNextSave();

private:
    VLTestEnvironment m_env;
};

void TestTaskSnapshotWarmer::slicesFollowTheTreeAsItChanges()
{
    VLJobs jobs;
    jobs.setRoot(sampleTree());
    VLTaskSnapshotWarmer warmer(&jobs);
    VLJobGroup& root = *jobs.root();
    // A slice without time left still copies one job, and says more are waiting.
    QVERIFY(warmer.warmSlice(0));
    QCOMPARE(copied(root), 1);
    // Between slices a job that was copied changes and one that was not goes: the next slices copy what is left.
    VLJob* first = nullptr;
    for (VLJob* job : jobsOf(root)) {
        if (job->hasTaskSnapshot()) {
            first = job;
        }
    }
    QVERIFY(first);
    addTask(*first, 5, u"Added"_qs);
    QVERIFY(!first->hasTaskSnapshot());
    VLJob* uncopied = nullptr;
    for (VLJob* job : jobsOf(root)) {
        if (job != first && !job->hasTaskSnapshot()) {
            uncopied = job;
        }
    }
    QVERIFY(uncopied);
    uncopied->parent()->asGroup()->removeChild(uncopied);
    int slices = 1;
    while (warmer.warmSlice(0)) {
        QVERIFY(++slices < 10);
    }
    QCOMPARE(copied(root), int(jobsOf(root).size()));
    // Nothing left: a slice copies nothing and says so.
    QVERIFY(!warmer.warmSlice(0));
}

void TestTaskSnapshotWarmer::theEventLoopCopiesEveryJobForTheNextSave()
{
    VLJobs jobs;
    jobs.setRoot(sampleTree());
    VLTaskSnapshotWarmer warmer(&jobs);
    warmer.start();
    // A tree that takes the place of the first while it runs is the one copied.
    jobs.setRoot(sampleTree());
    QTRY_VERIFY(!warmer.isRunning());
    VLJobGroup& root = *jobs.root();
    QCOMPARE(copied(root), int(jobsOf(root).size()));
    // The save's copy of the tree takes these very lists, and they hold the tasks as they are.
    const VLTreeSnapshot snapshot = VLTreeSnapshot::of(root);
    const std::vector<VLJob*> all = jobsOf(root);
    size_t next = 0;
    for (const VLTreeSnapshot::Node& node : snapshot.nodes()) {
        if (node.kind == VLTreeSnapshot::Node::Kind::Job) {
            QVERIFY(next < all.size());
            QCOMPARE(node.tasks, all[next]->taskSnapshot());
            QCOMPARE(int(node.tasks->tasks.size()), all[next]->taskCount());
            ++next;
        }
    }
    QCOMPARE(next, all.size());
}

QTEST_GUILESS_MAIN(TestTaskSnapshotWarmer)
#include "tst_tasksnapshotwarmer.moc"
