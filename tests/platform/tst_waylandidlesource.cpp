// The Wayland backend over the real protocol: libwayland on both ends, against a test compositor that offers
// ext_idle_notifier_v1 and sends `idled` and `resumed` as compositors do.

#include "VLClock.h"
#include "VLFakeWaylandCompositor.h"
#include "VLLog.h"
#include "VLWaylandIdleSource.h"

#include <QTemporaryDir>
#include <QTest>

class TestWaylandIdleSource : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        // The compositor's socket goes into a runtime folder of the test's own.
        static QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }

private Q_SLOTS:
    void init() { VLClock::setCurrent(&m_clock); }
    void cleanup()
    {
        VLClock::setCurrent(nullptr);
        VLLog::setSink({});
    }

    void followsIdledAndResumed_data()
    {
        QTest::addColumn<bool>("absolutePath");
        QTest::newRow("socket name in XDG_RUNTIME_DIR") << false;
        QTest::newRow("absolute socket path") << true;
    }

    // Idle once the compositor says so, counting the notification's timeout; the time since then on the monotonic
    // clock, so a sleep of the computer adds nothing (the caller counts sleep itself); 0 at input; idle again later.
    void followsIdledAndResumed()
    {
        QFETCH(bool, absolutePath);
        VLFakeWaylandCompositor compositor(QStringLiteral("tarnwick-idle-a"));
        QVERIFY(compositor.isListening());
        QString whyNot;
        auto source = VLWaylandIdleSource::connect(
            absolutePath ? compositor.socketPath() : QStringLiteral("tarnwick-idle-a"), &whyNot);
        QVERIFY2(source, qPrintable(whyNot));
        QCOMPARE(source->backendName(), QStringLiteral("wayland"));
        QCOMPARE(compositor.notificationsRequested(), 1);
        QCOMPARE(compositor.lastTimeout(), VLWaylandIdleSource::notificationTimeoutMilliseconds);
        QCOMPARE(source->idleMilliseconds(), quint64(0));

        // The event is read by the socket notifier while the event loop runs, before anyone asks.
        QTRY_COMPARE(compositor.idledSent(), 1);
        QTest::qWait(50);
        m_clock.advance(5.0);
        QCOMPARE(source->idleMilliseconds(), quint64(6000));
        m_clock.suspend(1200.0);
        QCOMPARE(source->idleMilliseconds(), quint64(6000));
        m_clock.advance(0.25);
        QCOMPARE(source->idleMilliseconds(), quint64(6250));

        compositor.simulateInput();
        QTRY_COMPARE(source->idleMilliseconds(), quint64(0));
        QCOMPARE(compositor.resumedSent(), 1);

        QTRY_COMPARE(compositor.idledSent(), 2);
        QTRY_COMPARE(source->idleMilliseconds(), quint64(1000));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("socket");
        QTest::addColumn<bool>("compositorRuns");
        QTest::addColumn<bool>("offersNotifier");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no idle notifier")
            << QStringLiteral("tarnwick-idle-b") << true << false << QStringLiteral("ext_idle_notifier_v1");
        QTest::newRow("no compositor") << QStringLiteral("tarnwick-idle-none") << false << false
                                       << QStringLiteral("cannot connect");
    }

    void refusals()
    {
        QFETCH(QString, socket);
        QFETCH(bool, compositorRuns);
        QFETCH(bool, offersNotifier);
        QFETCH(QString, reason);
        std::unique_ptr<VLFakeWaylandCompositor> compositor;
        if (compositorRuns) {
            compositor = std::make_unique<VLFakeWaylandCompositor>(socket, offersNotifier);
            QVERIFY(compositor->isListening());
        }
        QString whyNot;
        QVERIFY(!VLWaylandIdleSource::connect(socket, &whyNot));
        QVERIFY2(whyNot.contains(reason), qPrintable(whyNot));
    }

    // The compositor goes away (it crashed, the session ended) while the user is idle: 0 from then on, one log line.
    void compositorGoesAway()
    {
        QStringList lines;
        VLLog::setSink([&lines](const QString& line) { lines.append(line); });
        auto compositor = std::make_unique<VLFakeWaylandCompositor>(QStringLiteral("tarnwick-idle-c"));
        auto source = VLWaylandIdleSource::connect(QStringLiteral("tarnwick-idle-c"));
        QVERIFY(source);
        QTRY_COMPARE(source->idleMilliseconds(), quint64(1000));
        compositor.reset();
        QTRY_COMPARE(lines.size(), 1);
        QCOMPARE(source->idleMilliseconds(), quint64(0));
        QTest::qWait(100);
        QCOMPARE(source->idleMilliseconds(), quint64(0));
        QCOMPARE(lines.size(), 1);
    }

private:
    VLManualClock m_clock;
};

QTEST_GUILESS_MAIN(TestWaylandIdleSource)
#include "tst_waylandidlesource.moc"
