// The tray icon and the window icon on a real desktop of the test's own: a private session bus on which the test
// plays the tray host (org.kde.StatusNotifierWatcher) and an Xvfb server. The item Qt registers is read back over
// D-Bus as a tray host reads it, and the window's _NET_WM_ICON with xprop.
//
// Run as "tst_trayicon" (a tray host on the bus) and as "tst_trayicon noTray" (none: only the window icon).

#include "VLDockIconRenderer.h"
#include "VLFakeStatusNotifierWatcher.h"
#include "VLImages.h"
#include "VLPrivateDesktop.h"
#include "VLTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {
// The interface names go into the interface argument of each D-Bus call: the item's properties and
// Activate are under the first, the menu's GetLayout and Event under the second.
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// Reads what a tray host would read, on a connection of its own. The calls spin the event loop while they wait, so
// that the item, which answers on the main thread, can reply.
class HostSide
{
public:
    // The name "host" is the process-wide key of this connection, which keeps it apart from the
    // default session connection. The destructor gives the name up again, so one HostSide at a
    // time may exist and each test can open a fresh one.
    HostSide()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host")))
    {}
    ~HostSide() { QDBusConnection::disconnectFromBus(QStringLiteral("host")); }

    // Any failure, whether an error reply, a timeout after five seconds or an empty reply, prints
    // a warning and gives an invalid QVariant. The caller's comparison then fails on an empty
    // value, with the D-Bus error in the log above it.
    QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = m_connection.call(call, QDBus::BlockWithGui, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qWarning() << "Get" << name << reply.errorMessage();
            return {};
        }
        // Get wraps its result in a D-Bus variant, so the inner value is taken out here.
        // Structures and arrays such as IconPixmap stay a QDBusArgument, which readPixmaps() and
        // readToolTip() take apart.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The reply is handed back as it came, errors included, so callers have to look at its type or
    // its arguments themselves.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        return m_connection.call(call, QDBus::BlockWithGui, 5000);
    }

    QStringList busNames() { return m_connection.interface()->registeredServiceNames().value(); }

private:
    QDBusConnection m_connection;
};

struct Pixmap
{
    int width = 0;
    int height = 0;
    QByteArray argb; // big-endian ARGB32, not premultiplied
    // Rows follow each other without padding, four bytes a pixel with alpha first: in a picture 32
    // wide, pixel (2, 1) starts at byte 4 * (1 * 32 + 2) = 136. There is no range check, so the
    // size of argb must be known to be width * height * 4 before this is called.
    QRgb pixel(int x, int y) const
    {
        const auto* p = reinterpret_cast<const uchar*>(argb.constData()) + 4 * (y * width + x);
        return qRgba(p[1], p[2], p[3], p[0]);
    }
};

// Reads an array of (width, height, bytes) structures and leaves the argument just behind it, so
// that readToolTip() can go on with the next field. The reference must be const: on a
// QDBusArgument that is not const, beginStructure() is the call for writing.
QList<Pixmap> readPixmaps(const QDBusArgument& argument)
{
    QList<Pixmap> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.argb;
        argument.endStructure();
        pixmaps.append(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

struct ToolTip
{
    QString iconName;
    QList<Pixmap> pixmaps;
    QString title;
    QString description;
};

// The fields have to be read in the order they are sent: icon name, pixmaps, title, description.
// Each read moves the same argument on, so leaving out the unused ones would put the wrong data in
// the title.
ToolTip readToolTip(const QVariant& value)
{
    ToolTip tip;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> tip.iconName;
    tip.pixmaps = readPixmaps(argument);
    argument >> tip.title >> tip.description;
    argument.endStructure();
    return tip;
}

// An empty list gives a Pixmap of width 0, which the caller's check for at least 32 pixels then
// reports.
Pixmap largest(const QList<Pixmap>& pixmaps)
{
    Pixmap best;
    for (const Pixmap& p : pixmaps) {
        if (p.width > best.width) {
            best = p;
        }
    }
    return best;
}

// What the tray is sent for a picture at one of the sizes Qt sends (it leaves out those above 64 pixels).
QImage atSize(const QImage& image, int size)
{
    // Scaling goes through QIcon and QPixmap, so that the expected picture is shrunk the way an
    // icon is and not by a scaler of the test's own. ARGB32 is not premultiplied, like the bytes
    // the tray receives.
    return QIcon(QPixmap::fromImage(image)).pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Allows a difference of 2 in each channel, since scaling and converting to and from premultiplied
// alpha round the values: 200 matches 202 but not 203.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
}

// One layout item of the exported menu: its id and label, children flattened.
struct MenuEntry
{
    int id;
    QString label;
    bool visible;
};

// Each layout node is a structure of id, properties and an array of children, each child wrapped
// in a variant. The function calls itself for every child before it appends the node, so children
// come before their parent and entries of one level keep the menu's order.
void readLayout(const QDBusArgument& argument, QList<MenuEntry>& entries)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), entries);
    }
    argument.endArray();
    argument.endStructure();
    // Id 0 is the root of the menu, which is no entry of its own.
    if (id != 0) {
        // A property left out of the layout has its default value, so an entry without "visible"
        // counts as visible.
        entries.append({id, properties.value(QStringLiteral("label")).toString(),
                        properties.value(QStringLiteral("visible"), true).toBool()});
    }
}

// The tests pass 3725 seconds, which is 1 * 3600 + 2 * 60 + 5, or 1:02:05 on the clock. At the
// scale of 1.0 the picture is 128 by 128, the grid in which kProbes is given.
QImage timingIcon(double seconds)
{
    return VLDockIconRenderer::render({true, true, true, seconds, 1.0});
}

QImage plainIcon()
{
    return VLDockIconRenderer::render({false, true, true, 0.0, 1.0});
}

// The window's _NET_WM_ICON as xprop reads it from the X server: the icons, each as width, height and ARGB pixels.
QList<QImage> windowIcons(WId window)
{
    QProcess xprop;
    // -len: the icon of every size is longer than what xprop reads of a property by default.
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-len"), QStringLiteral("16000000"), QStringLiteral("-id"), QString::number(window),
                 QStringLiteral("-notype"), QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"),
                 QStringLiteral(" $0+\n"), QStringLiteral("_NET_WM_ICON")});
    // The warning and the empty list let callers poll: they repeat the call until the icons arrive
    // or their time runs out.
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
        qWarning() << "xprop:" << xprop.readAllStandardError();
        return {};
    }
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    // With the format given above, the output is the property's name, a space and then all numbers
    // separated by commas. Everything up to the first space is therefore skipped.
    const qsizetype start = out.indexOf(QLatin1Char(' '));
    QList<quint32> numbers;
    for (const QStringView field : QStringView(out).mid(start + 1).split(QLatin1Char(','))) {
        bool ok = false;
        const quint32 n = field.trimmed().toUInt(&ok);
        // When the window has no such property yet, xprop prints a message in place of numbers. It
        // fails to parse here and counts as no icons.
        if (!ok) {
            return {};
        }
        numbers.append(n);
    }
    QList<QImage> icons;
    qsizetype at = 0;
    while (at + 2 <= numbers.size()) {
        const int w = int(numbers[at]);
        const int h = int(numbers[at + 1]);
        at += 2;
        // The product is computed in qsizetype, since two large sides could overflow an int. A
        // picture that claims more pixels than are left discards the whole result, so a caller
        // never sees part of a list.
        if (w <= 0 || h <= 0 || at + qsizetype(w) * h > numbers.size()) {
            return {};
        }
        QImage icon(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Each number is one pixel as 0xAARRGGBB, which is also the layout of QRgb, so it
                // is stored unchanged.
                icon.setPixel(x, y, numbers[at++]);
            }
        }
        icons.append(icon);
    }
    return icons;
}

// The badge's red disc and the lozenge's middle, where the timing icon differs from the plain one.
const QList<QPoint> kProbes{QPoint(98, 50), QPoint(64, 66), QPoint(30, 30)};
} // namespace

// Tests that need a tray host. One host serves all of them, from initTestCase() to
// cleanupTestCase(), and Qt Test runs the slots in the order they are declared.
// itemPublishesIconAndToolTip() has to stay the first that gives a tray an icon, because it checks
// that no item is registered yet.
class TestTrayIcon : public QObject
{
    Q_OBJECT

    std::unique_ptr<VLFakeTrayHost> m_host;
    // Belongs to m_host and is valid only until cleanupTestCase() resets that.
    FakeStatusNotifierWatcher* m_watcher = nullptr;

    FakeStatusNotifierWatcher::Item waitForItem()
    {
        // On failure the QTRY macros return from the function around them without a value, which
        // would not compile in one that returns an Item. The lambda takes that return; after a
        // timeout the function goes on and gives an empty Item, which the caller has to check for.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!m_watcher->items().isEmpty(), 10000);
        }();
        return m_watcher->items().isEmpty() ? FakeStatusNotifierWatcher::Item{} : m_watcher->items().last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The host must be on the bus before anything asks whether there is a tray: Qt asks once per process.
        m_host = std::make_unique<VLFakeTrayHost>();
        // A check that fails in initTestCase() makes Qt Test skip the test functions, so none of
        // them runs without a host.
        QVERIFY(m_host->isListening());
        m_watcher = m_host->watcher();
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    }

    void cleanupTestCase() { m_host.reset(); }

    // The item registers with the host once it has a picture, and the host reads the icon, the tooltip and their
    // changes from it.
    void itemPublishesIconAndToolTip()
    {
        VLTrayIcon tray;
        QVERIFY(tray.isShownInTray());
        // Creating the tray icon registers nothing yet; that waits for the first setIcon().
        QVERIFY(m_watcher->items().isEmpty());
        tray.setIcon(timingIcon(3725));
        const FakeStatusNotifierWatcher::Item item = waitForItem();
        QVERIFY(!item.service.isEmpty());

        HostSide host;
        QCOMPARE(host.property(item.service, item.path, kItemInterface, QStringLiteral("Status")).toString(),
                 QStringLiteral("Active"));

        const QImage timing = timingIcon(3725);
        Pixmap shown =
            largest(readPixmaps(host.property(item.service, item.path, kItemInterface, QStringLiteral("IconPixmap"))
                                    .value<QDBusArgument>()));
        QVERIFY2(shown.width >= 32, qPrintable(QString::number(shown.width)));
        QCOMPARE(shown.height, shown.width);
        QCOMPARE(shown.argb.size(), shown.width * shown.height * 4);
        const int size = shown.width;
        // Scales a point of the 128-pixel grid to the size received: at 64 pixels, (98, 50)
        // becomes (49, 25).
        auto probe = [size](const QPoint& p) {
            return p * size / 128;
        };
        QImage expected = atSize(timing, size);
        for (const QPoint& p : kProbes) {
            QVERIFY2(near(shown.pixel(probe(p).x(), probe(p).y()), expected.pixel(probe(p))),
                     qPrintable(QString::number(shown.pixel(probe(p).x(), probe(p).y()), 16)));
        }
        // The badge's red disc reached the tray.
        const QRgb disc = shown.pixel(probe(QPoint(98, 50)).x(), probe(QPoint(98, 50)).y());
        // Checked as a colour as well as against the expected picture, so that a badge missing
        // from both the item and the renderer's own drawing would still be noticed.
        QVERIFY2(qRed(disc) > 150 && qGreen(disc) < 110, qPrintable(QString::number(disc, 16)));

        // Before any text is set, the title is the application's name.
        QCOMPARE(readToolTip(host.property(item.service, item.path, kItemInterface, QStringLiteral("ToolTip"))).title,
                 QStringLiteral("Tarnwick"));
        tray.setToolTipText(QStringLiteral("Acme Web"), QStringLiteral("Design review"), QStringLiteral("1:02:05"));
        QCOMPARE(readToolTip(host.property(item.service, item.path, kItemInterface, QStringLiteral("ToolTip"))).title,
                 QStringLiteral("Acme Web \u2014 Design review \u2014 1:02:05"));

        // Stopping puts the plain icon back in the tray.
        const QImage plain = plainIcon();
        tray.setIcon(plain);
        // Three empty texts bring back the application's name as the title, checked below.
        tray.setToolTipText({}, {}, {});
        shown = largest(readPixmaps(host.property(item.service, item.path, kItemInterface, QStringLiteral("IconPixmap"))
                                        .value<QDBusArgument>()));
        QCOMPARE(shown.width, size);
        expected = atSize(plain, size);
        for (const QPoint& p : kProbes) {
            QVERIFY(near(shown.pixel(probe(p).x(), probe(p).y()), expected.pixel(probe(p))));
        }
        // Guards against probes that would match either picture: the disc's colour must really
        // have gone.
        QVERIFY(!near(shown.pixel(probe(QPoint(98, 50)).x(), probe(QPoint(98, 50)).y()), disc));
        QCOMPARE(readToolTip(host.property(item.service, item.path, kItemInterface, QStringLiteral("ToolTip"))).title,
                 QStringLiteral("Tarnwick"));
    }

    // The context menu as the host shows it, and a click in it reaching the timer.
    void menuOverTheBus()
    {
        VLTrayIcon tray;
        QSignalSpy toggles(&tray, &VLTrayIcon::toggleTimerRequested);
        QSignalSpy shows(&tray, &VLTrayIcon::showWindowRequested);
        // Items of earlier tests may still be listed, so the test waits for the count to grow and
        // takes the last one, not merely for a list that is not empty.
        const qsizetype before = m_watcher->items().size();
        tray.setIcon(plainIcon());
        QTRY_VERIFY_WITH_TIMEOUT(m_watcher->items().size() > before, 10000);
        const FakeStatusNotifierWatcher::Item item = m_watcher->items().last();

        HostSide host;
        const QString menuPath = host.property(item.service, item.path, kItemInterface, QStringLiteral("Menu"))
                                     .value<QDBusObjectPath>()
                                     .path();
        QVERIFY(!menuPath.isEmpty());
        auto layout = [&] {
            const QDBusMessage reply =
                host.call(item.service, menuPath, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
            QList<MenuEntry> entries;
            if (reply.arguments().size() == 2) {
                readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries);
            }
            return entries;
        };
        auto labels = [&] {
            QStringList visible;
            for (const MenuEntry& e : layout()) {
                if (e.visible) {
                    visible.append(e.label);
                }
            }
            return visible;
        };
        QCOMPARE(labels(), (QStringList{QStringLiteral("Start Timer"), QStringLiteral("Show Tarnwick")}));
        // The menu is fetched again after this, which shows that the new label reached the
        // exported menu and not just the action.
        tray.setTimerRunning(true);
        QCOMPARE(labels(), (QStringList{QStringLiteral("Stop Timer"), QStringLiteral("Show Tarnwick")}));

        // The clicks need the ids that the exporter gave its entries, so they are taken from a
        // layout just read.
        const QList<MenuEntry> entries = layout();
        // The argument types must match the method's signature: an int id, a string, a variant and
        // an unsigned timestamp. Hence the QDBusVariant around the 0 and the suffix in 0u.
        const QDBusMessage clicked =
            host.call(item.service, menuPath, kMenuInterface, QStringLiteral("Event"),
                      {entries.at(0).id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
        // The reply may come before the action has run, so the signal is waited for. The other spy
        // is compared as well, so that a click that reaches the wrong entry fails the test.
        QTRY_COMPARE(toggles.size(), 1);
        QCOMPARE(shows.size(), 0);
        host.call(item.service, menuPath, kMenuInterface, QStringLiteral("Event"),
                  {entries.at(1).id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QTRY_COMPARE(shows.size(), 1);
        QCOMPARE(toggles.size(), 1);

        // A plain click on the icon brings the window forward too.
        host.call(item.service, item.path, kItemInterface, QStringLiteral("Activate"), {0, 0});
        // The count is 2 because the spy still holds the signal from the menu click above.
        QTRY_COMPARE(shows.size(), 2);
    }

    // On X11 the drawn icon is the window's _NET_WM_ICON, and it follows every change.
    void windowIconOnX11()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VLTrayIcon tray;
        const QImage timing = timingIcon(3725).convertToFormat(QImage::Format_ARGB32);
        VLTrayIcon::applyDockIcon(timing, &window, &tray);
        QCOMPARE(tray.icon(), timing);

        QList<QImage> icons;
        // The assignment sits inside the condition so that each retry runs xprop again and the
        // last list read stays in icons for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(!(icons = windowIcons(window.winId())).isEmpty(), 5000);
        // Points into icons, so that list must not change while full is in use; std::as_const
        // keeps the loop from detaching it.
        const QImage* full = nullptr;
        for (const QImage& icon : std::as_const(icons)) {
            if (icon.size() == QSize(128, 128)) {
                full = &icon;
            }
        }
        QVERIFY2(full, qPrintable(
                           QStringLiteral("%1 icons, the first %2 wide").arg(icons.size()).arg(icons.first().width())));
        for (const QPoint& p : kProbes) {
            QVERIFY(near(full->pixel(p), timing.pixel(p)));
        }

        const QImage plain = plainIcon().convertToFormat(QImage::Format_ARGB32);
        VLTrayIcon::applyDockIcon(plain, &window, &tray);
        // The old icon stays readable until the X server has the new one, so the whole comparison
        // is repeated rather than made once. Two probes are enough to tell the plain icon from the
        // timing one.
        auto showsPlain = [&] {
            for (const QImage& icon : windowIcons(window.winId())) {
                if (icon.size() == QSize(128, 128)) {
                    return near(icon.pixel(98, 50), plain.pixel(98, 50)) &&
                           near(icon.pixel(64, 66), plain.pixel(64, 66));
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsPlain(), 5000);
        // The same call sets the application's icon too, not only that of the window passed in.
        QCOMPARE(QApplication::windowIcon().pixmap(128).toImage().convertToFormat(QImage::Format_ARGB32), plain);
    }

    // The window's _NET_WM_ICON holds a picture of every size from 16 to 256, each drawn at its size, so that a title
    // bar or task bar shows the badge's time at its own size.
    void windowIconInEverySize()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VLTrayIcon tray;
        const VLDockIconRenderer::Input input{true, true, true, 3725.0, 1.0};
        // This overload takes the icon with all its sizes for the window and a single picture for
        // the tray, which must come back unchanged from tray.icon().
        VLTrayIcon::applyDockIcon(VLDockIconRenderer::renderIcon(input), VLDockIconRenderer::render(input), &window,
                                  &tray);
        QCOMPARE(tray.icon(), VLDockIconRenderer::render(input));
        const auto sizes = [&] {
            QList<int> widths;
            for (const QImage& icon : windowIcons(window.winId())) {
                widths.append(icon.width());
            }
            // The order in the property does not matter, so the widths are sorted before they are
            // compared with iconSizes(). A missing, extra or repeated size makes the lists differ.
            std::sort(widths.begin(), widths.end());
            return widths;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sizes(), VLDockIconRenderer::iconSizes(), 5000);
        for (const QImage& icon : windowIcons(window.winId())) {
            VLDockIconRenderer::Input atSize = input;
            // The picture is 128 pixels at a ratio of 1, so a width of 16 needs 0.125 and one of
            // 256 needs 2.
            atSize.devicePixelRatio = icon.width() / 128.0;
            QImage drawn = VLDockIconRenderer::render(atSize).convertToFormat(QImage::Format_ARGB32);
            // The point lies halfway across and three quarters down at every size: (8, 12) at 16
            // pixels and (128, 192) at 256.
            QVERIFY(near(icon.pixel(icon.width() / 2, icon.height() * 3 / 4),
                         drawn.pixel(drawn.width() / 2, drawn.height() * 3 / 4)));
        }
    }
};

// Without a tray host: nothing is registered on the bus, and the menu and the window icon still work.
class TestNoTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheWindowIcon()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        VLTrayIcon tray;
        QVERIFY(!tray.isShownInTray());
        const QImage timing = timingIcon(3725);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VLTrayIcon::applyDockIcon(timing, &window, &tray);
        // An empty part is left out together with its dash, so two texts give one separator.
        tray.setToolTipText(QStringLiteral("Acme"), QString(), QStringLiteral("0:05:00"));
        QCOMPARE(tray.toolTip(), QStringLiteral("Acme \u2014 0:05:00"));
        QCOMPARE(tray.icon(), timing);
        // Lets the event loop run for a moment, so that an item registered late would be on the
        // bus before the names are listed.
        QTest::qWait(200);

        HostSide host;
        for (const QString& name : host.busNames()) {
            QVERIFY2(!name.startsWith(QStringLiteral("org.kde.StatusNotifierItem")), qPrintable(name));
        }
        QList<QImage> icons;
        QTRY_VERIFY_WITH_TIMEOUT(!(icons = windowIcons(window.winId())).isEmpty(), 5000);
        // applyDockIcon() was given a single picture here, so the first icon is the one of 128
        // pixels and needs no search.
        QCOMPARE(icons.first().size(), QSize(128, 128));
        QVERIFY(near(icons.first().pixel(98, 50), timing.convertToFormat(QImage::Format_ARGB32).pixel(98, 50)));
    }

    void menuWithoutATray()
    {
        VLTrayIcon tray;
        QSignalSpy toggles(&tray, &VLTrayIcon::toggleTimerRequested);
        QSignalSpy shows(&tray, &VLTrayIcon::showWindowRequested);
        QCOMPARE(tray.menu()->actions().size(), 2);
        QCOMPARE(tray.toggleTimerAction()->text(), QStringLiteral("Start Timer"));
        tray.setTimerRunning(true);
        QCOMPARE(tray.toggleTimerAction()->text(), QStringLiteral("Stop Timer"));
        tray.setTimerRunning(false);
        QCOMPARE(tray.toggleTimerAction()->text(), QStringLiteral("Start Timer"));
        // trigger() emits its signals before it returns, so the spies can be compared without
        // waiting, unlike the clicks that travel over the bus.
        tray.toggleTimerAction()->trigger();
        tray.showWindowAction()->trigger();
        QCOMPARE(toggles.size(), 1);
        QCOMPARE(shows.size(), 1);
        QCOMPARE(tray.showWindowAction()->text(), QStringLiteral("Show Tarnwick"));
    }
};

// One process runs one of the two classes, since Qt's answer to whether there is a tray holds for
// the whole process. The exit code is that of qExec(), 0 when every test passed, or 1 when the
// desktop could not be set up.
int main(int argc, char** argv)
{
    bool noTray = false;
    std::vector<char*> arguments(argv, argv + argc);
    if (argc > 1 && qstrcmp(argv[1], "noTray") == 0) {
        noTray = true;
        // Qt Test would take "noTray" for the name of a test function to run, so it is removed and
        // the other arguments move up.
        arguments.erase(arguments.begin() + 1);
    }
    // Must come before QApplication, which connects to the display as it is constructed. Being
    // declared first, it is also destroyed last, after the application has let go of the display
    // and the bus.
    VLPrivateDesktop desktop(TARNWICK_TEST_BUS_CONFIG);
    if (!desktop.error().empty()) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    // QApplication keeps a reference to count, so the variable has to outlive app. It also removes
    // the options it knows from both count and the array, and qExec() gets what is left.
    int count = int(arguments.size());
    QApplication app(count, arguments.data());
    if (noTray) {
        TestNoTray test;
        return QTest::qExec(&test, count, arguments.data());
    }
    TestTrayIcon test;
    return QTest::qExec(&test, count, arguments.data());
}

#include "tst_trayicon.moc"
