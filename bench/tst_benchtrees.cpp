// The benchmark trees must be what the figures claim: the promised shape, the promised content, the same tree on
// every run, and data the job data files carry whole (a tree the archiver refuses would make every figure a
// measurement of a failure).

#include "VLBenchTrees.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QTest>

#include <functional>

namespace {
// Walks depth first, in child order. A node that is not a job is taken to be a group without a
// check, so the walk relies on each node being one or the other; an empty group simply yields no
// visit.
void forEachJob(const VLJobViewItem& node, const std::function<void(const VLJob&)>& visit)
{
    if (const VLJob* job = node.asJob()) {
        visit(*job);
        return;
    }
    for (const auto& child : node.asGroup()->childItems()) {
        forEachJob(*child, visit);
    }
}

// Every stored field of both subtrees, side by side; the first difference is reported.
void compareTrees(const VLJobViewItem& a, const VLJobViewItem& b)
{
    QCOMPARE(a.displayName(), b.displayName());
    QCOMPARE(a.level(), b.level());
    // Has to pass before the casts below: QCOMPARE returns from this function on a mismatch, so
    // `groupB` and `jobB` are only dereferenced when both nodes are of the same kind.
    QCOMPARE(a.isGroup(), b.isGroup());
    if (const VLJobGroup* groupA = a.asGroup()) {
        const VLJobGroup* groupB = b.asGroup();
        QCOMPARE(groupA->isExpanded(), groupB->isExpanded());
        // Equal counts are what make `childAtIndex(i)` valid on both sides of the loop.
        QCOMPARE(groupA->numberOfChildren(), groupB->numberOfChildren());
        for (int i = 0; i < groupA->numberOfChildren(); ++i) {
            compareTrees(*groupA->childAtIndex(i), *groupB->childAtIndex(i));
            // A failed QCOMPARE leaves only the innermost call. Without this check the callers
            // would carry on with the next sibling and report further differences after the first.
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        return;
    }
    const VLJob& jobA = *a.asJob();
    const VLJob& jobB = *b.asJob();
    QCOMPARE(jobA.hourlyRate(), jobB.hourlyRate());
    QCOMPARE(jobA.invoiceNumber(), jobB.invoiceNumber());
    QCOMPARE(jobA.clientAddress(), jobB.clientAddress());
    QCOMPARE(jobA.storedInvoiceDate(), jobB.storedInvoiceDate());
    QCOMPARE(jobA.invoiceUsesCurrentDate(), jobB.invoiceUsesCurrentDate());
    QCOMPARE(jobA.selectedTask(), jobB.selectedTask());
    QCOMPARE(jobA.storedTotalTime(), jobB.storedTotalTime());
    // Guards the task loop as the child count guards the group loop: past this line an index valid
    // in `jobA` is valid in `jobB`.
    QCOMPARE(jobA.taskCount(), jobB.taskCount());
    for (int i = 0; i < jobA.taskCount(); ++i) {
        const VLTask& taskA = *jobA.taskAtIndex(i);
        const VLTask& taskB = *jobB.taskAtIndex(i);
        QCOMPARE(taskA.time(), taskB.time());
        QCOMPARE(taskA.VL_TASK_DESCRIPTION(), taskB.VL_TASK_DESCRIPTION());
        QCOMPARE(taskA.note(), taskB.note());
        QCOMPARE(taskA.date(), taskB.date());
    }
}

// Tests UTF-16 code units, so both halves of a surrogate pair count as non-ASCII. Empty text is
// ASCII.
bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return false;
        }
    }
    return true;
}
} // namespace

class TestBenchTrees : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test and cleanupTestCase once after the last, so all
    // tests share one environment.
    void initTestCase() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanupTestCase() { m_env.reset(); }

    void shape_data()
    {
        QTest::addColumn<int>("tasksPerJob");
        QTest::newRow("no tasks") << 0;
        QTest::newRow("one task") << 1;
        QTest::newRow("ten tasks") << 10;
    }

    void shape()
    {
        QFETCH(int, tasksPerJob);
        const auto root = VLBenchTrees::makeTree(tasksPerJob);
        QCOMPARE(root->level(), -1);
        QVERIFY(!root->parent());
        QCOMPARE(VLBenchTrees::groupCount(*root), 51); // the root and 50 groups
        // 50 groups with 20 jobs each give the 1000. As `check` below finds 20 jobs directly in
        // each group, none are left for the root itself.
        QCOMPARE(VLBenchTrees::jobCount(*root), 1000);
        QCOMPARE(VLBenchTrees::taskCount(*root), 1000 * tasksPerJob);

        // Every node names the group that holds it and sits one level below it; some groups are nested, down to
        // two levels below the top.
        int deepestGroup = 0;
        // A std::function rather than `auto`, so that the lambda can call itself by name. The
        // QCOMPAREs inside return from the lambda only: a mismatch fails the test, but the walk
        // goes on in the enclosing groups.
        const std::function<void(const VLJobGroup&)> check = [&](const VLJobGroup& group) {
            int jobs = 0;
            for (const auto& child : group.childItems()) {
                QCOMPARE(child->parent(), &group);
                QCOMPARE(child->level(), group.level() + 1);
                if (const VLJobGroup* inner = child->asGroup()) {
                    deepestGroup = std::max(deepestGroup, inner->level());
                    check(*inner);
                } else {
                    ++jobs;
                }
            }
            // Leaves out the root, which sits at level -1. The count covers a group's direct jobs;
            // those of nested groups are counted in their own call.
            if (group.level() >= 0) {
                QCOMPARE(jobs, 20);
            }
        };
        check(*root);
        // The root's children are at level 0, so level 2 means a group inside a group inside a top
        // group.
        QCOMPARE(deepestGroup, 2);
        // With 50 groups in all, fewer than 50 children at the root means that some groups are
        // nested.
        QVERIFY(root->numberOfChildren() < 50);
    }

    void sameSeedSameTree()
    {
        VLBenchTrees::Shape shape;
        shape.tasksPerJob = 5;
        const auto first = VLBenchTrees::makeTree(shape);
        const auto second = VLBenchTrees::makeTree(shape);
        compareTrees(*first, *second);

        // Only the seed changes, so a difference below shows that the generator really uses it.
        shape.seed += 1;
        const auto other = VLBenchTrees::makeTree(shape);
        const VLTask* a = first->firstJobInJobItem()->taskAtIndex(0);
        const VLTask* b = other->firstJobInJobItem()->taskAtIndex(0);
        // Either field may coincide by chance under two seeds, so one difference is enough.
        QVERIFY(a->time() != b->time() || a->VL_TASK_DESCRIPTION() != b->VL_TASK_DESCRIPTION());
    }

    // The content the figures are meant to stand for: lengths, empty and multi-line notes, non-ASCII text, the
    // characters that the CSV and XML forms must escape, fractional seconds, dates over one year in order.
    void content()
    {
        const auto root = VLBenchTrees::makeTree(10);
        const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        // Exclusive end: 2025 has 365 days, so this is midnight UTC on 1 January 2026.
        const QDateTime end = start.addDays(365);
        qint64 tasks = 0, emptyNotes = 0, multiLineNotes = 0, nonAscii = 0, quoted = 0, markup = 0, fractional = 0;
        qint64 rated = 0, numbered = 0, multiLineAddresses = 0;
        // A failed check inside the lambda abandons that job only; its remaining tasks are then
        // missing from the counters checked at the end.
        forEachJob(*root, [&](const VLJob& job) {
            rated += job.hourlyRate() > 0 ? 1 : 0;
            numbered += job.invoiceNumber().startsWith(u"INV-2025-") ? 1 : 0;
            // Two line breaks mean an address of at least three lines.
            multiLineAddresses += job.clientAddress().count(QLatin1Char('\n')) >= 2 ? 1 : 0;
            double sum = 0;
            QDateTime previous;
            for (const auto& task : job.tasks()) {
                ++tasks;
                const QString& description = task->VL_TASK_DESCRIPTION();
                QVERIFY2(description.size() >= 20 && description.size() <= 60, qPrintable(description));
                QVERIFY(task->note().size() <= 200);
                // A note cut to length must not end in the first half of a surrogate pair. The
                // empty test comes first because back() needs at least one character.
                QVERIFY(task->note().isEmpty() || !task->note().back().isHighSurrogate());
                emptyNotes += task->note().isEmpty() ? 1 : 0;
                multiLineNotes += task->note().contains(QLatin1Char('\n')) ? 1 : 0;
                const QString both = description + task->note();
                nonAscii += !isAscii(both) ? 1 : 0;
                quoted += both.contains(QLatin1Char('"')) ? 1 : 0;
                markup += both.contains(QLatin1Char('<')) ? 1 : 0;
                fractional += task->time() != task->seconds() ? 1 : 0;
                // The upper bound is 14401 s: four hours, with room for a fraction of a second on
                // top.
                QVERIFY(task->time() >= 60 && task->time() < 4 * 3600 + 1);
                QVERIFY(task->date() >= start && task->date() < end);
                // `previous` is invalid for each job's first task, which therefore has nothing to
                // follow. Equal dates are allowed.
                QVERIFY(!previous.isValid() || previous <= task->date());
                previous = task->date();
                sum += task->time();
            }
            // The stored total is kept apart from the tasks, so it is checked against their sum.
            QCOMPARE(job.storedTotalTime(), sum);
        });
        QCOMPARE(tasks, 10000);
        // Loose bounds: each kind of content is common enough to weigh in every export.
        QVERIFY(emptyNotes > tasks / 5 && emptyNotes < tasks / 2);
        QVERIFY(multiLineNotes > tasks / 20);
        QVERIFY(nonAscii > tasks / 10);
        QVERIFY(quoted > tasks / 50);
        QVERIFY(markup > tasks / 50);
        QVERIFY(fractional > tasks * 9 / 10);
        // Out of 1000 jobs, as are the two bounds below.
        QVERIFY(rated > 900);
        QVERIFY(numbered > 800);
        QVERIFY(multiLineAddresses > 800);
    }

    void archiverCarriesTheTreeWhole()
    {
        const auto root = VLBenchTrees::makeTree(3);
        const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*root);
        QVERIFY(!bytes.isEmpty());
        VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
        // Stops here with the archiver's message, before `result.root` is dereferenced.
        QVERIFY2(result, qPrintable(result.error));
        QVERIFY(result.root->isGroup());
        compareTrees(*root, *result.root);
    }

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBenchTrees)
#include "tst_benchtrees.moc"
