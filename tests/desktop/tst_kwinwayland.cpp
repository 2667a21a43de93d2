// Tarnwick as a Wayland client of KWin: a headless kwin_wayland on a socket, a runtime folder and a session bus of
// the test's own, started before the application object so that Qt's Wayland platform connects to it. The window
// must reach the screen (read back through KWin's own screenshot service), the idle source must be the Wayland one,
// and input sent through KWin's fake-input protocol must end idle time for real, so that the "Idle Warning" comes
// when the user returns after the limit.
//
// The installed kwin_wayland carries file capabilities that a container may refuse to execute; a copy, which has
// none, is run instead.

#include "KRAppController.h"
#include "VLAlert.h"
#include "VLIdleSource.h"
#include "VLJobOutlineView.h"
#include "VLMainWindow.h"
#include "VLPrivateSessionBus.h"
#include "VLTaskArrayController.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#if TARNWICK_HAVE_FAKE_INPUT
#include "fake-input-client-protocol.h"
#include <wayland-client.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
const char kSocket[] = "tarnwick-kwin";

// Why the compositor is not there, or empty; filled before the application object exists.
QString g_skipReason;
pid_t g_kwin = -1;
QString g_kwinLog;

// Starts the copy of kwin_wayland and waits for its socket; the reason it could not, or empty.
QString startKWin(const QString& folder)
{
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
    if (installed.isEmpty()) {
        return QStringLiteral("kwin_wayland is not installed (package kwin-wayland)");
    }
    const QString copy = folder + QStringLiteral("/kwin_wayland");
    if (!QFile::copy(installed, copy)) {
        return QStringLiteral("could not copy kwin_wayland");
    }
    g_kwinLog = folder + QStringLiteral("/kwin.log");
    // Fake input and screenshots are offered to any client of this compositor only.
    qputenv("KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1");
    qputenv("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/kwin-config")));
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray log = QFile::encodeName(g_kwinLog);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Through setpriv, so that the compositor is stopped should this process die without stopping it.
    const QByteArray program = QFile::encodeName(copy);
    char* argv[] = {const_cast<char*>("setpriv"),
                    const_cast<char*>("--pdeathsig"),
                    const_cast<char*>("TERM"),
                    const_cast<char*>(program.constData()),
                    const_cast<char*>("--virtual"),
                    const_cast<char*>("--socket"),
                    const_cast<char*>(kSocket),
                    const_cast<char*>("--no-lockscreen"),
                    const_cast<char*>("--width"),
                    const_cast<char*>("1024"),
                    const_cast<char*>("--height"),
                    const_cast<char*>("768"),
                    nullptr};
    const int spawned = posix_spawnp(&g_kwin, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        g_kwin = -1;
        return QStringLiteral("could not run the copy of kwin_wayland: ") + QString::fromLocal8Bit(strerror(spawned));
    }
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + QLatin1String(kSocket);
    for (int i = 0; i < 400; ++i) {
        if (QFileInfo::exists(socket)) {
            return {};
        }
        if (waitpid(g_kwin, nullptr, WNOHANG) == g_kwin) {
            g_kwin = -1;
            QFile file(g_kwinLog);
            file.open(QIODevice::ReadOnly);
            return QStringLiteral("kwin_wayland stopped: ") + QString::fromLocal8Bit(file.readAll().right(2000));
        }
        usleep(50000);
    }
    return QStringLiteral("kwin_wayland made no socket");
}

void stopKWin()
{
    if (g_kwin > 0) {
        kill(g_kwin, SIGTERM);
        for (int i = 0; i < 100 && waitpid(g_kwin, nullptr, WNOHANG) != g_kwin; ++i) {
            usleep(50000);
        }
        kill(g_kwin, SIGKILL);
        waitpid(g_kwin, nullptr, 0);
        g_kwin = -1;
    }
}

// KWin's screenshot service: the image arrives raw on a pipe, described by the reply.
QImage kwinScreenshot(const QString& method, const QVariantMap& options = {})
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    QDBusMessage reply;
    {
        // The message holds a copy of the write end: it must be gone before the read can see the end of the data.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin.ScreenShot2"),
                                                           QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                                           QStringLiteral("org.kde.KWin.ScreenShot2"), method);
        call << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        close(fds[1]);
        reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }
    QByteArray data;
    char buffer[65536];
    ssize_t got = 0;
    while (reply.type() == QDBusMessage::ReplyMessage && (got = read(fds[0], buffer, sizeof buffer)) > 0) {
        data.append(buffer, got);
    }
    close(fds[0]);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << method << reply.errorMessage();
        return {};
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format).copy();
}

#if TARNWICK_HAVE_FAKE_INPUT
// A client of KWin's fake-input protocol on a connection of its own: pointer motion as a user's hand makes it.
class FakeInput
{
public:
    FakeInput()
    {
        m_display = wl_display_connect(kSocket);
        if (!m_display) {
            return;
        }
        m_registry = wl_display_get_registry(m_display);
        static const wl_registry_listener listener{
            .global =
                [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                    if (qstrcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
                        static_cast<FakeInput*>(data)->m_input = static_cast<org_kde_kwin_fake_input*>(
                            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 1));
                    }
                },
            .global_remove = [](void*, wl_registry*, uint32_t) {},
        };
        wl_registry_add_listener(m_registry, &listener, this);
        wl_display_roundtrip(m_display);
        if (m_input) {
            org_kde_kwin_fake_input_authenticate(m_input, "Tarnwick tests", "input for the idle check");
            wl_display_roundtrip(m_display);
        }
    }
    ~FakeInput()
    {
        if (m_input) {
            org_kde_kwin_fake_input_destroy(m_input);
        }
        if (m_registry) {
            wl_registry_destroy(m_registry);
        }
        if (m_display) {
            wl_display_disconnect(m_display);
        }
    }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool isBound() const { return m_input != nullptr; }
    void movePointer(double dx, double dy)
    {
        org_kde_kwin_fake_input_pointer_motion(m_input, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        wl_display_roundtrip(m_display);
    }

private:
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    org_kde_kwin_fake_input* m_input = nullptr;
};
#endif
} // namespace

class TestKWinWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowReachesTheScreen();
    void idleWarningAfterRealInput();

private:
    struct App;
    std::unique_ptr<VLTestEnvironment> m_env;
};

struct TestKWinWayland::App
{
    KRAppController controller;
    VLMainWindow window;
    App()
    {
        controller.awakeFromNib(&window);
        window.resize(800, 500);
        window.show();
        controller.applicationDidFinishLaunching();
    }
    ~App() { controller.applicationWillTerminate(); }
};

void TestKWinWayland::initTestCase()
{
    if (!g_skipReason.isEmpty()) {
        QSKIP(qPrintable(g_skipReason));
    }
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->set(QStringLiteral("maxIdleTime"), 1);
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    VLJobGroup root(-1);
    VLJob* acme = VLTestTrees::addJob(root, QStringLiteral("Acme"), 50.0);
    VLTestTrees::addTask(*acme, 0, QStringLiteral("Design review"));
    QFile data(m_env->applicationFolder() + QStringLiteral("/jobData.twk"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write(VLTreeArchiver::archivedDataWithRootObject(root));
}

// KWin maps the window and composites what it drew: its screenshot of the active window is the window's own picture.
void TestKWinWayland::windowReachesTheScreen()
{
    App app;
    QVERIFY(QTest::qWaitForWindowExposed(&app.window, 20000));
    QTest::qWait(200);
    const QImage drawn = app.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown =
        kwinScreenshot(QStringLiteral("CaptureActiveWindow"), {{QStringLiteral("include-decoration"), false},
                                                               {QStringLiteral("include-cursor"), false},
                                                               {QStringLiteral("native-resolution"), true}})
            .convertToFormat(QImage::Format_RGB32);
    if (const QString shots = qEnvironmentVariable("TARNWICK_SHOTS"); !shots.isEmpty()) {
        kwinScreenshot(QStringLiteral("CaptureWorkspace")).save(shots + QStringLiteral("/kwin-workspace.png"));
        shown.save(shots + QStringLiteral("/kwin-window.png"));
    }
    QVERIFY2(!shown.isNull(), "KWin's screenshot service answered no image");
    QCOMPARE(shown.size(), drawn.size());
    qint64 difference = 0;
    for (int y = 0; y < drawn.height(); y += 4) {
        for (int x = 0; x < drawn.width(); x += 4) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    }
    const qint64 samples = qint64(drawn.width() / 4 + 1) * (drawn.height() / 4 + 1);
    QVERIFY2(difference / samples < 6, qPrintable(QString::number(double(difference) / samples)));
}

// Away past the limit with the timer running, then a hand on the mouse: KWin ends idle time, the next check sees the
// reading drop, and the warning offers the time away. Minutes away are the test clock's, advanced once KWin has said
// the seat went idle; everything else is KWin's.
void TestKWinWayland::idleWarningAfterRealInput()
{
#if !TARNWICK_HAVE_FAKE_INPUT
    QSKIP("the fake-input protocol was not found at build time (package plasma-wayland-protocols)");
#else
    FakeInput input;
    QVERIFY2(input.isBound(), "KWin offers no org_kde_kwin_fake_input");
    App app;
    QVERIFY(QTest::qWaitForWindowExposed(&app.window, 20000));
    std::unique_ptr<VLIdleSource> source = VLIdleSource::createForSession();
    QCOMPARE(source->backendName(), QStringLiteral("wayland"));
    VLIdleSource* idle = source.get();
    app.controller.timingEngine().setIdleSource(std::move(source));

    VLJobOutlineView* outline = app.window.jobsOutlineView();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier,
                      outline->visualRect(outline->indexForRow(0)).center());
    app.controller.tasksArrayController()->setSelectionIndex(0);
    app.controller.timingEngine().timerButtonAction();
    QVERIFY(app.controller.timingEngine().isTiming());

    // Input, then none: KWin says the seat is idle after the source's timeout.
    input.movePointer(3, 0);
    QTRY_COMPARE_WITH_TIMEOUT(idle->idleMilliseconds(), quint64(0), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(idle->idleMilliseconds() > 0, 10000);
    m_env->clock().advance(90);
    QVERIFY(idle->idleMilliseconds() >= 91000);
    // One idle check sees the limit passed; nothing is asked yet.
    VLAlert::clearShownAlerts();
    VLAlert::setNextAnswer(VLAlert::FirstButton + 1);
    QTest::qWait(3000);
    QVERIFY(VLAlert::shownAlerts().isEmpty());

    input.movePointer(-3, 0);
    QTRY_COMPARE_WITH_TIMEOUT(idle->idleMilliseconds(), quint64(0), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(VLAlert::shownAlerts().size(), 1, 10000);
    QCOMPARE(VLAlert::shownAlerts().first().message, QStringLiteral("Idle Warning"));
    QVERIFY2(VLAlert::shownAlerts().first().informativeText.startsWith(u"You've been idle for 1 minute and 31 seconds"),
             qPrintable(VLAlert::shownAlerts().first().informativeText));
    QVERIFY(app.controller.timingEngine().isTiming());
#endif
}

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    QString busError;
    if (!VLPrivateSessionBus::start(QStringLiteral(TARNWICK_TEST_BUS_CONFIG), &busError)) {
        g_skipReason = QStringLiteral("no private session bus: ") + busError;
    } else {
        g_skipReason = startKWin(folder.path());
    }
    if (g_skipReason.isEmpty()) {
        qputenv("WAYLAND_DISPLAY", kSocket);
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("QT_QPA_PLATFORM", "wayland");
        // No frame drawn by the window itself, so that its own picture and KWin's capture of it match.
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    } else {
        stopKWin();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestKWinWayland test;
        result = QTest::qExec(&test, argc, argv);
    }
    stopKWin();
    return result;
}

#include "tst_kwinwayland.moc"
