#include "VLClock.h"
#include "VLClockJumpSleepWatcher.h"
#include "VLLog.h"
#include "VLLogindSleepWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

namespace {
QString login1Service()
{
    return QStringLiteral("org.freedesktop.login1");
}
QString login1Path()
{
    return QStringLiteral("/org/freedesktop/login1");
}

// A dbus-daemon of the test's own, standing in for the system bus: a unix socket in a private folder, so that file
// descriptors pass as they do on the real system bus.
class PrivateSystemBus
{
public:
    ~PrivateSystemBus() { stop(); }

    QString start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return QStringLiteral("dbus-daemon is not installed");
        }
        if (!m_dir.isValid()) {
            return QStringLiteral("no temporary folder for the bus socket");
        }
        m_process.setProgram(daemon);
        m_process.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                QStringLiteral("--config-file=" TARNWICK_SYSTEM_BUS_CONFIG),
                                QStringLiteral("--address=unix:dir=") + m_dir.path()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return m_process.errorString();
        }
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                return QStringLiteral("dbus-daemon printed no address");
            }
        }
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        return {};
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};

PrivateSystemBus* g_bus = nullptr;

// Sees the fake's sync signals on the watcher's own connection: when one arrives, every notice the fake sent before
// it has been delivered to the watcher too.
class SyncProbe : public QObject
{
    Q_OBJECT
public:
    uint last = 0;
public Q_SLOTS:
    void synced(uint serial) { last = serial; }
};

// Plays org.freedesktop.login1 on the private bus, on a connection of its own so that every call and signal really
// passes through the bus daemon. Inhibit hands out the write end of a pipe and keeps the read end: when every copy of
// the write end is closed, the read end reports a hang-up, which is how logind sees a delay lock released.
class FakeLogin1 : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    enum class Answer
    {
        Grant,
        Refuse,
        Later
    };
    struct Request
    {
        QString what, who, why, mode;
    };

    FakeLogin1()
        : m_name(QStringLiteral("fake-login1-%1").arg(++s_instances))
        , m_connection(QDBusConnection::connectToBus(g_bus->address(), m_name))
    {
        QDBusConnection::systemBus().connect(login1Service(), login1Path(), QStringLiteral("app.tarnwick.Test"),
                                             QStringLiteral("Synced"), &m_probe, SLOT(synced(uint)));
    }
    ~FakeLogin1() override
    {
        QDBusConnection::systemBus().disconnect(login1Service(), login1Path(), QStringLiteral("app.tarnwick.Test"),
                                                QStringLiteral("Synced"), &m_probe, SLOT(synced(uint)));
        for (int fd : std::as_const(m_readEnds)) {
            ::close(fd);
        }
        m_connection.unregisterObject(login1Path());
        m_connection.unregisterService(login1Service());
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool own()
    {
        return m_connection.isConnected() &&
               m_connection.registerObject(login1Path(), this, QDBusConnection::ExportAllSlots) &&
               m_connection.registerService(login1Service());
    }
    bool disown() { return m_connection.unregisterService(login1Service()); }

    void setAnswer(Answer answer) { m_answer = answer; }
    const QList<Request>& requests() const { return m_requests; }
    qsizetype waiting() const { return m_waiting.size(); }

    // Locks handed out whose descriptor somebody still holds open.
    int locksHeld() const
    {
        int held = 0;
        for (int fd : m_readEnds) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0 || !(p.revents & POLLHUP)) {
                ++held;
            }
        }
        return held;
    }

    // Answers the Inhibit calls held back with `Answer::Later`, granting each.
    void answerWaiting()
    {
        for (const QDBusMessage& call : std::as_const(m_waiting)) {
            m_connection.send(call.createReply(QVariant::fromValue(handOutLock())));
        }
        m_waiting.clear();
    }

    void prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(login1Path(), QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        m_connection.send(signal);
    }

    // Returns once everything the fake sent so far has reached the watcher's connection and been delivered.
    bool sync()
    {
        const uint serial = ++m_serial;
        QDBusMessage signal =
            QDBusMessage::createSignal(login1Path(), QStringLiteral("app.tarnwick.Test"), QStringLiteral("Synced"));
        signal << serial;
        m_connection.send(signal);
        return QTest::qWaitFor([&] { return m_probe.last == serial; }, 10000);
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        m_requests.append({what, who, why, mode});
        switch (m_answer) {
        case Answer::Refuse:
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
            return {};
        case Answer::Later:
            setDelayedReply(true);
            m_waiting.append(message());
            return {};
        case Answer::Grant:
            break;
        }
        return handOutLock();
    }

private:
    QDBusUnixFileDescriptor handOutLock()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
        m_readEnds.append(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own
        ::close(ends[1]);
        return lock;
    }

    static inline int s_instances = 0;
    QString m_name;
    QDBusConnection m_connection;
    SyncProbe m_probe;
    Answer m_answer = Answer::Grant;
    QList<Request> m_requests;
    QList<QDBusMessage> m_waiting;
    QList<int> m_readEnds;
    uint m_serial = 0;
};

// Waits until the watcher holds its lock and the fake sees exactly that one lock open. (The fake alone cannot tell:
// a descriptor on its way in a reply counts as open too.)
bool holdsOneLock(const VLLogindSleepWatcher& watcher, const FakeLogin1& fake)
{
    return QTest::qWaitFor([&] { return watcher.isHoldingSleep(); }, 10000) && fake.locksHeld() == 1;
}

// The notices a watcher gave, in order: "will", "did", "slept".
struct NoticeLog
{
    explicit NoticeLog(VLSleepWatcher& watcher)
    {
        QObject::connect(&watcher, &VLSleepWatcher::computerWillSleep, &watcher,
                         [this] { notices.append(QStringLiteral("will")); });
        QObject::connect(&watcher, &VLSleepWatcher::computerDidWake, &watcher,
                         [this] { notices.append(QStringLiteral("did")); });
        QObject::connect(&watcher, &VLSleepWatcher::computerSlept, &watcher,
                         [this] { notices.append(QStringLiteral("slept")); });
    }
    QString text() const { return notices.join(u','); }
    QStringList notices;
};

// Collects the log lines while it lives.
struct LogLines
{
    LogLines()
    {
        VLLog::setSink([this](const QString& line) { lines.append(line); });
    }
    ~LogLines() { VLLog::setSink({}); }
    QStringList lines;
};

// Installs a manual clock while it lives.
struct ManualClock
{
    ManualClock() { VLClock::setCurrent(&clock); }
    ~ManualClock() { VLClock::setCurrent(nullptr); }
    VLManualClock clock;
};
} // namespace

class TestSleepWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The run without any system bus (its own CTest entry) leaves the address it was given, which leads nowhere.
        if (qEnvironmentVariableIsSet("TARNWICK_TEST_NO_SYSTEM_BUS")) {
            return;
        }
        static PrivateSystemBus bus;
        const QString error = bus.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        g_bus = &bus;
        // Before anything asks for the system bus: Qt connects to it once per process.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
        QVERIFY(QDBusConnection::systemBus().isConnected());
        QVERIFY(QDBusConnection::systemBus().connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);
    }

    void cleanupTestCase()
    {
        if (g_bus) {
            g_bus->stop();
        }
    }

    // The point of the lock: the observers add up and save the time while the suspend still waits for us. First in
    // the run on purpose: the first Inhibit call of a process is the one whose reply a slot could miss.
    void savesBeforeTheLockIsReleased()
    {
        requireBus();
        FakeLogin1 fake;
        QVERIFY(fake.own());
        VLLogindSleepWatcher watcher;
        QVERIFY(watcher.isWatching());
        QTemporaryDir dir;
        const QString dataFile = dir.filePath(QStringLiteral("Tarnwick Data"));
        int locksWhileSaving = -1;
        QObject::connect(&watcher, &VLSleepWatcher::computerWillSleep, &watcher, [&] {
            locksWhileSaving = fake.locksHeld();
            QFile file(dataFile);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("saved");
            }
        });
        QSignalSpy woke(&watcher, &VLSleepWatcher::computerDidWake);

        watcher.setHoldsSleep(true);
        QVERIFY(holdsOneLock(watcher, fake));
        QCOMPARE(fake.requests().size(), 1);
        const FakeLogin1::Request& request = fake.requests().first();
        QCOMPARE(request.what, QStringLiteral("sleep"));
        QCOMPARE(request.who, QStringLiteral("Tarnwick"));
        QCOMPARE(request.mode, QStringLiteral("delay"));
        QVERIFY(!request.why.isEmpty());

        fake.prepareForSleep(true);
        QTRY_VERIFY(QFile::exists(dataFile));
        QCOMPARE(locksWhileSaving, 1);
        // Released as soon as the observers returned, not when some later reply or object goes away.
        QCOMPARE(fake.locksHeld(), 0);
        QVERIFY(!watcher.isHoldingSleep());
        QCOMPARE(woke.size(), 0);

        fake.prepareForSleep(false);
        QTRY_COMPARE(woke.size(), 1);
        QVERIFY(holdsOneLock(watcher, fake));
        QCOMPARE(fake.requests().size(), 2);
    }

    // Whatever logind sends, the observers see sleeps and wakes in pairs, a wake only after a sleep.
    void noticesComeInPairs_data()
    {
        QTest::addColumn<QList<bool>>("prepareForSleep");
        QTest::addColumn<QString>("notices");
        QTest::addColumn<int>("locksAfter");

        QTest::newRow("a sleep and its wake") << QList<bool>{true, false} << QStringLiteral("will,did") << 1;
        QTest::newRow("a wake without a sleep") << QList<bool>{false} << QString() << 1;
        QTest::newRow("a doubled sleep notice") << QList<bool>{true, true, false} << QStringLiteral("will,did") << 1;
        QTest::newRow("a doubled wake notice") << QList<bool>{true, false, false} << QStringLiteral("will,did") << 1;
        QTest::newRow("two nights") << QList<bool>{true, false, true, false} << QStringLiteral("will,did,will,did")
                                    << 1;
        QTest::newRow("still asleep") << QList<bool>{true} << QStringLiteral("will") << 0;
    }
    void noticesComeInPairs()
    {
        QFETCH(QList<bool>, prepareForSleep);
        QFETCH(QString, notices);
        QFETCH(int, locksAfter);
        requireBus();
        FakeLogin1 fake;
        QVERIFY(fake.own());
        VLLogindSleepWatcher watcher;
        NoticeLog log(watcher);
        watcher.setHoldsSleep(true);
        QVERIFY(holdsOneLock(watcher, fake));

        for (bool start : prepareForSleep) {
            fake.prepareForSleep(start);
        }
        QVERIFY(fake.sync());
        QCOMPARE(log.text(), notices);
        QTRY_COMPARE(watcher.isHoldingSleep(), locksAfter == 1);
        QTest::qWait(100);
        QCOMPARE(fake.locksHeld(), locksAfter); // no second lock from a doubled notice
    }

    void noLockWhileNotWanted()
    {
        requireBus();
        FakeLogin1 fake;
        QVERIFY(fake.own());
        auto watcher = std::make_unique<VLLogindSleepWatcher>();
        NoticeLog log(*watcher);
        QVERIFY(fake.sync());
        QTest::qWait(50);
        QCOMPARE(fake.requests().size(), 0);

        watcher->setHoldsSleep(true);
        watcher->setHoldsSleep(true);
        QVERIFY(holdsOneLock(*watcher, fake));
        QCOMPARE(fake.requests().size(), 1);

        watcher->setHoldsSleep(false);
        QCOMPARE(fake.locksHeld(), 0); // at once, not on a later turn of the event loop

        // Not holding, the notices still come, and the wake takes no lock.
        fake.prepareForSleep(true);
        fake.prepareForSleep(false);
        QVERIFY(fake.sync());
        QCOMPARE(log.text(), QStringLiteral("will,did"));
        QTest::qWait(100);
        QCOMPARE(fake.requests().size(), 1);
        QCOMPARE(fake.locksHeld(), 0);

        watcher->setHoldsSleep(true);
        QVERIFY(holdsOneLock(*watcher, fake));
        watcher.reset();
        QCOMPARE(fake.locksHeld(), 0);
    }

    // logind answers Inhibit late; what happened meanwhile decides whether the lock is kept.
    void lateAnswers_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("locksAfterAnswer");
        QTest::addColumn<QString>("notices");

        QTest::newRow("not wanted any more") << QStringLiteral("release") << 0 << QString();
        QTest::newRow("wanted again") << QStringLiteral("release and hold") << 1 << QString();
        QTest::newRow("the computer went to sleep") << QStringLiteral("sleep") << 0 << QStringLiteral("will");
    }
    void lateAnswers()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, locksAfterAnswer);
        QFETCH(QString, notices);
        requireBus();
        FakeLogin1 fake;
        QVERIFY(fake.own());
        fake.setAnswer(FakeLogin1::Answer::Later);
        VLLogindSleepWatcher watcher;
        NoticeLog log(watcher);

        watcher.setHoldsSleep(true); // returns at once: the window never waits for logind
        QTRY_COMPARE(fake.waiting(), 1);
        if (meanwhile == QStringLiteral("release")) {
            watcher.setHoldsSleep(false);
        } else if (meanwhile == QStringLiteral("release and hold")) {
            watcher.setHoldsSleep(false);
            watcher.setHoldsSleep(true);
        } else {
            fake.prepareForSleep(true);
            QVERIFY(fake.sync());
        }
        fake.answerWaiting();
        QCOMPARE(fake.locksHeld(), 1); // the descriptor is on its way
        QTRY_COMPARE(watcher.isHoldingSleep(), locksAfterAnswer == 1);
        QTRY_COMPARE(fake.locksHeld(), locksAfterAnswer);
        QTest::qWait(100);
        QCOMPARE(fake.locksHeld(), locksAfterAnswer);
        QCOMPARE(fake.requests().size(), 1);
        QCOMPARE(log.text(), notices);

        if (meanwhile == QStringLiteral("sleep")) {
            fake.prepareForSleep(false);
            QTRY_COMPARE(fake.waiting(), 1);
            fake.answerWaiting();
            QTRY_COMPARE(watcher.isHoldingSleep(), true);
            QCOMPARE(fake.locksHeld(), 1);
            QCOMPARE(log.text(), QStringLiteral("will,did"));
        }
    }

    void refusedLockStillDeliversNotices()
    {
        requireBus();
        FakeLogin1 fake;
        QVERIFY(fake.own());
        fake.setAnswer(FakeLogin1::Answer::Refuse);
        LogLines logLines;
        VLLogindSleepWatcher watcher;
        NoticeLog log(watcher);

        watcher.setHoldsSleep(true);
        QTRY_COMPARE(logLines.lines.size(), 1);
        QVERIFY2(logLines.lines.first().contains(QStringLiteral("AccessDenied")), qPrintable(logLines.lines.first()));
        QVERIFY(!logLines.lines.first().contains(u'\n'));
        QVERIFY(!watcher.isHoldingSleep());

        fake.prepareForSleep(true);
        fake.prepareForSleep(false);
        QVERIFY(fake.sync());
        QCOMPARE(log.text(), QStringLiteral("will,did"));
        // Asked again at the wake, refused again, and not logged again.
        QTRY_COMPARE(fake.requests().size(), 2);
        QTest::qWait(100);
        QCOMPARE(logLines.lines.size(), 1);
        QCOMPARE(fake.locksHeld(), 0);
    }

    void createForSystemFollowsLogindsName()
    {
        requireBus();
        FakeLogin1 fake;
        QVERIFY(fake.own());
        LogLines logLines;
        std::unique_ptr<VLSleepWatcher> watcher = VLSleepWatcher::createForSystem();
        auto* logind = qobject_cast<VLLogindSleepWatcher*>(watcher.get());
        QVERIFY(logind);
        QVERIFY(logLines.lines.isEmpty());
        watcher->setHoldsSleep(true);
        QVERIFY(holdsOneLock(*logind, fake));
        watcher.reset();
        QCOMPARE(fake.locksHeld(), 0);

        QVERIFY(fake.disown());
        QTRY_VERIFY(!QDBusConnection::systemBus().interface()->isServiceRegistered(login1Service()).value());
        watcher = VLSleepWatcher::createForSystem();
        QVERIFY(qobject_cast<VLClockJumpSleepWatcher*>(watcher.get()));
        QCOMPARE(logLines.lines.size(), 1);
    }

    // Run by its own CTest entry, whose system bus address leads nowhere.
    void createForSystemWithoutABus()
    {
        if (QDBusConnection::systemBus().isConnected()) {
            QSKIP("a system bus is connected; the run without one covers this");
        }
        std::unique_ptr<VLSleepWatcher> watcher = VLSleepWatcher::createForSystem();
        QVERIFY(qobject_cast<VLClockJumpSleepWatcher*>(watcher.get()));
        watcher->setHoldsSleep(true); // nothing to hold, nothing breaks
    }

    void clockJumpsRevealSuspends_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<double>>("reported");

        QTest::newRow("a 20-minute suspend")
            << QStringList{QStringLiteral("advance 2"),   QStringLiteral("check"), QStringLiteral("suspend 1200"),
                           QStringLiteral("advance 0.5"), QStringLiteral("check"), QStringLiteral("advance 2"),
                           QStringLiteral("check")}
            << QList<double>{1200.0};
        QTest::newRow("reading noise") << QStringList{QStringLiteral("suspend 0.4"), QStringLiteral("check"),
                                                      QStringLiteral("suspend 1"),   QStringLiteral("check"),
                                                      QStringLiteral("suspend 1.5"), QStringLiteral("check")}
                                       << QList<double>{};
        QTest::newRow("just over the threshold")
            << QStringList{QStringLiteral("suspend 1.6"), QStringLiteral("check")} << QList<double>{1.6};
        QTest::newRow("the wall clock set")
            << QStringList{QStringLiteral("wall -3600"), QStringLiteral("check"), QStringLiteral("wall 7200"),
                           QStringLiteral("advance 2"), QStringLiteral("check")}
            << QList<double>{};
        QTest::newRow("two suspends between checks")
            << QStringList{QStringLiteral("suspend 600"), QStringLiteral("advance 3"), QStringLiteral("suspend 300"),
                           QStringLiteral("check")}
            << QList<double>{900.0};
        QTest::newRow("two suspends, each seen")
            << QStringList{QStringLiteral("suspend 1200"), QStringLiteral("check"),      QStringLiteral("advance 2"),
                           QStringLiteral("check"),        QStringLiteral("suspend 90"), QStringLiteral("check")}
            << QList<double>{1200.0, 90.0};
    }
    void clockJumpsRevealSuspends()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<double>, reported);
        ManualClock manual;
        // A timer that never fires during the test: the steps say when the clocks are compared.
        VLClockJumpSleepWatcher watcher(nullptr, std::chrono::hours(1));
        QList<double> seen;
        QObject::connect(&watcher, &VLSleepWatcher::computerSlept, &watcher,
                         [&](double seconds) { seen.append(seconds); });
        for (const QString& step : std::as_const(steps)) {
            const QStringList words = step.split(u' ');
            const double seconds = words.value(1).toDouble();
            if (words.first() == QStringLiteral("advance")) {
                manual.clock.advance(seconds);
            } else if (words.first() == QStringLiteral("suspend")) {
                manual.clock.suspend(seconds);
            } else if (words.first() == QStringLiteral("wall")) {
                manual.clock.stepWallClock(seconds);
            } else {
                watcher.checkForSuspend();
            }
        }
        QCOMPARE(seen.size(), reported.size());
        for (qsizetype i = 0; i < seen.size(); ++i) {
            QVERIFY2(qAbs(seen.at(i) - reported.at(i)) < 1e-6, qPrintable(QString::number(seen.at(i))));
        }
    }

    // Its own timer finds the suspend, reports it once, and never claims to know beforehand.
    void clockJumpTimerReportsOnce()
    {
        ManualClock manual;
        VLClockJumpSleepWatcher watcher(nullptr, std::chrono::milliseconds(20));
        NoticeLog log(watcher);
        QSignalSpy slept(&watcher, &VLSleepWatcher::computerSlept);
        QTest::qWait(60);
        QCOMPARE(slept.size(), 0);
        manual.clock.suspend(1200);
        QTRY_COMPARE(slept.size(), 1);
        QCOMPARE(slept.first().first().toDouble(), 1200.0);
        manual.clock.advance(5);
        QTest::qWait(100);
        QCOMPARE(log.text(), QStringLiteral("slept"));
    }

private:
    static void requireBus()
    {
        if (!g_bus) {
            QSKIP("needs the private system bus this test starts itself");
        }
    }
};

QTEST_GUILESS_MAIN(TestSleepWatcher)
#include "tst_sleepwatcher.moc"
