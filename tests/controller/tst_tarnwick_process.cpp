#include "VLDataFolderLock.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"
#include "VLXvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {
// True once the process catches SIGTERM, read from /proc: the moment from which a terminate is an orderly quit.
bool catchesTerminate(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return mask & (quint64(1) << (SIGTERM - 1));
        }
    }
    return false;
}

QSet<QString> windowsOf(const VLXvfb& x, qint64 pid)
{
    const QString ids = x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, QString::number(pid)});
    const QStringList list = ids.split(u'\n', Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

// Every file under `folder` with its content, to tell that nothing there changed.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        QFile file(entry.filePath());
        contents.insert(entry.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(folder)"));
    }
    return contents;
}
bool haveXTools()
{
    return !QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty() &&
           !QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty() &&
           !QStandardPaths::findExecutable(u"openbox"_qs).isEmpty();
}

// Forty jobs, "Job 01" to "Job 40", each with one task of 0 s: the job list is full, so that a point in its middle is
// on a job's row whatever the menu bar's height.
QByteArray fullJobList()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    for (int i = 1; i <= 40; ++i) {
        VLJob* job = VLTestTrees::addJob(*root, u"Job %1"_qs.arg(i, 2, 10, QLatin1Char('0')));
        VLTestTrees::addTask(*job, 0, u"Work"_qs);
    }
    return VLTreeArchiver::archivedDataWithRootObject(*root);
}

// 100,000 tasks in 100 jobs of five groups: a file whose tasks take the program a while to read.
QByteArray largeJobData()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(u"All Jobs"_qs);
    for (int g = 0; g < 5; ++g) {
        VLJobGroup* group = VLTestTrees::addGroup(*root, u"Group %1"_qs.arg(g), true);
        for (int j = 0; j < 20; ++j) {
            VLJob* job = VLTestTrees::addJob(*group, u"Job %1.%2"_qs.arg(g).arg(j));
            for (int t = 0; t < 1000; ++t) {
                VLTestTrees::addTask(*job, t, u"Task %1"_qs.arg(t));
            }
            job->setSelectedTask(j);
        }
    }
    return VLTreeArchiver::archivedDataWithRootObject(*root);
}

std::unique_ptr<VLJobViewItem> readTree(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return std::move(VLTreeUnarchiver::unarchiveObjectWithData(file.readAll()).root);
}

// The real program on a private X server with a window manager, as on a desktop, over the given job data, with its
// main window found and the pointer in the middle of its job list.
struct RunningTarnwick
{
    VLXvfb x;
    QProcess windowManager;
    VLTestEnvironment env;
    QProcess process;
    QString window;

    ~RunningTarnwick()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        windowManager.terminate();
        windowManager.waitForFinished(5000);
    }

    bool start(const QString& binary, const QByteArray& data)
    {
        if (!x.start({}, u"1024x768x24"_qs)) {
            qWarning("%s", qPrintable(x.error()));
            return false;
        }
        QProcessEnvironment display = QProcessEnvironment::systemEnvironment();
        display.insert(u"DISPLAY"_qs, x.display());
        windowManager.setProcessEnvironment(display);
        // A window mapped while the manager is still starting may never be managed: the program starts once the
        // manager has run its start-up command.
        const QString ready = env.dataHome() + u"/window-manager-ready"_qs;
        windowManager.start(u"openbox"_qs, {u"--startup"_qs, u"touch "_qs + ready});
        if (!windowManager.waitForStarted()) {
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(ready) && waited.elapsed() < 30000) {
            QTest::qWait(50);
        }
        QDir().mkpath(env.applicationFolder());
        QFile file(env.applicationFolder() + u"/jobData.twk"_qs);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            return false;
        }
        file.close();
        QProcessEnvironment environment = env.programEnvironment(u"xcb"_qs);
        environment.insert(u"DISPLAY"_qs, x.display());
        process.setProcessEnvironment(environment);
        process.start(binary, {});
        if (!process.waitForStarted()) {
            return false;
        }
        const QString pid = QString::number(process.processId());
        waited.start();
        while (window.isEmpty() && waited.elapsed() < 30000) {
            window = x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, pid}).section(u'\n', 0, 0);
            QTest::qWait(100);
        }
        while (!catchesTerminate(process.processId()) && waited.elapsed() < 30000) {
            QTest::qWait(100);
        }
        if (window.isEmpty()) {
            return false;
        }
        // Left of the divider, halfway down.
        const QString height =
            x.xdotool({u"getwindowgeometry"_qs, u"--shell"_qs, window}).section(u"HEIGHT="_qs, 1).section(u'\n', 0, 0);
        x.xdotool({u"mousemove"_qs, u"--window"_qs, window, u"60"_qs, QString::number(height.toInt() / 2)});
        QTest::qWait(300);
        return true;
    }
    QString dataFile() const { return env.applicationFolder() + u"/jobData.twk"_qs; }
};
} // namespace

// The real program, started and ended the way a desktop session does it.
class TestTarnwickProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminateQuitsInOrderAndSaves();
    void terminateDuringTheLoadAlertQuitsOnceItCloses();
    void refusingStartEndsAtOnceOnTerminate_data();
    void refusingStartEndsAtOnceOnTerminate();
    void secondTerminateDuringTheQuitAlertQuits();
    void endRightAfterTheStartLosesNoTask_data();
    void endRightAfterTheStartLosesNoTask();

private:
    bool startX(VLXvfb& x);
    void quitKeepsTheRenameBeingTyped_data();
    void quitKeepsTheRenameBeingTyped();
    void stoppedTimeSurvivesAKill_data();
    void stoppedTimeSurvivesAKill();
};

bool TestTarnwickProcess::startX(VLXvfb& x)
{
    if (QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty() ||
        QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty()) {
        return false;
    }
    return x.start({}, u"1024x768x24"_qs);
}

void TestTarnwickProcess::terminateQuitsInOrderAndSaves()
{
    VLTestEnvironment env;
    QProcess tarnwick;
    QProcessEnvironment environment = env.programEnvironment(u"offscreen"_qs);
    tarnwick.setProcessEnvironment(environment);
    tarnwick.start(QStringLiteral(TARNWICK_BINARY), {});
    QVERIFY(tarnwick.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(tarnwick.processId()), 30000);

    ::kill(pid_t(tarnwick.processId()), SIGTERM);
    QVERIFY(tarnwick.waitForFinished(30000));
    QCOMPARE(tarnwick.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tarnwick.exitCode(), 0);
    // A first start saves the empty tree into both files at quit, and remembers the row.
    const QString folder = env.applicationFolder();
    QFile main(folder + u"/jobData.twk"_qs);
    QFile backup(folder + u"/~jobData.twk"_qs);
    QVERIFY(main.open(QIODevice::ReadOnly));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(main.readAll(), backup.readAll());
    QSettings conf(env.configHome() + u"/Tarnwick/Tarnwick.conf"_qs, QSettings::IniFormat);
    QVERIFY(conf.contains(u"jobRow"_qs));
    QCOMPARE(conf.value(u"jobRow"_qs).toInt(), -1); // an empty list has no selected row
}

void TestTarnwickProcess::terminateDuringTheLoadAlertQuitsOnceItCloses()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty() ||
        QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty()) {
        QSKIP("needs Xvfb and xdotool");
    }
    VLXvfb x;
    QVERIFY2(x.start({}, u"1024x768x24"_qs), qPrintable(x.error()));
    VLTestEnvironment env;
    const QString folder = env.applicationFolder();
    QVERIFY(QDir().mkpath(folder));
    {
        QFile damaged(folder + u"/jobData.twk"_qs);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not job data");
    }
    QProcess tarnwick;
    QProcessEnvironment environment = env.programEnvironment(u"xcb"_qs);
    environment.insert(u"DISPLAY"_qs, x.display());
    tarnwick.setProcessEnvironment(environment);
    tarnwick.start(QStringLiteral(TARNWICK_BINARY), {});
    QVERIFY(tarnwick.waitForStarted());
    const QString pid = QString::number(tarnwick.processId());
    // "Error Reading Job Data" is the only window the program shows before its main window.
    QString alert;
    QTRY_VERIFY_WITH_TIMEOUT(!(alert = x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, pid})).isEmpty(),
                             30000);
    QVERIFY(catchesTerminate(tarnwick.processId()));

    ::kill(pid_t(tarnwick.processId()), SIGTERM);
    // The alert stays for the user to read.
    QVERIFY(!tarnwick.waitForFinished(1000));
    x.xdotool({u"windowfocus"_qs, u"--sync"_qs, alert.section(u'\n', 0, 0)});
    x.xdotool({u"key"_qs, u"Return"_qs});
    QVERIFY2(tarnwick.waitForFinished(30000), "the program went on running after the alert");
    QCOMPARE(tarnwick.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tarnwick.exitCode(), 0);
    // The orderly quit saved: the unreadable file moved aside, the session's tree in its place.
    QCOMPARE(QDir(folder).entryList({u"jobData.twk.unreadable-*"_qs}, QDir::Files).size(), 1);
    QVERIFY(QFile::exists(folder + u"/jobData.twk"_qs));
}

// A start that may not run holds nothing (no data, no lock, no bus name): its alert does not hold up a logout.
void TestTarnwickProcess::refusingStartEndsAtOnceOnTerminate_data()
{
    QTest::addColumn<bool>("heldByAnother"); // else the folder cannot be locked: a file stands in its place
    QTest::newRow("already running") << true;
    QTest::newRow("data folder that cannot be locked") << false;
}

void TestTarnwickProcess::refusingStartEndsAtOnceOnTerminate()
{
    QFETCH(bool, heldByAnother);
    VLXvfb x;
    if (!startX(x)) {
        QSKIP("needs Xvfb and xdotool");
    }
    VLTestEnvironment env;
    const QString folder = env.applicationFolder();
    std::unique_ptr<VLDataFolderLock> held;
    if (heldByAnother) {
        QVERIFY(QDir().mkpath(folder));
        held = std::make_unique<VLDataFolderLock>(folder);
        QVERIFY(held->tryLock());
    } else {
        QFile standIn(folder);
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write("not a folder");
    }
    const QMap<QString, QByteArray> before = contentsOf(env.dataHome());

    QProcess tarnwick;
    QProcessEnvironment environment = env.programEnvironment(u"xcb"_qs);
    environment.insert(u"DISPLAY"_qs, x.display());
    tarnwick.setProcessEnvironment(environment);
    tarnwick.start(QStringLiteral(TARNWICK_BINARY), {});
    QVERIFY(tarnwick.waitForStarted());
    // The alert is the only window it shows.
    QTRY_VERIFY_WITH_TIMEOUT(!windowsOf(x, tarnwick.processId()).isEmpty(), 30000);
    QVERIFY(catchesTerminate(tarnwick.processId()));

    ::kill(pid_t(tarnwick.processId()), SIGTERM);
    QVERIFY2(tarnwick.waitForFinished(5000), "the refusing start waited for a click");
    QCOMPARE(tarnwick.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tarnwick.exitCode(), 1);
    QCOMPARE(contentsOf(env.dataHome()), before);
}

// The quit cannot write the job data file but writes the backup: its alert waits for the user, and a second
// terminate (a logout that goes on) ends the quit with what was saved.
void TestTarnwickProcess::secondTerminateDuringTheQuitAlertQuits()
{
    VLXvfb x;
    if (!startX(x)) {
        QSKIP("needs Xvfb and xdotool");
    }
    VLTestEnvironment env;
    const QString folder = env.applicationFolder();
    QVERIFY(QDir().mkpath(folder));
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        VLTestTrees::addTask(*VLTestTrees::addJob(*root, u"Acme"_qs), 90, u"Planning"_qs);
        QFile data(folder + u"/jobData.twk"_qs);
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(VLTreeArchiver::archivedDataWithRootObject(*root));
    }
    QProcess tarnwick;
    QProcessEnvironment environment = env.programEnvironment(u"xcb"_qs);
    environment.insert(u"DISPLAY"_qs, x.display());
    tarnwick.setProcessEnvironment(environment);
    tarnwick.start(QStringLiteral(TARNWICK_BINARY), {});
    QVERIFY(tarnwick.waitForStarted());
    QSet<QString> mainWindows;
    QTRY_VERIFY_WITH_TIMEOUT(!(mainWindows = windowsOf(x, tarnwick.processId())).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(tarnwick.processId()), 30000);
    QTest::qWait(200); // the event loop runs: a terminate now is the orderly quit
    // A folder in the data file's place: the main file cannot be replaced, the backup can.
    QVERIFY(QFile::remove(folder + u"/jobData.twk"_qs));
    QVERIFY(QDir().mkpath(folder + u"/jobData.twk/in the way"_qs));

    ::kill(pid_t(tarnwick.processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(!(windowsOf(x, tarnwick.processId()) - mainWindows).isEmpty(), 30000);
    QVERIFY(tarnwick.state() == QProcess::Running);
    ::kill(pid_t(tarnwick.processId()), SIGTERM);
    QVERIFY2(tarnwick.waitForFinished(10000), "a second terminate left the quit alert up");
    QCOMPARE(tarnwick.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tarnwick.exitCode(), 0);
    // The session's tree is in the backup, as the alert said.
    QFile backup(folder + u"/~jobData.twk"_qs);
    QVERIFY(backup.open(QIODevice::ReadOnly));
    VLUnarchiveResult saved = VLTreeUnarchiver::unarchiveObjectWithData(backup.readAll());
    QVERIFY(saved.root && saved.root->asGroup());
    QCOMPARE(saved.root->asGroup()->childAtIndex(0)->displayName(), u"Acme"_qs);
}

void TestTarnwickProcess::quitKeepsTheRenameBeingTyped_data()
{
    QTest::addColumn<QString>("binary");
    // The keys that quit (none: SIGTERM, as a logout sends it).
    QTest::addColumn<QString>("quit");
    for (const auto& [build, binary] :
         {std::pair{"tarnwick", TARNWICK_BINARY}, std::pair{"tarnwick-classic", TARNWICK_CLASSIC_BINARY}}) {
        QTest::addRow("%s, Ctrl+Q", build) << QString::fromUtf8(binary) << u"ctrl+q"_qs;
        // The window manager closes the window, as its title bar's close button does.
        QTest::addRow("%s, window closed", build) << QString::fromUtf8(binary) << u"alt+F4"_qs;
        QTest::addRow("%s, SIGTERM", build) << QString::fromUtf8(binary) << QString();
    }
}

void TestTarnwickProcess::quitKeepsTheRenameBeingTyped()
{
    QFETCH(QString, binary);
    QFETCH(QString, quit);
    if (!haveXTools()) {
        QSKIP("needs Xvfb, xdotool and openbox");
    }
    RunningTarnwick tarnwick;
    QVERIFY(tarnwick.start(binary, fullJobList()));
    // The X server's own double click (press, release, press, release) on a job's name, then the new name typed into
    // the editor it opened, and the quit while the editor is still open.
    tarnwick.x.xdotool({u"click"_qs, u"--repeat"_qs, u"2"_qs, u"--delay"_qs, u"80"_qs, u"1"_qs});
    QTest::qWait(500);
    tarnwick.x.xdotool({u"type"_qs, u"--delay"_qs, u"20"_qs, u"Renamed"_qs});
    QTest::qWait(300);
    if (!quit.isEmpty()) {
        tarnwick.x.xdotool({u"key"_qs, quit});
    } else {
        ::kill(pid_t(tarnwick.process.processId()), SIGTERM);
    }
    QVERIFY2(tarnwick.process.waitForFinished(30000), "the program did not quit");
    QCOMPARE(tarnwick.process.exitCode(), 0);

    const std::unique_ptr<VLJobViewItem> saved = readTree(tarnwick.dataFile());
    QVERIFY(saved && saved->asGroup());
    QStringList names;
    for (const auto& child : saved->asGroup()->childItems()) {
        names.append(child->displayName());
    }
    QCOMPARE(names.size(), 40);
    QCOMPARE(names.count(u"Renamed"_qs), 1);
}

void TestTarnwickProcess::stoppedTimeSurvivesAKill_data()
{
    QTest::addColumn<QString>("binary");
    QTest::newRow("tarnwick") << QStringLiteral(TARNWICK_BINARY);
    QTest::newRow("tarnwick-classic") << QStringLiteral(TARNWICK_CLASSIC_BINARY);
}

void TestTarnwickProcess::stoppedTimeSurvivesAKill()
{
    QFETCH(QString, binary);
    if (!haveXTools()) {
        QSKIP("needs Xvfb, xdotool and openbox");
    }
    RunningTarnwick tarnwick;
    QVERIFY(tarnwick.start(binary, fullJobList()));
    // A job chosen with a click, its timer started and stopped with Space, then the process killed outright.
    tarnwick.x.xdotool({u"click"_qs, u"1"_qs});
    QTest::qWait(300);
    tarnwick.x.xdotool({u"key"_qs, u"space"_qs});
    QTest::qWait(3000);
    tarnwick.x.xdotool({u"key"_qs, u"space"_qs});
    QTest::qWait(500);
    ::kill(pid_t(tarnwick.process.processId()), SIGKILL);
    QVERIFY(tarnwick.process.waitForFinished(10000));

    const std::unique_ptr<VLJobViewItem> saved = readTree(tarnwick.dataFile());
    QVERIFY(saved && saved->asGroup());
    double timed = 0;
    for (const auto& child : saved->asGroup()->childItems()) {
        timed += child->asJob()->taskAtIndex(0)->time();
    }
    // The ticks of three seconds, whatever the event loop's jitter.
    QVERIFY2(timed >= 2.0 && timed < 10.0, qPrintable(QString::number(timed)));
}

void TestTarnwickProcess::endRightAfterTheStartLosesNoTask_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<int>("signal");
    // After the signal is caught: at once (the start has not read the file yet), or a moment later (the tasks are
    // being read).
    QTest::addColumn<int>("delayMs");
    for (const auto& [build, binary] :
         {std::pair{"tarnwick", TARNWICK_BINARY}, std::pair{"tarnwick-classic", TARNWICK_CLASSIC_BINARY}}) {
        QTest::addRow("%s, SIGTERM at once", build) << QString::fromUtf8(binary) << int(SIGTERM) << 0;
        QTest::addRow("%s, SIGTERM while reading", build) << QString::fromUtf8(binary) << int(SIGTERM) << 400;
        QTest::addRow("%s, SIGKILL while reading", build) << QString::fromUtf8(binary) << int(SIGKILL) << 400;
    }
}

void TestTarnwickProcess::endRightAfterTheStartLosesNoTask()
{
    QFETCH(QString, binary);
    QFETCH(int, signal);
    QFETCH(int, delayMs);
    VLTestEnvironment env;
    QVERIFY(QDir().mkpath(env.applicationFolder()));
    const QString path = env.applicationFolder() + u"/jobData.twk"_qs;
    const QByteArray data = largeJobData();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
    }
    QProcess tarnwick;
    tarnwick.setProcessEnvironment(env.programEnvironment(u"offscreen"_qs));
    tarnwick.start(binary, {});
    QVERIFY(tarnwick.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(tarnwick.processId()), 30000);
    QTest::qWait(delayMs);
    ::kill(pid_t(tarnwick.processId()), signal);
    QVERIFY(tarnwick.waitForFinished(60000));

    // The tree of the file as it was, every task in its job, whatever the file's bytes now.
    const std::unique_ptr<VLJobViewItem> saved = readTree(path);
    QVERIFY(saved);
    QCOMPARE(VLTreeArchiver::archivedDataWithRootObject(*saved),
             VLTreeArchiver::archivedDataWithRootObject(*VLTreeUnarchiver::unarchiveObjectWithData(data).root));
}

QTEST_GUILESS_MAIN(TestTarnwickProcess)
#include "tst_tarnwick_process.moc"
