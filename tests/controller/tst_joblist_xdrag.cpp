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
#include <QHash>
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
    void dropLandsWhereThePointerSays_data();
    void dropLandsWhereThePointerSays();
    void dragJobOntoTheTrash();
    void dragJobToAnotherProgram_data();
    void dragJobToAnotherProgram();
    void dragJobToADirectSaveReceiver_data();
    void dragJobToADirectSaveReceiver();
};

namespace {
// The list on screen at a place the drags know, frameless, with the tree's stored expansion, and active.
bool showList(VLJobOutlineView& view, VLJobs& jobs, int height = 200)
{
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(50, 50, 240, height);
    view.setModel(&jobs);
    jobs.updateJobOutlinveViewExpantion();
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        return false;
    }
    view.activateWindow();
    return true;
}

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

// Starts the receiver program with `arguments` (its window at `target`), drags from `from` onto it and answers
// what it printed about the drop; empty when it printed nothing.
QJsonObject dragToReceiver(const VLTestEnvironment& env, QStringList arguments, const QPoint& from, const QRect& target)
{
    arguments << QString::number(target.x()) << QString::number(target.y()) << QString::number(target.width())
              << QString::number(target.height());
    QProcess receiver;
    receiver.setProcessEnvironment(env.programEnvironment(u"xcb"_qs));
    receiver.start(QStringLiteral(TARNWICK_DROP_RECEIVER), arguments);
    if (!receiver.waitForStarted()) {
        return {};
    }
    if (!QTest::qWaitFor([&] { return receiver.canReadLine(); }, 10000) || receiver.readLine().trimmed() != "ready") {
        return {};
    }
    QProcess xdotool;
    xdotool.start(u"xdotool"_qs, dragScript(from, target.center()));
    if (!xdotool.waitForStarted()) {
        return {};
    }
    if (!QTest::qWaitFor([&] { return receiver.canReadLine(); }, 15000)) {
        return {};
    }
    const QJsonObject drop = QJsonDocument::fromJson(receiver.readLine()).object();
    if (!(xdotool.state() == QProcess::NotRunning || xdotool.waitForFinished(10000)) ||
        !receiver.waitForFinished(10000)) {
        return {};
    }
    return drop;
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
    QVERIFY(showList(view, jobs));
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

void TestJobListXDrag::dropLandsWhereThePointerSays_data()
{
    QTest::addColumn<QString>("row");    // the row the pointer is on, or the last row when below the rows
    QTest::addColumn<QString>("where");  // "middle", "lower" (the lower part of the row) or "below" (the rows)
    QTest::addColumn<int>("x");          // the pointer's horizontal position in the list, -1 the row's centre
    QTest::addColumn<QString>("parent"); // where Solo lands, "" the top level
    QTest::addColumn<int>("index");

    // Solo | Clients (collapsed) [Acme] | Empty [] | Work [Site, Inner [Deep]], Work and Inner expanded.
    QTest::newRow("onto a collapsed group") << u"Clients"_qs << u"middle"_qs << -1 << u"Clients"_qs << 0;
    QTest::newRow("onto an empty group") << u"Empty"_qs << u"middle"_qs << -1 << u"Empty"_qs << 0;
    QTest::newRow("below the rows, at the left: the end of the top level")
        << u"Deep"_qs << u"below"_qs << 5 << QString() << 3;
    QTest::newRow("below the rows, one level in") << u"Deep"_qs << u"below"_qs << 2 * 14 + 5 << u"Work"_qs << 2;
    QTest::newRow("below the rows, at the right: after the last row")
        << u"Deep"_qs << u"below"_qs << -1 << u"Inner"_qs << 1;
    QTest::newRow("after a group's last child, at the left") << u"Deep"_qs << u"lower"_qs << 5 << QString() << 3;
    QTest::newRow("after a group's last child, at the right") << u"Deep"_qs << u"lower"_qs << -1 << u"Inner"_qs << 1;
    QTest::newRow("between rows of one level the pointer changes nothing")
        << u"Site"_qs << u"lower"_qs << 5 << u"Work"_qs << 1;
}

// Real drags of the job Solo: the pointer's place decides where it lands, and it stays in sight there.
void TestJobListXDrag::dropLandsWhereThePointerSays()
{
    QFETCH(QString, row);
    QFETCH(QString, where);
    QFETCH(int, x);
    QFETCH(QString, parent);
    QFETCH(int, index);
    if (QGuiApplication::platformName() != u"xcb"_qs) {
        QSKIP("needs an X server (run through xvfb-run)");
    }
    VLTestEnvironment env;
    VLJobs jobs;
    QAbstractItemModelTester tester(&jobs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* solo = addJob(*root, u"Solo"_qs);
    QHash<QString, VLJobViewItem*> nodes{{QString(), root.get()}};
    for (const auto& [name, expanded] : {std::pair{u"Clients"_qs, false}, {u"Empty"_qs, false}, {u"Work"_qs, true}}) {
        nodes.insert(name, addGroup(*root, name, expanded));
    }
    addJob(*nodes[u"Clients"_qs]->asGroup(), u"Acme"_qs);
    nodes.insert(u"Site"_qs, addJob(*nodes[u"Work"_qs]->asGroup(), u"Site"_qs));
    nodes.insert(u"Inner"_qs, addGroup(*nodes[u"Work"_qs]->asGroup(), u"Inner"_qs, true));
    nodes.insert(u"Deep"_qs, addJob(*nodes[u"Inner"_qs]->asGroup(), u"Deep"_qs));
    jobs.setRoot(std::move(root));
    VLJobOutlineView view;
    QVERIFY(showList(view, jobs, 220));
    QTest::qWait(200);
    QCOMPARE(view.numberOfRows(), 7);

    const QRect cell = view.visualRect(jobs.indexForItem(nodes[row]));
    QPoint onto(x < 0 ? cell.center().x() : x, cell.center().y());
    if (where == u"lower"_qs) {
        onto.setY(cell.bottom() - 3);
    } else if (where == u"below"_qs) {
        onto.setY(cell.bottom() + 20);
    }
    QVERIFY(onto.y() < view.viewport()->height());
    const QPoint from = view.viewport()->mapToGlobal(view.visualRect(jobs.indexForItem(solo)).center());
    QProcess xdotool;
    xdotool.start(u"xdotool"_qs, dragScript(from, view.viewport()->mapToGlobal(onto)));
    QVERIFY2(xdotool.waitForStarted(), "xdotool is missing");
    VLJobViewItem* expectedParent = nodes[parent];
    QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning && jobs.draggedNodes().isEmpty(), 15000);
    QCOMPARE(static_cast<VLJobViewItem*>(solo->parent()), expectedParent);
    QCOMPARE(solo->indexInParent(), index);
    QCOMPARE(solo->level(), expectedParent->level() + 1);
    // The job is in sight where it landed, and still selected.
    QVERIFY(view.rowForItem(solo) >= 0);
    QCOMPARE(view.allSelectedItems(), QList<VLJobViewItem*>{solo});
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
    QVERIFY(showList(view, jobs));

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

void TestJobListXDrag::dragJobToADirectSaveReceiver_data()
{
    QTest::addColumn<QString>("uri"); // what the receiver asks for, "%F" the folder; "-": the suggested name there
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("files"); // in the folder after two drags
    QTest::newRow("into the folder, twice")
        << u"-"_qs << QByteArray("S") << QStringList{u"Solo-1.twk"_qs, u"Solo.twk"_qs};
    // The receiver copies the offered file itself then, and keeps the first when the name is taken.
    QTest::newRow("another computer") << u"file://elsewhere%F/Solo.twk"_qs << QByteArray("F")
                                      << QStringList{u"Solo.twk"_qs};
    QTest::newRow("a name that leaves the folder") << u"file://%F/../Solo.twk"_qs << QByteArray("E") << QStringList();
}

// A receiver that takes Direct Save (as some file managers do when a drag offers it) has the archive written straight
// into its folder, under a name that is free there; what it may not have written is refused with the answer that
// tells it whether to copy the offered file instead.
void TestJobListXDrag::dragJobToADirectSaveReceiver()
{
    QFETCH(QString, uri);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, files);
    if (QGuiApplication::platformName() != u"xcb"_qs) {
        QSKIP("needs an X server (run through xvfb-run)");
    }
    VLTestEnvironment env;
    VLJobs jobs;
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* solo = addJob(*root, u"Solo"_qs);
    addTask(*solo, 5400, u"Design"_qs);
    jobs.setRoot(std::move(root));
    VLJobOutlineView view;
    QVERIFY(showList(view, jobs));
    const QString folder = env.dataHome() + u"/Drop Here"_qs;
    QVERIFY(QDir().mkpath(folder));
    const QString asked = QString(uri).replace(u"%F"_qs, QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")));
    const QPoint from = view.viewport()->mapToGlobal(view.visualRect(jobs.indexForItem(solo)).center());

    QByteArray first;
    for (int drag = 0; drag < 2; ++drag) {
        const QJsonObject drop = dragToReceiver(env, {u"directsave"_qs, folder, asked}, from, QRect(400, 50, 160, 160));
        QCOMPARE(drop.value(u"suggested"_qs).toString(), u"Solo.twk"_qs);
        QCOMPARE(drop.value(u"answer"_qs).toString().toLatin1(), answer);
        // Written here, no file of ours is offered by URI; after a Failure the receiver copies the offered one.
        QCOMPARE(drop.value(u"uris"_qs).toArray().size(), answer == "F" ? 1 : 0);
        if (drag == 0 && !files.isEmpty()) {
            QFile file(folder + u"/Solo.twk"_qs);
            QVERIFY(file.open(QIODevice::ReadOnly));
            first = file.readAll();
        }
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), files);
    QCOMPARE(QDir(env.dataHome()).entryList(QDir::Files), QStringList());
    for (const QString& name : files) {
        QString error;
        const std::unique_ptr<VLJobViewItem> archived = VLJobs::readArchiveFile(folder + u'/' + name, &error);
        QVERIFY2(archived, qPrintable(name + u": "_qs + error));
        QCOMPARE(archived->displayName(), u"Solo"_qs);
        QCOMPARE(archived->asJob()->taskCount(), 1);
    }
    if (!files.isEmpty()) {
        QFile file(folder + u"/Solo.twk"_qs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), first);
    }
}

QTEST_MAIN(TestJobListXDrag)
#include "tst_joblist_xdrag.moc"
