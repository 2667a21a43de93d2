#include "VLBuildFlavour.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using VLTestTrees::addGroup;
using VLTestTrees::addJob;
using VLTestTrees::addTask;

// One real drag on a real X server: xdotool presses on a job, moves the mouse onto a group's row and lets go; the
// job must land in the group through the whole drag machinery (QDrag, XDND, the drop handling).
class TestJobListXDrag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragJobIntoGroup();
    void dragJobOntoTheTrash();
    void dragJobToAnotherProgram_data();
    void dragJobToAnotherProgram();
};

namespace {
// A desktop trash as a file manager shows one: files dropped on it move into the freedesktop.org home trash, each with
// its info file naming where it came from.
class TrashWindow : public QWidget
{
public:
    TrashWindow() { setAcceptDrops(true); }
    int dropped = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
        QDir().mkpath(trash + QStringLiteral("/files"));
        QDir().mkpath(trash + QStringLiteral("/info"));
        for (const QUrl& url : event->mimeData()->urls()) {
            const QString path = url.toLocalFile();
            const QString name = QFileInfo(path).fileName();
            QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
            if (info.open(QIODevice::WriteOnly) && QFile::rename(path, trash + QStringLiteral("/files/") + name)) {
                info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") +
                           "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n");
                ++dropped;
            }
        }
        event->acceptProposedAction();
    }
};
} // namespace

namespace {
// A drag as a hand makes it: press, a pause, eight steps towards the target, a pause, release.
QStringList dragScript(const QPoint& from, const QPoint& onto)
{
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
    return script;
}
} // namespace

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
    QProcess xdotool;
    xdotool.start(u"xdotool"_qs, dragScript(from, onto));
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

void TestJobListXDrag::dragJobOntoTheTrash()
{
    if (QGuiApplication::platformName() != u"xcb"_qs) {
        QSKIP("needs an X server (run through xvfb-run)");
    }
    VLTestEnvironment env;
    VLJobs jobs;
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* solo = addJob(*root, u"Solo"_qs);
    jobs.setRoot(std::move(root));
    VLJobOutlineView view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(50, 50, 240, 200);
    view.setModel(&jobs);
    view.show();
    TrashWindow trash;
    trash.setWindowFlag(Qt::FramelessWindowHint);
    trash.setGeometry(400, 50, 120, 120);
    trash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(QTest::qWaitForWindowExposed(&trash));
    view.activateWindow();
    QTest::qWait(200);
    QStringList log;
    VLLog::setSink([&log](const QString& line) { log.append(line); });

    const QPoint from = view.viewport()->mapToGlobal(view.visualRect(jobs.indexForItem(solo)).center());
    const QPoint onto = trash.mapToGlobal(trash.rect().center());
    QProcess xdotool;
    xdotool.start(u"xdotool"_qs, dragScript(from, onto));
    QVERIFY2(xdotool.waitForStarted(), "xdotool is missing");
    QTRY_COMPARE_WITH_TIMEOUT(trash.dropped, 1, 10000);
    QVERIFY(xdotool.state() == QProcess::NotRunning || xdotool.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(jobs.draggedNodes().isEmpty(), 5000);
    // Nothing is deleted in either build; the second build says where the drag ended, once the drag's data is let go.
    QTRY_COMPARE_WITH_TIMEOUT(log.contains(u"delete the job"_qs), kSecondBuild, 5000);
    VLLog::setSink({});
    QCOMPARE(jobs.root()->numberOfChildren(), 1);
}

void TestJobListXDrag::dragJobToAnotherProgram_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("a folder of a file manager") << u"folder"_qs;
    QTest::newRow("the trash") << u"trash"_qs;
}

// A receiver in another process that asks for the files only in its drop handler, as file managers do: by then the
// drag has ended on this side, and the archive must still be there to be written.
void TestJobListXDrag::dragJobToAnotherProgram()
{
    QFETCH(QString, mode);
    if (QGuiApplication::platformName() != u"xcb"_qs) {
        QSKIP("needs an X server (run through xvfb-run)");
    }
    VLTestEnvironment env;
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* solo = addJob(*root, u"Solo"_qs);
    addTask(*solo, 5400, u"Design"_qs);
    addJob(*root, u"Other"_qs);
    jobs.setRoot(std::move(root));
    VLJobOutlineView view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(50, 50, 240, 200);
    view.setModel(&jobs);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();

    const QString folder = env.dataHome() + u"/Desktop"_qs;
    QVERIFY(QDir().mkpath(folder));
    QStringList arguments{mode};
    if (mode == u"folder"_qs) {
        arguments << folder;
    }
    const QRect target(400, 50, 160, 160);
    arguments << QString::number(target.x()) << QString::number(target.y()) << QString::number(target.width())
              << QString::number(target.height());
    QProcess receiver;
    receiver.setProcessEnvironment(env.programEnvironment(u"xcb"_qs));
    receiver.start(QStringLiteral(TARNWICK_DROP_RECEIVER), arguments);
    QVERIFY(receiver.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(receiver.canReadLine(), 10000);
    QCOMPARE(receiver.readLine().trimmed(), QByteArray("ready"));
    QStringList log;
    VLLog::setSink([&log](const QString& line) { log.append(line); });

    const QPoint from = view.viewport()->mapToGlobal(view.visualRect(jobs.indexForItem(solo)).center());
    QProcess xdotool;
    xdotool.start(u"xdotool"_qs, dragScript(from, target.center()));
    QVERIFY2(xdotool.waitForStarted(), "xdotool is missing");
    QTRY_VERIFY_WITH_TIMEOUT(receiver.canReadLine(), 15000);
    const QJsonObject drop = QJsonDocument::fromJson(receiver.readLine()).object();
    QVERIFY(xdotool.state() == QProcess::NotRunning || xdotool.waitForFinished(10000));
    QVERIFY(receiver.waitForFinished(10000));
    QCOMPARE(drop.value(u"suggested"_qs).toString(), u"Solo.twk"_qs);
    QCOMPARE(drop.value(u"uris"_qs).toArray().size(), 1);
    const QJsonArray made = drop.value(u"made"_qs).toArray();
    QCOMPARE(made.size(), 1);
    QString error;
    const std::unique_ptr<VLJobViewItem> archived = VLJobs::readArchiveFile(made.first().toString(), &error);
    QVERIFY2(archived, qPrintable(error));
    QCOMPARE(archived->displayName(), u"Solo"_qs);
    QCOMPARE(archived->asJob()->taskCount(), 1);
    if (mode == u"folder"_qs) {
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"Solo.twk"_qs});
    }
    // Nothing is deleted in either build; the second build says, once the receiver is done, that the drag ended on
    // the trash.
    const bool toldOfTrash = kSecondBuild && mode == u"trash"_qs;
    QTRY_COMPARE_WITH_TIMEOUT(log.contains(u"delete the job"_qs), toldOfTrash, 5000);
    QTest::qWait(200);
    VLLog::setSink({});
    QCOMPARE(log.contains(u"delete the job"_qs), toldOfTrash);
    QCOMPARE(jobs.root()->numberOfChildren(), 2);
    QCOMPARE(solo->parent(), jobs.root());
}

QTEST_MAIN(TestJobListXDrag)
#include "tst_joblist_xdrag.moc"
