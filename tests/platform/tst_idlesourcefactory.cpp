// Which idle backend the program takes in which session, with every backend real or on the wire: two X servers of
// the test's own (one without the screen-saver extension), two test compositors (one without the idle notifier),
// and the desktop services' stand-ins on a private session bus.

#include "VLFakeIdleServices.h"
#include "VLFakeWaylandCompositor.h"
#include "VLIdleSource.h"
#include "VLPrivateSessionBus.h"
#include "VLXvfb.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

using Behaviour = VLFakeIdleServices::Behaviour;
// Lets QTest store the enum in the two service columns and fetch it back.
Q_DECLARE_METATYPE(Behaviour)

namespace {
// The lines of the category "tarnwick.idle" while it lives.
class IdleLog
{
public:
    // The lines are static and outlive the object, so they are cleared here; otherwise a row would
    // also count the lines of the row before it. Two of these objects alive at once would share
    // one list.
    IdleLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&IdleLog::handle);
    }
    ~IdleLog() { qInstallMessageHandler(m_previous); }
    static const QStringList& lines() { return s_lines; }

private:
    // A message handler is a plain function pointer without an object, hence the static function
    // and list. Messages that don't match are dropped, not passed to the previous handler, so
    // other output stays silent while the log is installed.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtInfoMsg && context.category &&
            QLatin1String(context.category) == QLatin1String("tarnwick.idle")) {
            s_lines.append(message);
        }
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
} // namespace

// The bus, X servers and compositors are started once and shared by all rows, while the fake
// services, the session description and the log are made anew for each row.
class TestIdleSourceFactory : public QObject
{
    Q_OBJECT

public:
    // QTest calls this before it creates the application object, so the environment is in place
    // before any Qt code can connect to the session bus. No test is running yet to report a
    // failure, so the error is kept for initTestCase.
    static void initMain()
    {
        // Static, so that the folder lasts until the process ends. Wayland socket names without a
        // path are looked up in XDG_RUNTIME_DIR, which keeps the names used here apart from those
        // of the desktop session running the tests.
        static QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QString error;
        s_busError = VLPrivateSessionBus::start(QStringLiteral(TARNWICK_TEST_BUS_CONFIG), &error) ? QString() : error;
    }

private:
    // Empty when the bus started.
    static inline QString s_busError;
    VLXvfb m_xvfb;
    VLXvfb m_xvfbWithoutExtension;
    std::unique_ptr<VLFakeWaylandCompositor> m_compositor;
    std::unique_ptr<VLFakeWaylandCompositor> m_compositorWithoutNotifier;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(s_busError.isEmpty(), qPrintable(s_busError));
        // Without Xvfb, setup still succeeds and choice() skips just the rows that need a server;
        // the Wayland, service and dead-display rows without one still run.
        if (VLXvfb::available()) {
            QVERIFY2(m_xvfb.start(), qPrintable(m_xvfb.error()));
            QVERIFY2(m_xvfbWithoutExtension.start({QStringLiteral("-extension"), QStringLiteral("MIT-SCREEN-SAVER")}),
                     qPrintable(m_xvfbWithoutExtension.error()));
        }
        m_compositor = std::make_unique<VLFakeWaylandCompositor>(QStringLiteral("wayland-full"));
        // The socket names must match the strings in the "wayland" column. No compositor is made
        // for "wayland-none", so rows with that name find nobody listening.
        m_compositorWithoutNotifier = std::make_unique<VLFakeWaylandCompositor>(QStringLiteral("wayland-bare"), false);
        QVERIFY(m_compositor->isListening() && m_compositorWithoutNotifier->isListening());
    }
    void cleanupTestCase()
    {
        m_compositor.reset();
        m_compositorWithoutNotifier.reset();
    }

    // Rows where several backends could answer prove the order of preference, and rows with some
    // of them switched off prove the fallback. In "x11 before the services" both services answer
    // and X11 must still win; in "x11, server gone, screen saver" the display is dead and mutter
    // is absent, so the choice must reach the screen saver.
    void choice_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("display"); // "xvfb", "xvfb-bare" (no MIT-SCREEN-SAVER), "missing" or empty
        QTest::addColumn<QString>("wayland"); // a socket name; "wayland-bare" offers no idle notifier
        QTest::addColumn<Behaviour>("mutter");
        QTest::addColumn<Behaviour>("screenSaver");
        QTest::addColumn<QString>("expected");

        const Behaviour on = Behaviour::Answer;
        const Behaviour off = Behaviour::Absent;
        const QString none;
        // X11 sessions.
        QTest::newRow("x11 before the services") << "x11"
                                                 << "xvfb" << none << on << on << "x11";
        // With no session type, the displays decide: DISPLAY alone means X11, and with both set
        // the Wayland one wins.
        QTest::newRow("no type, DISPLAY alone") << none << "xvfb" << none << on << on << "x11";
        // The server accepts connections here but can't report idle time, so being able to connect
        // must not be enough to choose X11.
        QTest::newRow("x11 without the extension") << "x11"
                                                   << "xvfb-bare" << none << on << on << "mutter";
        QTest::newRow("x11, server gone, screen saver") << "x11"
                                                        << "missing" << none << off << on << "screensaver";
        QTest::newRow("x11, nothing answers") << "x11"
                                              << "missing" << none << off << off << "none";
        // Wayland sessions: the compositor first, then GNOME, then the screen saver; never the X server of
        // XWayland, which sees only X programs' input.
        QTest::newRow("wayland before the services") << "wayland"
                                                     << "xvfb"
                                                     << "wayland-full" << on << on << "wayland";
        QTest::newRow("no type, both displays") << none << "xvfb"
                                                << "wayland-full" << on << on << "wayland";
        QTest::newRow("wayland, no notifier: mutter") << "wayland"
                                                      << "xvfb"
                                                      << "wayland-bare" << on << on << "mutter";
        QTest::newRow("wayland, no compositor: mutter") << "wayland" << none << "wayland-none" << on << on << "mutter";
        QTest::newRow("wayland, screen saver last")
            << "wayland" << none << "wayland-bare" << off << on << "screensaver";
        // This row and the next two make mutter present but useless: an error, no reply, and a
        // reply of the wrong type. Each must count as a failure and pass the choice on to the
        // screen saver.
        QTest::newRow("wayland, mutter fails")
            << "wayland" << none << "wayland-bare" << Behaviour::Error << on << "screensaver";
        QTest::newRow("wayland, mutter hangs")
            << "wayland" << none << "wayland-bare" << Behaviour::NeverReply << on << "screensaver";
        QTest::newRow("wayland, mutter answers nonsense")
            << "wayland" << none << "wayland-bare" << Behaviour::WrongType << on << "screensaver";
        QTest::newRow("wayland, only XWayland") << "wayland"
                                                << "xvfb"
                                                << "wayland-none" << off << off << "none";
        // The session type must be recognised whatever its letter case.
        QTest::newRow("WAYLAND typed in capitals") << "Wayland" << none << "wayland-full" << off << off << "wayland";
        // Neither: a terminal session, or nothing set at all.
        QTest::newRow("tty with services") << "tty" << none << none << off << on << "screensaver";
        // An X display is accepted for a terminal session, whereas the "only XWayland" row, which
        // also has a running X server, must end with none.
        QTest::newRow("tty, DISPLAY set") << "tty"
                                          << "xvfb" << none << off << off << "x11";
        QTest::newRow("nothing at all") << none << none << none << off << off << "none";
    }

    // The chosen backend, that it reads from where it should (the fakes' answers differ), and one log line naming it.
    void choice()
    {
        QFETCH(QString, type);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(Behaviour, mutter);
        QFETCH(Behaviour, screenSaver);
        QFETCH(QString, expected);
        // The prefix covers both "xvfb" and "xvfb-bare". The skip comes before the fakes are set
        // up, so a skipped row leaves nothing behind on the bus.
        if (display.startsWith(QStringLiteral("xvfb")) && !VLXvfb::available()) {
            QSKIP("Xvfb is not installed (scripts/install-deps installs it)");
        }

        VLFakeIdleServices fakes;
        // Two different idle times, so that the value read later tells which service it came from.
        QVERIFY(fakes.setMutter(mutter, 1111));
        QVERIFY(fakes.setScreenSaver(screenSaver, 2222));
        VLIdleSource::Session session;
        session.type = type;
        // The words in the table become real display names here because the servers' names are
        // known only after they start. "missing" becomes a display number where no server is
        // expected, and an empty cell leaves the display unset.
        session.display = display == QLatin1String("xvfb")        ? m_xvfb.display()
                          : display == QLatin1String("xvfb-bare") ? m_xvfbWithoutExtension.display()
                          : display == QLatin1String("missing")   ? QStringLiteral(":59999")
                                                                  : QString();
        session.waylandDisplay = wayland;

        // Installed before the source is created, since the choice is logged during that call.
        // Being declared after the fakes, the log and the source are destroyed first, while the
        // fake services still exist.
        IdleLog log;
        std::unique_ptr<VLIdleSource> source = VLIdleSource::createForSession(session);
        // A source is expected even when nothing answers: the "none" backend is an object that
        // reports zero idle time, not a null pointer.
        QVERIFY(source);
        QCOMPARE(source->backendName(), expected);
        // Exactly one line, so backends that were tried and rejected must not log an info line of
        // their own in this category.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("Idle time from ") + expected),
                 qPrintable(log.lines().first()));

        if (expected == QLatin1String("mutter")) {
            QCOMPARE(source->idleMilliseconds(), quint64(1111));
        } else if (expected == QLatin1String("screensaver")) {
            QCOMPARE(source->idleMilliseconds(), quint64(2222));
        } else if (expected == QLatin1String("none")) {
            QCOMPARE(source->idleMilliseconds(), quint64(0));
        } else if (expected == QLatin1String("x11")) {
            // A real X server has no fixed idle time to compare with, so the proof is that neither
            // service was asked at all.
            QCOMPARE(fakes.mutterCalls() + fakes.screenSaverCalls(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestIdleSourceFactory)
#include "tst_idlesourcefactory.moc"
