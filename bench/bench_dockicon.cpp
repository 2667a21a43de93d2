// Speed of the drawn application icon: the renderer alone per call (plain, badge and time, at pixel ratios 1 and 2),
// and the renderer with the push to where the desktop shows it: the window's icon on X11 and the tray item, whose
// new picture the tray host then reads back over D-Bus. The desktop is the program's own: a private session bus
// with a stand-in tray host, and an Xvfb server.

#include "VLDockIconRenderer.h"
#include "VLFakeStatusNotifierWatcher.h"
#include "VLPrivateDesktop.h"
#include "VLTrayIcon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
using Input = VLDockIconRenderer::Input;

// A minute's worth of distinct times, so that nothing could be answered from a cache.
double secondsFor(qint64 iteration)
{
    return 3600.0 + 60.0 * double(iteration % 600);
}

void render(benchmark::State& state, bool timing, bool badge, bool time, qreal ratio)
{
    qint64 i = 0;
    for (auto _ : state) {
        const QImage image = VLDockIconRenderer::render(Input{timing, badge, time, secondsFor(i++), ratio});
        benchmark::DoNotOptimize(image.constBits());
    }
}

struct Desktop
{
    QWidget window;
    VLTrayIcon* tray = nullptr;
    QString itemService;
};
Desktop* desktop = nullptr;

// The tray host's read of the new picture, as a host does on NewIcon; spins the event loop so the item can answer.
bool hostReadsIcon()
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(desktop->itemService, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    return QDBusConnection(QStringLiteral("host")).call(get, QDBus::BlockWithGui, 5000).type() ==
           QDBusMessage::ReplyMessage;
}

void renderAndPush(benchmark::State& state, bool hostRead)
{
    if (!desktop) {
        state.SkipWithError("no private desktop");
        return;
    }
    qint64 i = 0;
    for (auto _ : state) {
        const QImage image = VLDockIconRenderer::render(Input{true, true, true, secondsFor(i++), 1.0});
        VLTrayIcon::applyDockIcon(image, &desktop->window, desktop->tray);
        // The window icon and the item's signal go out on the next turns of the event loop.
        QCoreApplication::processEvents();
        if (hostRead && !hostReadsIcon()) {
            state.SkipWithError("the tray host could not read the icon");
            return;
        }
    }
}
} // namespace

BENCHMARK_CAPTURE(render, stopped, false, true, true, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, badge_only, true, true, false, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, time_only, true, false, true, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, badge_and_time, true, true, true, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, badge_and_time_ratio2, true, true, true, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderAndPush, window_and_tray, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderAndPush, window_and_tray_read_by_host, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    VLPrivateDesktop session(TARNWICK_BENCH_BUS_CONFIG);
    if (!session.error().empty()) {
        std::fprintf(stderr, "%s\n", session.error().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    VLFakeTrayHost host;
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));
    {
        Desktop d;
        VLTrayIcon tray;
        d.tray = &tray;
        d.window.resize(200, 100);
        d.window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&d.window);
        tray.setIcon(VLDockIconRenderer::render(Input{}));
        for (int waited = 0; waited < 5000 && host.watcher()->items().isEmpty(); waited += 10) {
            QTest::qWait(10);
        }
        if (exposed && tray.isShownInTray() && !host.watcher()->items().isEmpty()) {
            d.itemService = host.watcher()->items().first().service;
            desktop = &d;
        } else {
            std::fprintf(stderr, "the window or the tray item did not come up\n");
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        desktop = nullptr;
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
    return 0;
}
