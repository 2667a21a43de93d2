// The idle time under GNOME's compositor: a headless mutter on a Wayland socket and a session bus of the test's own.
// The program must pick mutter's IdleMonitor for that session and read real idle time from it.

#include "VLIdleSource.h"
#include "VLPrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Names mutter's socket in three places that must agree: its command line, the path polled at
// start, and WAYLAND_DISPLAY for the idle source.
const QString kSocket = QStringLiteral("tarnwick-mutter");

QStringList g_idleLog;
QtMessageHandler g_previousHandler = nullptr;

// Keeps messages of the idle category for the test to inspect and passes all others on to the
// handler that was installed before.
void recordIdleLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category pointer may be null, so it is tested before its text is compared.
    if (context.category && QLatin1String(context.category) == QLatin1String("tarnwick.idle")) {
        g_idleLog.append(message);
        return;
    }
    g_previousHandler(type, context, message);
}
} // namespace

class TestMutterIdle : public QObject
{
    Q_OBJECT

public:
    // QtTest calls this before it creates the application object. No test is running yet that
    // could fail, so a bus error is stored for initTestCase.
    static void initMain()
    {
        // Static, so that the folder outlasts this function and is removed only at exit.
        static QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QString error;
        s_busError = VLPrivateSessionBus::start(QStringLiteral(TARNWICK_TEST_BUS_CONFIG), &error) ? QString() : error;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mutter")).isEmpty()) {
            QSKIP("mutter is not installed (package mutter)");
        }
        QVERIFY2(s_busError.isEmpty(), qPrintable(s_busError));
        // Copied after initMain has set XDG_RUNTIME_DIR, so mutter puts its socket in the
        // temporary folder. The removals affect the child only.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_mutter.setProcessEnvironment(environment);
        m_mutter.setProcessChannelMode(QProcess::MergedChannels);
        m_mutter.start(QStringLiteral("mutter"),
                       {QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800"),
                        QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                        QStringLiteral("--wayland-display=") + kSocket});
        QVERIFY2(m_mutter.waitForStarted(10000), qPrintable(m_mutter.errorString()));
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + kSocket;
        // Both are needed: the socket for Wayland clients and the bus name for idle readings.
        // Neither is there as soon as the process starts.
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(socket) &&
                                      QDBusConnection::sessionBus()
                                          .interface()
                                          ->isServiceRegistered(QStringLiteral("org.gnome.Mutter.IdleMonitor"))
                                          .value(),
                                  qPrintable(QString::fromLocal8Bit(m_mutter.readAll())), 20000);
    }

    // Runs after a skipped or failed initTestCase too, hence the state check.
    void cleanupTestCase()
    {
        if (m_mutter.state() != QProcess::NotRunning) {
            m_mutter.terminate();
            if (!m_mutter.waitForFinished(5000)) {
                m_mutter.kill();
                m_mutter.waitForFinished(5000);
            }
        }
    }

    // A Wayland session under mutter: the Wayland protocol offers no idle notifier there, so the choice falls to
    // mutter's own service, and the reading grows while nobody touches the (virtual) seat.
    void picksMutterAndReadsRealIdleTime()
    {
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("WAYLAND_DISPLAY", kSocket.toLocal8Bit());
        qunsetenv("DISPLAY");
        g_idleLog.clear();
        g_previousHandler = qInstallMessageHandler(recordIdleLog);
        std::unique_ptr<VLIdleSource> source = VLIdleSource::createForSession();
        // Restored before the checks, because a failing check returns at once and would leave the
        // recorder installed.
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(source->backendName(), QStringLiteral("mutter"));
        QCOMPARE(g_idleLog.size(), 1);
        QVERIFY2(g_idleLog.first().startsWith(u"Idle time from mutter (wayland: "), qPrintable(g_idleLog.first()));

        const quint64 first = source->idleMilliseconds();
        QElapsedTimer waited;
        waited.start();
        QTest::qWait(1500);
        const quint64 second = source->idleMilliseconds();
        // The lower bound allows 500 ms less than the wait; the upper one uses the measured time,
        // so a slow machine still passes. With a first reading of 200 and 1510 ms elapsed, 1200 to
        // 2210 is accepted.
        QVERIFY2(second >= first + 1000 && second <= first + quint64(waited.elapsed()) + 500,
                 qPrintable(QStringLiteral("%1 then %2 ms").arg(first).arg(second)));
    }

private:
    static inline QString s_busError;
    QProcess m_mutter;
};

// Guiless, so the test process itself needs no display or platform plugin.
QTEST_GUILESS_MAIN(TestMutterIdle)
#include "tst_mutteridle.moc"
