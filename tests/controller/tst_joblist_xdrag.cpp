#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QTest>

using VLTestTrees::addGroup;
using VLTestTrees::addJob;

// One real drag on a real X server: xdotool presses on a job, moves the mouse onto a group's row and lets go; the
// job must land in the group through the whole drag machinery (QDrag, XDND, the drop handling).
class TestJobListXDrag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragJobIntoGroup();
};

void TestJobListXDrag::dragJobIntoGroup()
{
    if (QGuiApplication::platformName() != u"xcb"_qs) {
        QSKIP("needs an X server (run through xvfb-run)");
    }
    VLTestEnvironment env;
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    addJob(*clients, u"Acme"_qs);
    VLJob* solo = addJob(*root, u"Solo"_qs);
    jobs.setRoot(std::move(root));
    VLJobOutlineView view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(50, 50, 240, 200);
    view.setModel(&jobs);
    jobs.updateJobOutlinveViewExpantion();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    QTest::qWait(200);

    const auto global = [&view, &jobs](VLJobViewItem* item) {
        return view.viewport()->mapToGlobal(view.visualRect(jobs.indexForItem(item)).center());
    };
    const QPoint from = global(solo);
    const QPoint onto = global(clients);
    QStringList script{u"mousemove"_qs,
                       QString::number(from.x()),
                       QString::number(from.y()),
                       u"sleep"_qs,
                       u"0.3"_qs,
                       u"mousedown"_qs,
                       u"1"_qs,
                       u"sleep"_qs,
                       u"0.2"_qs};
    for (int step = 1; step <= 8; ++step) {
        const QPoint p = from + (onto - from) * step / 8;
        script << u"mousemove"_qs << QString::number(p.x()) << QString::number(p.y()) << u"sleep"_qs << u"0.1"_qs;
    }
    script << u"sleep"_qs << u"0.3"_qs << u"mouseup"_qs << u"1"_qs;
    QProcess xdotool;
    xdotool.start(u"xdotool"_qs, script);
    QVERIFY2(xdotool.waitForStarted(), "xdotool is missing");
    // The drag runs in a nested event loop of its own; the check waits for its outcome.
    QTRY_COMPARE_WITH_TIMEOUT(solo->parent(), clients, 10000);
    // It may have ended while the drag's loop ran.
    QVERIFY(xdotool.state() == QProcess::NotRunning || xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
    QCOMPARE(clients->indexOfChild(solo), 0); // onto a group's row: its first child
    QCOMPARE(solo->level(), 1);
    QVERIFY(jobs.draggedNodes().isEmpty());
}

QTEST_MAIN(TestJobListXDrag)
#include "tst_joblist_xdrag.moc"
