// The tray icon in real trays, on a desktop of the test's own (a private session bus and an Xvfb server):
//
//   tst_systemtray sni     xfce4-panel with its status tray plugin, which is the StatusNotifierWatcher and draws the
//                          items it hosts;
//   tst_systemtray xembed  trayer, an XEmbed tray, with no StatusNotifierWatcher on the bus: Qt's fallback path.
//
// The whole application runs with its tray icon as the program makes it. The item must show in the tray, its
// picture must follow the timer, and the tray's own menu (opened with a real right click through xdotool) must start
// and stop the timer.

#include "KRAppController.h"
#include "VLAlert.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLPrivateDesktop.h"
#include "VLTaskArrayController.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTrayIcon.h"
#include "VLTreeArchiver.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
QString g_mode; // "sni" or "xembed"

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The panel's settings, as xfconfd reads them from the config home: one panel along the top of the screen holding the
// status tray alone, with no first-start questions (configver 2).
const char kPanelChannel[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

bool isRed(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
}

// The screen as the X server has it, other clients' windows included.
QImage screenShot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

int redPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += isRed(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The bounding box of the pixels in `strip` that differ from its background (the colour at its right end).
QRect drawnBox(const QImage& image, const QRect& strip)
{
    const QRgb background = image.pixel(strip.right(), strip.center().y());
    QRect box;
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAbs(qRed(c) - qRed(background)) + qAbs(qGreen(c) - qGreen(background)) +
                    qAbs(qBlue(c) - qBlue(background)) >
                60) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}
} // namespace

class TestSystemTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void trayItemFollowsTheTimer();

private:
    bool startTray();
    QString xdotool(const QStringList& arguments);
    // The tray's own window along the top of the screen, from xdotool.
    QRect trayStrip();
    // Where the tray shows our icon, found on the screen.
    QRect iconOnScreen();
    void openTrayMenu(const QRect& icon);
    void chooseTimerItem(const QRect& icon);
    void placeWindowBelowTheTray(QWidget* window);

    QTemporaryDir m_dir;
    std::unique_ptr<VLTestEnvironment> m_env;
    QProcess m_configDaemon;
    QProcess m_tray;
    QString m_shots;
};

bool TestSystemTray::startTray()
{
    const QString configHome = m_dir.filePath(QStringLiteral("tray-config"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("tray-cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("tray-data")));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    m_tray.setProcessEnvironment(environment);
    m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (g_mode == u"sni") {
        const QString channels = configHome + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
        QDir().mkpath(channels);
        QFile channel(channels + QStringLiteral("/xfce4-panel.xml"));
        if (!channel.open(QIODevice::WriteOnly) || channel.write(kPanelChannel) < 0) {
            return false;
        }
        channel.close();
        // The settings daemon, which the panel finds on the bus; started here, as the private bus starts nothing.
        m_configDaemon.setProcessEnvironment(environment);
        m_configDaemon.start(QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"), {});
        m_tray.start(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")});
    } else {
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                      QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                      QStringLiteral("32"), QStringLiteral("--SetDockType"), QStringLiteral("false")});
    }
    return m_tray.waitForStarted(10000);
}

void TestSystemTray::initTestCase()
{
    m_shots = qEnvironmentVariable("TARNWICK_SHOTS");
    const QString program = g_mode == u"sni" ? QStringLiteral("xfce4-panel") : QStringLiteral("trayer");
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        QSKIP(qPrintable(program + QStringLiteral(" is not installed (package ") + program + u')'));
    }
    if (g_mode == u"sni" && !QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"))) {
        QSKIP("xfconfd is not installed (package xfconf)");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        QSKIP("xdotool is not installed (package xdotool)");
    }
    QVERIFY(startTray());
    if (g_mode == u"sni") {
        // The watcher is up and says a host is there: only then does Qt pick the StatusNotifierItem path.
        QDBusConnection bus = QDBusConnection::sessionBus();
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(kWatcher).value(), 20000);
        QDBusMessage get =
            QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
        QTRY_VERIFY_WITH_TIMEOUT(bus.call(get).arguments().value(0).value<QDBusVariant>().variant().toBool(), 10000);
    } else {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value());
        QTRY_VERIFY_WITH_TIMEOUT(
            !xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")}).isEmpty(), 20000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(trayStrip().isValid(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    m_env = std::make_unique<VLTestEnvironment>();
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    VLJobGroup root(-1);
    VLJob* acme = VLTestTrees::addJob(root, QStringLiteral("Acme"), 50.0);
    VLTestTrees::addTask(*acme, 0, QStringLiteral("Design review"));
    QFile data(m_env->applicationFolder() + QStringLiteral("/jobData.twk"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write(VLTreeArchiver::archivedDataWithRootObject(root));
}

void TestSystemTray::cleanupTestCase()
{
    for (QProcess* process : {&m_tray, &m_configDaemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
}

QString TestSystemTray::xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

QRect TestSystemTray::trayStrip()
{
    const QString cls = g_mode == u"sni" ? QStringLiteral("xfce4-panel") : QStringLiteral("trayer");
    const QStringList windows =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), cls})
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& window : windows) {
        const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        QMap<QString, int> values;
        for (const QString& line : shell.split(u'\n')) {
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        }
        const QRect rect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                         values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
        if (rect.top() == 0 && rect.width() >= 100 && rect.height() >= 16 && rect.height() <= 64) {
            return rect;
        }
    }
    return {};
}

QRect TestSystemTray::iconOnScreen()
{
    const QImage shot = screenShot();
    const QRect strip = trayStrip().adjusted(1, 1, -1, -1) & shot.rect();
    return strip.isValid() ? drawnBox(shot, strip) : QRect();
}

void TestSystemTray::openTrayMenu(const QRect& icon)
{
    const QPoint at = icon.center();
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(100);
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
}

// Opens the tray's menu on the icon and picks the timer item: in the panel's own GTK menu by the keyboard (the first
// item that can be chosen), in Qt's menu with a click on it.
void TestSystemTray::chooseTimerItem(const QRect& icon)
{
    if (g_mode == u"sni") {
        const QImage before = screenShot();
        openTrayMenu(icon);
        const QRect below(0, icon.bottom() + 4, 300, 150);
        QTRY_VERIFY_WITH_TIMEOUT(screenShot().copy(below) != before.copy(below), 10000);
        if (!m_shots.isEmpty()) {
            screenShot().save(m_shots + QStringLiteral("/tray-sni-menu.png"));
        }
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
        QTest::qWait(100);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        return;
    }
    openTrayMenu(icon);
    QMenu* menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr, 10000);
    QVERIFY(QTest::qWaitForWindowExposed(menu, 20000));
    if (!m_shots.isEmpty()) {
        screenShot().save(m_shots + QStringLiteral("/tray-xembed-menu.png"));
    }
    QAction* timer = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text().endsWith(QStringLiteral(" Timer"))) {
            timer = action;
        }
    }
    QVERIFY(timer);
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(timer).center());
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(100);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void TestSystemTray::placeWindowBelowTheTray(QWidget* window)
{
    // No window manager: the window goes where it is put, clear of the tray strip.
    window->move(0, 120);
    window->resize(700, 420);
    window->show();
}

void TestSystemTray::trayItemFollowsTheTimer()
{
    KRAppController controller;
    VLMainWindow window;
    controller.awakeFromNib(&window);
    placeWindowBelowTheTray(&window);
    controller.setTrayIcon(std::make_unique<VLTrayIcon>());
    controller.applicationDidFinishLaunching();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 20000));
    VLTrayIcon* tray = controller.timingEngine().trayIcon();
    QVERIFY(tray->isShownInTray());

    // The item appears in the tray.
    if (g_mode == u"sni") {
        QDBusMessage get =
            QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kWatcher << QStringLiteral("RegisteredStatusNotifierItems");
        QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus()
                                      .call(get)
                                      .arguments()
                                      .value(0)
                                      .value<QDBusVariant>()
                                      .variant()
                                      .toStringList()
                                      .isEmpty(),
                                 10000);
    }
    QRect icon;
    QTRY_VERIFY_WITH_TIMEOUT((icon = iconOnScreen()).width() >= 8, 10000);
    QVERIFY2(icon.width() <= 64 && icon.height() <= 64,
             qPrintable(QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height())));
    QCOMPARE(redPixels(screenShot(), icon), 0);
    if (!m_shots.isEmpty()) {
        screenShot().save(m_shots + QStringLiteral("/tray-") + g_mode + QStringLiteral("-stopped.png"));
    }

    // A job and a task chosen, then the tray's menu starts the timer.
    QTest::mouseClick(window.jobsOutlineView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window.jobsOutlineView()->visualRect(window.jobsOutlineView()->indexForRow(0)).center());
    controller.tasksArrayController()->setSelectionIndex(0);
    QVERIFY(!controller.timingEngine().isTiming());
    chooseTimerItem(icon);
    QTRY_VERIFY_WITH_TIMEOUT(controller.timingEngine().isTiming(), 10000);

    // The picture in the tray follows: the running badge shows, with the tooltip naming job, task and time.
    m_env->clock().advance(3725);
    controller.timingEngine().updateTime();
    QTRY_VERIFY_WITH_TIMEOUT(redPixels(screenShot(), icon) > 0, 10000);
    QCOMPARE(tray->toolTip(), QStringLiteral("Acme \u2014 Design review \u2014 1:02"));
    if (!m_shots.isEmpty()) {
        screenShot().save(m_shots + QStringLiteral("/tray-") + g_mode + QStringLiteral("-timing.png"));
    }
    if (g_mode == u"xembed") {
        // Qt's own tray window shows the tooltip when the pointer rests on it.
        const QPoint at = icon.center();
        xdotool({QStringLiteral("mousemove"), QString::number(at.x() + 1), QString::number(at.y() + 1)});
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), tray->toolTip(), 10000);
    }

    // The same menu stops it, and the plain picture comes back.
    chooseTimerItem(icon);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.timingEngine().isTiming(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(redPixels(screenShot(), icon), 0, 10000);
    QCOMPARE(tray->toolTip(), QStringLiteral("Tarnwick"));
    controller.applicationWillTerminate();
}

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "sni") != 0 && std::strcmp(argv[1], "xembed") != 0)) {
        std::fprintf(stderr, "usage: %s sni|xembed [test options]\n", argv[0]);
        return 2;
    }
    g_mode = QString::fromLatin1(argv[1]);
    argv[1] = argv[0];
    // Bus and X server before the application object: Qt reads both once.
    VLPrivateDesktop desktop(TARNWICK_TEST_BUS_CONFIG);
    if (!desktop.error().empty()) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    int count = argc - 1;
    QApplication app(count, argv + 1);
    TestSystemTray test;
    return QTest::qExec(&test, count, argv + 1);
}

#include "tst_systemtray.moc"
