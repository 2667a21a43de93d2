#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLTestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The job tree controller as the job list's item model.
class TestJobsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void passesModelTester();
    void renameReachesView();
    void expansionIsAppliedDepthFirst();

private:
    static std::unique_ptr<VLJobGroup> sampleTree();
    std::unique_ptr<VLTestEnvironment> m_env;
};

std::unique_ptr<VLJobGroup> TestJobsModel::sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    auto clients = std::make_unique<VLJobGroup>();
    clients->setDisplayName(u"Clients"_qs);
    clients->setIsExpanded(true);
    auto inner = std::make_unique<VLJobGroup>();
    inner->setDisplayName(u"Inner"_qs);
    inner->insertChild(std::make_unique<VLJob>(), 0);
    clients->insertChild(std::move(inner), 0);
    clients->insertChild(std::make_unique<VLJob>(), 1);
    root->insertChild(std::move(clients), 0);
    root->insertChild(std::make_unique<VLJob>(), 1);
    return root;
}

void TestJobsModel::passesModelTester()
{
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    jobs.setRoot(sampleTree());
    QCOMPARE(jobs.rowCount(), 2);
    const QModelIndex clients = jobs.index(0, 0);
    QCOMPARE(clients.data().toString(), u"Clients"_qs);
    QCOMPARE(jobs.rowCount(clients), 2);
    const QModelIndex inner = jobs.index(0, 0, clients);
    QCOMPARE(jobs.parent(inner), clients);
    QCOMPARE(jobs.rowCount(jobs.index(0, 0, inner)), 0);
    QVERIFY(jobs.flags(jobs.index(1, 0)).testFlag(Qt::ItemNeverHasChildren));
    QCOMPARE(jobs.indexForItem(VLJobs::itemForIndex(inner)), inner);
}

void TestJobsModel::renameReachesView()
{
    VLJobs jobs;
    jobs.setRoot(sampleTree());
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy spy(&jobs, &QAbstractItemModel::dataChanged);
    const QModelIndex job = jobs.index(1, 0);
    QVERIFY(jobs.setData(job, u"Renamed"_qs));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toModelIndex(), job);
    QCOMPARE(job.data().toString(), u"Renamed"_qs);

    // A node outside the tree does not disturb the model.
    VLJob detached;
    detached.setDisplayName(u"elsewhere"_qs);
    QCOMPARE(spy.count(), 1);
}

namespace {
struct RecordingExpansion : VLOutlineExpansion
{
    QStringList calls;
    void expandItem(VLJobViewItem* item) override { calls.append(u"+"_qs + item->displayName()); }
    void collapseItem(VLJobViewItem* item) override { calls.append(u"-"_qs + item->displayName()); }
};
} // namespace

void TestJobsModel::expansionIsAppliedDepthFirst()
{
    VLJobs jobs;
    jobs.setRoot(sampleTree());
    RecordingExpansion view;
    jobs.updateJobOutlinveViewExpantion(view);
    QCOMPARE(view.calls, (QStringList{u"+Clients"_qs, u"-Inner"_qs}));
}

QTEST_GUILESS_MAIN(TestJobsModel)
#include "tst_jobsmodel.moc"
