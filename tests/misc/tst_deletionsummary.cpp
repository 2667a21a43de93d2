/*
 * Checks the texts that VLDeletionSummary makes for the confirmation of a delete. The first data
 * table selects nodes by name from one small tree, built anew for each row, hands them over in the
 * order of selection and compares the whole text; the second passes bare task counts. Qt Test
 * calls the function ending in _data first and then the test of the same name once per row.
 */
#include "VLDeletionSummary.h"
#include "VLEnglishPlurals.h"
#include "VLTestTrees.h"

#include <QCoreApplication>
#include <QTest>

using namespace VLTestTrees;

// The words of a delete's confirmation where they are easy to get wrong: nothing to count, counts of one, and more
// nodes than the alert lists.
class TestDeletionSummary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any row, and needs the application object that the main macro at the end
    // creates.
    void initTestCase() { VLEnglishPlurals::install(QCoreApplication::instance()); }

    void nodes_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("summary");
        // A folder without jobs says "no jobs", while tasks go unmentioned when there are none:
        // Drafts has two jobs and no task, so its text stops after "2 jobs".
        QTest::newRow("empty folder") << QStringList{u"Empty"_qs} << u"The folder \"Empty\" with no jobs"_qs;
        QTest::newRow("folder of jobs without tasks")
            << QStringList{u"Drafts"_qs} << u"The folder \"Drafts\" with 2 jobs"_qs;
        QTest::newRow("folder of one job with one task")
            << QStringList{u"Single"_qs} << u"The folder \"Single\" with 1 job and 1 task"_qs;
        QTest::newRow("as many as are listed")
            << QStringList{u"Empty"_qs, u"Drafts"_qs, u"Single"_qs, u"C"_qs, u"D"_qs}
            << u"The folder \"Empty\" with no jobs\nThe folder \"Drafts\" with 2 jobs\n"
               "The folder \"Single\" with 1 job and 1 task\nThe job \"C\" and its 3 tasks\nThe job \"D\""_qs;
        // Five nodes are listed in full, but six give four lines and a fifth that counts the rest.
        // Here C with its 3 tasks and Empty 2 are left over, hence "2 more with 1 job and 3
        // tasks".
        QTest::newRow("the rest counted")
            << QStringList{u"Empty"_qs, u"Drafts"_qs, u"Single"_qs, u"D"_qs, u"C"_qs, u"Empty 2"_qs}
            << u"The folder \"Empty\" with no jobs\nThe folder \"Drafts\" with 2 jobs\n"
               "The folder \"Single\" with 1 job and 1 task\nThe job \"D\"\nand 2 more with 1 job and 3 tasks"_qs;
        QTest::newRow("the rest without jobs")
            << QStringList{u"C"_qs, u"D"_qs, u"Single"_qs, u"Drafts"_qs, u"Empty"_qs, u"Empty 2"_qs}
            << u"The job \"C\" and its 3 tasks\nThe job \"D\"\nThe folder \"Single\" with 1 job and 1 task\n"
               "The folder \"Drafts\" with 2 jobs\nand 2 more"_qs;
    }

    void nodes()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, summary);
        // Empty [], Drafts [A, B], Single [Only: 1 task], C (3 tasks), D, Empty 2 [].
        auto root = std::make_unique<VLJobGroup>(-1);
        QHash<QString, VLJobViewItem*> nodes;
        nodes.insert(u"Empty"_qs, addGroup(*root, u"Empty"_qs));
        VLJobGroup* drafts = addGroup(*root, u"Drafts"_qs);
        nodes.insert(u"Drafts"_qs, drafts);
        nodes.insert(u"A"_qs, addJob(*drafts, u"A"_qs));
        nodes.insert(u"B"_qs, addJob(*drafts, u"B"_qs));
        VLJobGroup* single = addGroup(*root, u"Single"_qs);
        nodes.insert(u"Single"_qs, single);
        addTask(*addJob(*single, u"Only"_qs), 60);
        VLJob* c = addJob(*root, u"C"_qs);
        for (int i = 0; i < 3; ++i) {
            addTask(*c, 60);
        }
        nodes.insert(u"C"_qs, c);
        nodes.insert(u"D"_qs, addJob(*root, u"D"_qs));
        nodes.insert(u"Empty 2"_qs, addGroup(*root, u"Empty 2"_qs));
        QList<VLJobViewItem*> list;
        for (const QString& name : selected) {
            // QHash::value gives a null pointer for a name it does not hold, so each name in a row
            // must be one inserted above.
            list.append(nodes.value(name));
        }
        QCOMPARE(VLDeletionSummary::forNodes(list), summary);
    }

    void tasks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("summary");
        QTest::newRow("one") << 1 << u"1 task"_qs;
        QTest::newRow("three") << 3 << u"3 tasks"_qs;
        // Zero keeps its figure here, unlike the "no jobs" of a folder.
        QTest::newRow("none") << 0 << u"0 tasks"_qs;
    }

    void tasks()
    {
        QFETCH(int, count);
        QFETCH(QString, summary);
        QCOMPARE(VLDeletionSummary::forTasks(count), summary);
    }
};

QTEST_GUILESS_MAIN(TestDeletionSummary)
#include "tst_deletionsummary.moc"
