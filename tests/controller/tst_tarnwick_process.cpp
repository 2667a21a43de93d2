#include "VLTestEnvironment.h"
#include "VLXvfb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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
} // namespace

// The real program, started and ended the way a desktop session does it.
class TestTarnwickProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminateQuitsInOrderAndSaves();
    void terminateDuringTheLoadAlertQuitsOnceItCloses();
};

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

QTEST_GUILESS_MAIN(TestTarnwickProcess)
#include "tst_tarnwick_process.moc"
