/*
 * Checks what reaches the session bus and the notification log when a countdown ends or a notifier
 * is called directly. A test checks for the bus it needs, puts up the listener if the call is to
 * arrive, starts a log capture, acts, and then compares the recorded calls and lines. The listener
 * has to own the notification name before anything is sent, because calls are addressed to that
 * name. Calls and error replies come in through the event loop, so tests poll for the first one
 * and then wait a little longer to catch an unwanted second.
 */
#include "VLDesktopAlerts.h"
#include "VLDesktopNotifier.h"
#include "VLManualCountdownClock.h"
#include "VLTwoMinuteController.h"
#include "VLTwoMinuteWindow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Stands in for the desktop's notification server on the test's private session bus, on a connection of its own
// so that every call really passes through the bus daemon.
class NotificationListener : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The fields stand in the order of Notify()'s parameters, because the slot fills a Call with a
    // plain braced list; a field that is added or moved has to keep to that order.
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    NotificationListener()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("listener")))
    {}
    ~NotificationListener() override
    {
        if (m_connection.isConnected()) {
            m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        }
        // Drops the named reference only; the connection closes once m_connection, the last copy,
        // is destroyed after this body.
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    }

    bool listen()
    {
        // The object goes up before the name, so that a caller who finds the name owned also finds
        // the object behind it. The first step that fails ends the chain.
        return m_connection.isConnected() &&
               m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                           QDBusConnection::ExportAllSlots) &&
               m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QList<Call> calls;

public Q_SLOTS:
    // The parameter types make up the D-Bus signature susssasa{sv}i; with another type here a
    // standard call would no longer find this slot.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        // The call is stored first, so the first id is 1; the notification specification does not
        // allow 0 as an id.
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // Qt D-Bus sends the return value first and then the non-const reference parameters, in order,
    // as further values of the same reply.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("Tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("listener");
    }

private:
    QDBusConnection m_connection;
};

// The lines written to Brevette's notification log category while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // The lines are static because a message handler is a plain function without an object.
        // Each capture starts them afresh, so two captures must not overlap.
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static const QStringList& lines() { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The context's category is a C string that may be null, so it is tested first and then
        // compared as text. Messages that do not match are dropped, not handed to m_previous.
        if (type == QtWarningMsg && context.category &&
            QLatin1String(context.category) == QLatin1String(lcBrevetteNotifications().categoryName())) {
            s_lines.append(message);
        }
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// The program's window and controller with the real desktop alerts, run to the end on a manual clock.
struct Countdown
{
    Countdown()
    {
        controller.awakeFromNib();
        window.show();
    }
    void runToTheEnd()
    {
        // The manual clock makes two minutes pass at once: it jumps 120 seconds after the start,
        // and one tick called by hand lets the controller notice.
        QTest::mouseClick(controller.startButton(), Qt::LeftButton);
        clock.advance(120.0);
        controller.timerFired(controller.timer());
    }
    bool finished() const
    {
        // Asked right after runToTheEnd() without any waiting, so the countdown's end must not
        // depend on an answer from the bus.
        return controller.timerTextField()->text() == QStringLiteral("0:00") &&
               controller.startButton()->text() == QStringLiteral("Restart") && !controller.timer() &&
               controller.timerTextField()->palette().color(QPalette::WindowText) ==
                   VLTwoMinuteController::finishedColor();
    }

    VLManualCountdownClock clock;
    VLDesktopAlerts alerts;
    VLTwoMinuteWindow window;
    // Declared last because it is built from the three members above; it is also destroyed before
    // them.
    VLTwoMinuteController controller{window, clock, alerts};
};

// Registers two kinds with only one on by default, which gives notify() three cases: "Shown" is
// known and on, "Off" is known but off, and "Unknown" is not registered.
class OneKind : public VLNotificationDelegate
{
public:
    QVariantMap registrationDictionary() const override
    {
        return {{QStringLiteral("AllNotifications"), QStringList{QStringLiteral("Shown"), QStringLiteral("Off")}},
                {QStringLiteral("DefaultNotifications"), QStringList{QStringLiteral("Shown")}}};
    }
};
} // namespace

class TestBrevetteNotifications : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        // QTEST_MAIN calls initMain() before it creates the application, so the settings folder is
        // in place before application code can ask for it. Being static, the folder lasts for the
        // whole run.
        static QTemporaryDir configHome;
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    }

private Q_SLOTS:
    void postsTheNotificationOnTheSessionBus()
    {
        requireBus();
        NotificationListener listener;
        QVERIFY(listener.listen());
        LogCapture log;
        Countdown c;
        c.runToTheEnd();
        QVERIFY(c.finished());

        // The listener lives in this thread, so its slot runs only while the event loop does;
        // QTRY_COMPARE keeps it turning.
        QTRY_COMPARE(listener.calls.size(), 1);
        const NotificationListener::Call& call = listener.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Brevette"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QStringLiteral("app.tarnwick.Brevette"));
        QCOMPARE(call.summary, QStringLiteral("Time's up!"));
        QCOMPARE(call.body, QStringLiteral("Two minutes have elapsed."));
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.tarnwick.Brevette"));
        QCOMPARE(call.hints.value(QStringLiteral("x-brevette-kind")).toString(),
                 QStringLiteral("Two Minutes Have Elapsed"));
        // By the notification specification -1 leaves the display time to the server, while 0
        // means that the notification does not expire.
        QCOMPARE(call.expireTimeout, -1);

        QTest::qWait(200);
        QCOMPARE(listener.calls.size(), 1);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
    }

    // Nobody owns the name (the private bus has no service files to start one): the end is the same, one line is
    // logged.
    void noServiceOnTheBus()
    {
        requireBus();
        // An owner of the name would accept the call, and the failure this test is about would not
        // occur.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications")));
        LogCapture log;
        Countdown c;
        c.runToTheEnd();
        QVERIFY(c.finished());
        // The error comes back as a reply from the bus, so the line appears some time after the
        // countdown has ended.
        QTRY_COMPARE(log.lines().size(), 1);
        QTest::qWait(300);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(!log.lines().first().contains(u'\n'));
        QVERIFY2(log.lines().first().contains(QStringLiteral("ServiceUnknown")), qPrintable(log.lines().first()));
    }

    // Only registered kinds go out, and of those only the ones on by default.
    void postsRegisteredKindsOnly()
    {
        requireBus();
        NotificationListener listener;
        QVERIFY(listener.listen());
        LogCapture log;
        VLDesktopNotifier notifier;
        // Without a delegate no kind is registered: the call is refused and logged. Further on,
        // the unknown kind brings the count to 2, while the kind that is off is refused without a
        // line, so it stays at 2.
        QVERIFY(!notifier.notify(QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("Shown")));
        QCOMPARE(log.lines().size(), 1);

        OneKind delegate;
        notifier.setDelegate(&delegate);
        QVERIFY(!notifier.notify(QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("Unknown")));
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(!notifier.notify(QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("Off")));
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(notifier.notify(QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("Shown"), true));
        QTRY_COMPARE(listener.calls.size(), 1);
        QCOMPARE(listener.calls.first().hints.value(QStringLiteral("x-brevette-kind")).toString(),
                 QStringLiteral("Shown"));
        QCOMPARE(listener.calls.first().expireTimeout, 0); // sticky
        QCOMPARE(log.lines().size(), 2);
    }

    // Run by its own CTest entry with a session bus address that leads nowhere.
    void noBusAtAll()
    {
        // One program serves both CTest entries: this test needs the bus to be absent, the others
        // need it present.
        if (QDBusConnection::sessionBus().isConnected()) {
            QSKIP("a session bus is present; the no-bus run covers this");
        }
        LogCapture log;
        Countdown c;
        c.runToTheEnd();
        QVERIFY(c.finished());
        // Compared without polling: with no connection the failure is known at once and the line
        // is already there.
        QCOMPARE(log.lines().size(), 1);
        QTest::qWait(200);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(!log.lines().first().contains(u'\n'));
    }

private:
    static void requireBus()
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("needs the private session bus of its CTest entry");
        }
    }
};

QTEST_MAIN(TestBrevetteNotifications)
#include "tst_brevette_notifications.moc"
