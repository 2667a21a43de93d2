/*
 * Builds small job trees in memory and checks what groups, jobs and tasks report back, along with
 * the signals they send through the shared notification center. Trees come from the addGroup,
 * addJob and addTask helpers, which return plain pointers into a tree that its root group or the
 * VLJobs controller keeps alive. Each test runs against a fresh environment that supplies the
 * clock and the settings the model reads. Signal checks depend on order: a spy attached before
 * construction sees the constructor's post, one attached afterwards sees just the later changes.
 */
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {
using VLTestTrees::addGroup;
using VLTestTrees::addJob;
using VLTestTrees::addTask;

} // namespace

// The job tree: defaults, invariants, totals and the notifications each setter posts.
class TestJobTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so settings and
    // clock changes made in one run don't reach the next.
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    // Qt Test runs this even when a failed QCOMPARE has returned early from the test, which is why
    // the environment is a member and not torn down at the end of each test.
    void cleanup() { m_env.reset(); }

    void defaultsOfNewObjects();
    void newObjectsPostOnce();
    void taskSeconds_data();
    void taskSeconds();
    void addSecondsNeverGoesNegative();
    void totals_data();
    void totals();
    void emptyTotalsAreZero();
    void hourlyRateNeverAbsent();
    void invoiceDateFollowsClockWhenUsingCurrentDate();
    void derivedPropertyNotices();
    void removeChild();
    void insertingSubtreeResetsLevels();
    void minimumNodeCover();
    void firstJobInJobItem();
    void settingSameNamePosts();
    void selectedTaskObjectOutOfRange();
    void controllerWithoutCurrentJob();
    void setRootRenamesAndClearsReferences();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestJobTree::defaultsOfNewObjects()
{
    // The constructor argument is the level itself. The trees below start from VLJobGroup(-1), so
    // that direct children of the root land on level 0.
    VLJobGroup group(2);
    QCOMPARE(group.displayName(), u"New Group"_qs);
    QCOMPARE(group.level(), 2);
    QCOMPARE(group.parent(), nullptr);
    QCOMPARE(group.numberOfChildren(), 0);
    QVERIFY(!group.isExpanded());

    VLJob job;
    QCOMPARE(job.displayName(), u"New Job"_qs);
    QCOMPARE(job.level(), 0);
    QCOMPARE(job.taskCount(), 0);
    QCOMPARE(job.selectedTask(), 0);
    QCOMPARE(job.storedTotalTime(), 0.0);
    // Qt tells a null string from an empty one, and isEmpty() is true for both. The second half of
    // the check pins the default to empty but not null.
    QVERIFY(job.invoiceNumber().isEmpty() && !job.invoiceNumber().isNull());
    QVERIFY(job.clientAddress().isEmpty() && !job.clientAddress().isNull());
    QCOMPARE(job.hourlyRate(), 0.0);
    // Exact equality works because the time comes from the environment's clock and not from the
    // system time, which would move between construction and comparison.
    QCOMPARE(job.storedInvoiceDate(), m_env->clock().currentDateTime());
    QVERIFY(job.invoiceUsesCurrentDate());

    VLTask task;
    QCOMPARE(task.time(), 0.0);
    QCOMPARE(task.VL_TASK_DESCRIPTION(), u"New Task"_qs);
    QVERIFY(task.note().isEmpty() && !task.note().isNull());
    QCOMPARE(task.date(), m_env->clock().currentDateTime());

    VLTask timed(12.5, u"Design"_qs);
    QCOMPARE(timed.time(), 12.5);
    QCOMPARE(timed.VL_TASK_DESCRIPTION(), u"Design"_qs);
}

void TestJobTree::newObjectsPostOnce()
{
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    // The spy has to exist before the task, since the post under test is sent during construction.
    QSignalSpy taskSpy(center, &VLNotificationCenter::VLTaskUpdatedNotification);
    VLTask task;
    QCOMPARE(taskSpy.count(), 1);
    QCOMPARE(taskSpy.at(0).at(0).value<VLTask*>(), &task);

    // Observers look at the object they are handed, so it must be complete when the post comes.
    QStringList seen;
    // Ends the connection when it goes out of scope. It is declared after seen, so it is destroyed
    // first and the lambda can't append to a dead list.
    QObject context;
    connect(center, &VLNotificationCenter::VLJobViewItemUpdatedNotification, &context, [&](VLJobViewItem* item) {
        seen.append((item->isJob() ? u"job "_qs : u"group "_qs) + item->displayName());
    });
    VLJob job;
    VLJobGroup group;
    QCOMPARE(seen, (QStringList{u"job New Job"_qs, u"group New Group"_qs}));
}

void TestJobTree::taskSeconds_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("seconds");
    QTest::newRow("59.5 rounds up") << 59.5 << 60.0;
    QTest::newRow("59.49 rounds down") << 59.49 << 59.0;
    // Tells half away from zero (-1) from rounding half up, which would give 0 for -0.5.
    QTest::newRow("negative half away from zero") << -0.5 << -1.0;
    QTest::newRow("whole") << 7.0 << 7.0;
}

void TestJobTree::taskSeconds()
{
    QFETCH(double, time);
    QFETCH(double, seconds);
    VLTask task(time, u"x"_qs);
    // Rounding happens on reading: for 59.5, seconds() gives 60 while time() still returns the
    // stored 59.5.
    QCOMPARE(task.seconds(), seconds);
    QCOMPARE(task.time(), time);
}

void TestJobTree::addSecondsNeverGoesNegative()
{
    VLTask task(30, u"x"_qs);
    QSignalSpy spy(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTaskUpdatedNotification);
    // 30 - 100 would be -70; the result stops at 0 and the change is still posted, exactly once.
    task.addSecondsToTime(-100);
    QCOMPARE(task.time(), 0.0);
    QCOMPARE(spy.count(), 1);
    // The sum keeps its fraction: 0 + 1.25 stays 1.25, so adding doesn't round either.
    task.addSecondsToTime(1.25);
    QCOMPARE(task.time(), 1.25);
    task.setSeconds(-3.5); // the setter itself neither rounds nor clamps
    QCOMPARE(task.time(), -3.5);
}

void TestJobTree::totals_data()
{
    QTest::addColumn<bool>("rounded");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("cost");
    // 1 s + 899 s = 900 s, a quarter of an hour, which costs 15 at 60 per hour.
    QTest::newRow("unrounded") << false << 900.0 << 15.0;
    // Each task is rounded up to 900 s before summing: 1 becomes 900, 899 becomes 900, in total
    // 1800 s or 30 at 60 per hour. Rounding the sum instead would leave 900, so this row catches a
    // change in the order.
    QTest::newRow("rounded per task") << true << 1800.0 << 30.0;
}

void TestJobTree::totals()
{
    QFETCH(bool, rounded);
    QFETCH(double, time);
    QFETCH(double, cost);
    // Rounding is switched on in the settings for both rows, so the unrounded row shows that the
    // flag passed to totalTime() and totalCost() decides, not the setting alone.
    m_env->set(u"roundReportTimes"_qs, true);
    m_env->set(u"roundAmount"_qs, 15);
    VLJobGroup root(-1);
    VLJobGroup* folder = addGroup(root, u"Clients"_qs);
    VLJob* job = addJob(*folder, u"Acme"_qs);
    job->setHourlyRate(60);
    addTask(*job, 1);
    addTask(*job, 899);
    QCOMPARE(job->totalTime(rounded), time);
    QCOMPARE(job->totalCost(rounded), cost);
    // A group sums its children with the same flag.
    VLJob* other = addJob(root, u"Other"_qs);
    other->setHourlyRate(10);
    // A full hour is already a multiple of 900 s, so it adds 3600 s and a cost of 10 in both rows.
    // The different rate shows that a group adds up the costs of its jobs and doesn't apply one
    // rate to the total time.
    addTask(*other, 3600);
    QCOMPARE(root.totalTime(rounded), time + 3600);
    QCOMPARE(root.totalCost(rounded), cost + 10);
}

void TestJobTree::emptyTotalsAreZero()
{
    VLJob job;
    // The selected index defaults to 0, which is already out of range with no tasks, so the lookup
    // must give null.
    QCOMPARE(job.selectedTaskObject(), nullptr);
    QCOMPARE(job.totalTime(), 0.0);
    QCOMPARE(job.totalCost(true), 0.0);
    VLJobGroup group;
    QCOMPARE(group.totalTime(true), 0.0);
    QCOMPARE(group.totalCost(), 0.0);
}

void TestJobTree::hourlyRateNeverAbsent()
{
    VLJob job;
    job.setHourlyRate(85.5);
    QCOMPARE(job.hourlyRate(), 85.5);
    // An absent rate is stored as zero, so readers and cost sums get a plain number.
    job.setHourlyRate(std::nullopt);
    QCOMPARE(job.hourlyRate(), 0.0);
}

void TestJobTree::invoiceDateFollowsClockWhenUsingCurrentDate()
{
    VLJob job;
    // Ten days back keeps the stored date clearly apart from the clock's, so the comparisons below
    // can't match the wrong one.
    const QDateTime stored = m_env->clock().currentDateTime().addDays(-10);
    job.setInvoiceDate(stored);
    m_env->clock().advance(3600);
    QCOMPARE(job.invoiceDate(), m_env->clock().currentDateTime());
    // The second step shows that the date is read from the clock on each call and not captured
    // when first asked for.
    m_env->clock().advance(60);
    QCOMPARE(job.invoiceDate(), m_env->clock().currentDateTime());
    // Clearing the flag brings back the stored date, so using the current date must not overwrite
    // it.
    job.setInvoiceUsesCurrentDate(false);
    QCOMPARE(job.invoiceDate(), stored);
}

void TestJobTree::derivedPropertyNotices()
{
    VLJob job;
    QSignalSpy spy(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::propertyChanged);
    // Returns the property names posted for this job since the last call, in posting order, then
    // empties the spy so each check sees one setter's posts. Posts from other objects are skipped
    // by comparing the sender pointer.
    const auto keysFor = [&] {
        QStringList keys;
        for (const auto& args : std::as_const(spy)) {
            if (args.at(0).value<void*>() == &job) {
                keys.append(QString::fromLatin1(args.at(1).value<const char*>()));
            }
        }
        spy.clear();
        return keys;
    };
    // The date returned depends on this flag, so its notice must follow the flag's own. Observers
    // of invoiceDate would otherwise keep showing the old value.
    job.setInvoiceUsesCurrentDate(false);
    QCOMPARE(keysFor(), (QStringList{u"invoiceUsesCurrentDate"_qs, u"invoiceDate"_qs}));
    job.setSelectedTask(2);
    QCOMPARE(keysFor(), (QStringList{u"selectedTask"_qs, u"selectedTaskObject"_qs}));
    job.setClientAddress(u"1 Road"_qs);
    QCOMPARE(keysFor(), QStringList{u"clientAddress"_qs});
}

void TestJobTree::removeChild()
{
    VLJobGroup root(-1);
    VLJobGroup* folder = addGroup(root, u"F"_qs);
    VLJob* job = addJob(*folder, u"J"_qs);
    QCOMPARE(job->level(), 1);

    VLJob stranger;
    // A node that isn't a child gives null and leaves the group as it was.
    QCOMPARE(folder->removeChild(&stranger), nullptr);
    QCOMPARE(folder->numberOfChildren(), 1);

    // Ownership moves to the caller here, so job stays valid for the checks below as long as
    // removed lives.
    std::unique_ptr<VLJobViewItem> removed = folder->removeChild(job);
    QCOMPARE(removed.get(), job);
    QCOMPARE(removed->parent(), nullptr);
    // A detached node goes back from level 1 to 0, the level of a newly made job.
    QCOMPARE(removed->level(), 0);
    QCOMPARE(folder->numberOfChildren(), 0);
    QCOMPARE(folder->indexOfChild(job), -1);

    // removeFromParent goes through the same path; a detached node has nothing to leave.
    QVERIFY(!removed->removeFromParent());
    std::unique_ptr<VLJobViewItem> folderRemoved = folder->removeFromParent();
    QCOMPARE(folderRemoved.get(), folder);
}

void TestJobTree::insertingSubtreeResetsLevels()
{
    VLJobGroup root(-1);
    VLJobGroup* a = addGroup(root, u"a"_qs);
    VLJobGroup* b = addGroup(*a, u"b"_qs);
    VLJobGroup* c = addGroup(*b, u"c"_qs);
    QCOMPARE(c->level(), 2);

    // Filled while still detached, so its descendants start with levels counted from 0. Insertion
    // under c, at level 2, must shift the whole subtree: 3 for the group, 4 for its children, 5
    // for the grandchild.
    auto moving = std::make_unique<VLJobGroup>();
    VLJobGroup* sub = addGroup(*moving, u"sub"_qs);
    VLJob* leaf = addJob(*moving, u"leaf"_qs);
    VLJob* deep = addJob(*sub, u"deep"_qs);
    // Taken before the move, which leaves moving null.
    VLJobGroup* movingRaw = moving.get();
    c->insertChild(std::move(moving), 99); // past the end: appended
    QCOMPARE(movingRaw->level(), 3);
    QCOMPARE(movingRaw->parent(), c);
    QCOMPARE(sub->level(), 4);
    QCOMPARE(leaf->level(), 4);
    QCOMPARE(leaf->parent(), movingRaw);
    QCOMPARE(deep->level(), 5);

    // A level stored at the top of the range saturates instead of overflowing.
    VLJobGroup top(std::numeric_limits<int>::max());
    // A child's level is its parent's plus one, which would be signed overflow, undefined in C++,
    // at the largest int.
    VLJob* underTop = addJob(top, u"under"_qs);
    QCOMPARE(underTop->level(), std::numeric_limits<int>::max());

    // insertChildren keeps the given order from the index on.
    VLJobGroup::Children two;
    two.push_back(std::make_unique<VLJob>());
    two.push_back(std::make_unique<VLJobGroup>());
    VLJobViewItem* first = two[0].get();
    VLJobViewItem* second = two[1].get();
    root.insertChildren(std::move(two), 0);
    QCOMPARE(root.childAtIndex(0), first);
    QCOMPARE(root.childAtIndex(1), second);
    // The former first child moves from index 0 to 2, behind the two inserted nodes.
    QCOMPARE(root.childAtIndex(2), a);
    QCOMPARE(first->level(), 0);
}

void TestJobTree::minimumNodeCover()
{
    VLJobGroup root(-1);
    VLJobGroup* g = addGroup(root, u"g"_qs);
    VLJob* inG = addJob(*g, u"inG"_qs);
    VLJobGroup* h = addGroup(*g, u"h"_qs);
    VLJob* inH = addJob(*h, u"inH"_qs);
    VLJob* x = addJob(root, u"x"_qs);
    VLJob* y = addJob(root, u"y"_qs);

    using List = QList<VLJobViewItem*>;
    // Both orders of a parent and its direct child reduce to the parent.
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{inG, g}), List{g});
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{g, inG}), List{g});
    // Unrelated nodes are kept in the order given, not in tree order; x comes before y in the
    // root.
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{y, x}), (List{y, x}));
    // Here inH is dropped although g is two levels above it, because g is already in the result
    // when inH is reached.
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{g, inH, x}), (List{g, x}));
    // The grandchild comes first and its ancestor only further up, with a gap: it stays, since the ancestor was
    // not in the result yet when it was reached.
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{inH, g}), (List{inH, g}));
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{}), List{});
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{x, x, g}), (List{x, g}));
    // A child before its parent climbs to the parent, which then stands in its place.
    QCOMPARE(VLJobViewItem::minimumNodeCoverFromNodesInArray(List{inH, h, y}), (List{h, y}));
}

void TestJobTree::firstJobInJobItem()
{
    VLJobs jobs;
    QCOMPARE(jobs.root()->firstJobInJobItem(), nullptr);

    VLJobGroup root(-1);
    VLJobGroup* empty = addGroup(root, u"empty"_qs);
    VLJobGroup* nested = addGroup(root, u"nested"_qs);
    // The search goes depth first in child order: it passes the empty group, descends through
    // nested and inner, and finds deep before the shallower job that follows.
    VLJob* deep = addJob(*addGroup(*nested, u"inner"_qs), u"deep"_qs);
    addJob(root, u"later"_qs);
    QCOMPARE(empty->firstJobInJobItem(), nullptr);
    QCOMPARE(root.firstJobInJobItem(), deep);
    QCOMPARE(deep->firstJobInJobItem(), deep);

    VLJobGroup other(-1);
    addGroup(other, u"empty"_qs);
    VLJob* after = addJob(other, u"job"_qs);
    // An empty group in front must not end the search; it carries on with the next sibling.
    QCOMPARE(other.firstJobInJobItem(), after);
}

void TestJobTree::settingSameNamePosts()
{
    VLJob job;
    QSignalSpy spy(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLJobViewItemUpdatedNotification);
    // The setter doesn't skip equal values, so observers can count on one post per call. The spy
    // is attached after construction, which keeps the constructor's own post out of the count.
    job.setDisplayName(job.displayName());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<VLJobViewItem*>(), &job);
    QCOMPARE(job.description(), u"New Job"_qs);
}

void TestJobTree::selectedTaskObjectOutOfRange()
{
    VLJob job;
    VLTask* first = addTask(job, 1);
    VLTask* second = addTask(job, 2);
    job.setSelectedTask(1);
    QCOMPARE(job.selectedTaskObject(), second);
    job.setSelectedTask(0);
    QCOMPARE(job.selectedTaskObject(), first);
    // Two tasks make 0 and 1 the valid indexes. Anything past the end or negative gives null
    // instead of reaching outside the list.
    job.setSelectedTask(7);
    QCOMPARE(job.selectedTaskObject(), nullptr);
    job.setSelectedTask(-1);
    QCOMPARE(job.selectedTaskObject(), nullptr);
}

void TestJobTree::controllerWithoutCurrentJob()
{
    VLJobs jobs;
    QCOMPARE(jobs.taskCount(), 0);
    // With no current job the task queries answer zero and null, so callers needn't check for a
    // selection first.
    QCOMPARE(jobs.taskAtIndex(0), nullptr);
    QVERIFY(!jobs.isJobSelected());
    QVERIFY(!jobs.isJobGroupSelected());

    VLJob* job = addJob(*jobs.root(), u"J"_qs);
    addTask(*job, 5);
    jobs.setCurrentJob(job);
    QVERIFY(jobs.isJobSelected());
    QCOMPARE(jobs.taskCount(), 1);
    QCOMPARE(jobs.jobCount(), 1);
    QCOMPARE(jobs.jobAtIndex(0), job);
    jobs.setCurrentJob(nullptr);
    QVERIFY(!jobs.isJobSelected());
}

void TestJobTree::setRootRenamesAndClearsReferences()
{
    VLJobs jobs;
    QCOMPARE(jobs.root()->displayName(), u"All Jobs"_qs);
    QCOMPARE(jobs.root()->level(), -1);
    QCOMPARE(jobs.root()->numberOfChildren(), 0);

    // Points the current job, active job and current group into the old tree first, so the null
    // checks after the swap show that setRoot() cleared them.
    VLJob* old = addJob(*jobs.root(), u"old"_qs);
    jobs.setCurrentJob(old);
    jobs.setActiveJobJob(old);
    jobs.setCurrentJobGroup(addGroup(*jobs.root(), u"folder"_qs));

    auto loaded = std::make_unique<VLJobGroup>(-1);
    loaded->setDisplayName(u"Something else"_qs);
    addJob(*loaded, u"new"_qs);
    VLJobGroup* raw = loaded.get();
    // The controller takes over the new tree. From here on the test compares against raw and no
    // longer touches old, which belonged to the replaced one.
    jobs.setRoot(std::move(loaded));
    QCOMPARE(jobs.root(), raw);
    // The root's name is fixed by the controller, so whatever name a loaded tree carries is
    // overwritten.
    QCOMPARE(raw->displayName(), u"All Jobs"_qs);
    QCOMPARE(jobs.currentJob(), nullptr);
    QCOMPARE(jobs.currentJobGroup(), nullptr);
    QVERIFY(!jobs.isJobSelected());
    QVERIFY(!jobs.isJobGroupSelected());
    QCOMPARE(jobs.activeJob(), nullptr);
    QCOMPARE(jobs.jobCount(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestJobTree)
#include "tst_jobtree.moc"
