#include "VLDataFolderLock.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"
#include "VLXvfb.h"

#include <QDir>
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

private:
    bool startX(VLXvfb& x);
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

QTEST_GUILESS_MAIN(TestTarnwickProcess)
#include "tst_tarnwick_process.moc"
