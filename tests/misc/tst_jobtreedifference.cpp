/*
 * Builds two job trees from short texts, takes their VLJobTreeDifference and compares the added,
 * removed and changed paths with those of the data row. A path is made of the names from the
 * outermost group down to the job, joined by slashes, so renaming a group shows as jobs gone and
 * jobs new. Both trees are parsed afresh for each row, and nothing carries over to the next.
 */
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobTreeDifference.h"
#include "VLTask.h"

#include <QTest>

namespace {
// "Clients[ Acme=90 Globex=30+late ] Solo": a group is "name[" ... "]"; a job is its name, with "=seconds" for a
// task of that time and "+note" for the task's note; "_" in a name is a space.
std::unique_ptr<VLJobGroup> tree(const QString& shape)
{
    auto root = std::make_unique<VLJobGroup>(-1);
    // The groups still open, outermost first: a new node goes into the last one, and "]" takes
    // that one off. The brackets must balance, since the root has to stay at the front.
    QList<VLJobGroup*> open{root.get()};
    // One fixed date for both trees, so that jobs and tasks built at different moments do not
    // differ by the clock.
    const QDateTime date(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    for (const QString& token : shape.split(u' ', Qt::SkipEmptyParts)) {
        if (token == u"]"_qs) {
            open.removeLast();
        } else if (token.endsWith(u'[')) {
            auto group = std::make_unique<VLJobGroup>();
            group->setDisplayName(token.chopped(1));
            // Taken before the move, as the group is still to be filled once the tree owns it.
            VLJobGroup* raw = group.get();
            open.last()->insertChild(std::move(group), open.last()->numberOfChildren());
            open.append(raw);
        } else {
            const QStringList nameAndTask = token.split(u'=');
            auto job = std::make_unique<VLJob>();
            job->setDisplayName(QString(nameAndTask.first()).replace(u'_', u' '));
            job->setInvoiceDate(date);
            if (nameAndTask.size() > 1) {
                const QStringList timeAndNote = nameAndTask[1].split(u'+');
                auto task = std::make_unique<VLTask>(timeAndNote[0].toDouble(), u"Work"_qs);
                task->setDate(date);
                // A token without "+" has no second part; value(1) then gives an empty note, where
                // an index would run past the end.
                task->setNote(timeAndNote.value(1));
                job->insertTask(std::move(task), 0);
            }
            open.last()->insertChild(std::move(job), open.last()->numberOfChildren());
        }
    }
    return root;
}
} // namespace

// The difference between two job trees, by the jobs' paths of names.
class TestJobTreeDifference : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void difference_data();
    void difference();
};

void TestJobTreeDifference::difference_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("changed");

    QTest::newRow("same jobs") << u"C[ A=90 B=30 ] S"_qs << u"C[ A=90 B=30 ] S"_qs << QStringList() << QStringList()
                               << QStringList();
    // A goes from 90 to 120 seconds, B is gone, N is new and S stays, so each list gets one path.
    QTest::newRow("added, removed and changed at once")
        << u"C[ A=90 B=30 ] S"_qs << u"C[ A=120 N ] S"_qs << QStringList{u"C/N"_qs} << QStringList{u"C/B"_qs}
        << QStringList{u"C/A"_qs};
    QTest::newRow("a note is a change too")
        << u"A=90"_qs << u"A=90+late"_qs << QStringList() << QStringList() << QStringList{u"A"_qs};
    QTest::newRow("a renamed group moves its jobs") << u"Old[ A=1 ]"_qs << u"New[ A=1 ]"_qs << QStringList{u"New/A"_qs}
                                                    << QStringList{u"Old/A"_qs} << QStringList();
    QTest::newRow("a job moved between groups") << u"G[ A=1 ] H[ ]"_qs << u"G[ ] H[ A=1 ]"_qs << QStringList{u"H/A"_qs}
                                                << QStringList{u"G/A"_qs} << QStringList();
    QTest::newRow("empty groups do not count")
        << u"A=1"_qs << u"A=1 E[ ]"_qs << QStringList() << QStringList() << QStringList();
    // Jobs of one name match in their order: the second one is gone, and the first one stays itself.
    QTest::newRow("one of two jobs of a name removed")
        << u"A=1 A=2"_qs << u"A=1"_qs << QStringList() << QStringList{u"A (2)"_qs} << QStringList();
    QTest::newRow("a name that holds the separator")
        << u"x"_qs << u"a/b[ c ]"_qs << QStringList{u"a\\/b/c"_qs} << QStringList{u"x"_qs} << QStringList();
    // A job named "A (2)" is not the second "A", though the list shows both so.
    QTest::newRow("a name that looks like a repeated one is its own")
        << u"A=1 A=2"_qs << u"A=1 A_(2)=2"_qs << QStringList{u"A (2)"_qs} << QStringList{u"A (2)"_qs} << QStringList();
}

void TestJobTreeDifference::difference()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, changed);
    // Both trees are temporaries that die at the end of this statement, so the checks below need a
    // difference that holds its own paths and times.
    const VLJobTreeDifference difference = VLJobTreeDifference::between(*tree(before), *tree(after));
    QCOMPARE(difference.added, added);
    QCOMPARE(difference.removed, removed);
    QStringList changedPaths;
    for (const VLJobTreeDifference::Change& change : difference.changed) {
        changedPaths.append(change.path);
    }
    QCOMPARE(changedPaths, changed);
    QCOMPARE(difference.isEmpty(), added.isEmpty() && removed.isEmpty() && changed.isEmpty());
    // The tag must match the row's name above to the letter; otherwise the times go unchecked
    // without a failure.
    if (QTest::currentDataTag() == QByteArray("added, removed and changed at once")) {
        QCOMPARE(difference.changed.first().timeBefore, 90.0);
        QCOMPARE(difference.changed.first().timeAfter, 120.0);
    }
}

QTEST_GUILESS_MAIN(TestJobTreeDifference)
#include "tst_jobtreedifference.moc"
