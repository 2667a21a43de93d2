#include "VLTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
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
};

void TestTarnwickProcess::terminateQuitsInOrderAndSaves()
{
    VLTestEnvironment env;
    QProcess tarnwick;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_qs, env.dataHome());
    environment.insert(u"XDG_CONFIG_HOME"_qs, env.configHome());
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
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

QTEST_GUILESS_MAIN(TestTarnwickProcess)
#include "tst_tarnwick_process.moc"
