// The cost of one idle check, the work the running timer does every 2.5 seconds: on X11 a round trip to an Xvfb
// server of the program's own (MIT-SCREEN-SAVER's query), and over D-Bus a blocking call to the stand-in for GNOME's
// idle monitor on a private session bus (two hops through the bus daemon).

#include "VLDBusIdleSource.h"
#include "VLFakeIdleServices.h"
#include "VLPrivateSessionBus.h"
#include "VLX11IdleSource.h"
#include "VLXvfb.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
VLIdleSource* x11 = nullptr;
VLIdleSource* mutter = nullptr;

void check(benchmark::State& state, VLIdleSource*& source)
{
    if (!source) {
        state.SkipWithError("this idle source could not be set up");
        return;
    }
    quint64 last = 0;
    for (auto _ : state) {
        last = source->idleMilliseconds();
        benchmark::DoNotOptimize(last);
    }
    state.counters["last_reading_ms"] = double(last);
}

void x11IdleCheck(benchmark::State& state)
{
    check(state, x11);
}

void dbusIdleCheck(benchmark::State& state)
{
    check(state, mutter);
}

BENCHMARK(x11IdleCheck)->Name("idle_check/x11_xvfb")->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(dbusIdleCheck)->Name("idle_check/dbus_mutter_fake")->Unit(benchmark::kMicrosecond)->Repetitions(5);
} // namespace

int main(int argc, char** argv)
{
    QString busError;
    const bool bus = VLPrivateSessionBus::start(QStringLiteral(TARNWICK_TEST_BUS_CONFIG), &busError);
    QCoreApplication application(argc, argv);

    VLXvfb xvfb;
    std::unique_ptr<VLX11IdleSource> x11Source;
    if (VLXvfb::available() && xvfb.start()) {
        x11Source = VLX11IdleSource::open(xvfb.display());
    } else {
        std::fprintf(stderr, "bench_idle: no Xvfb: %s\n", qPrintable(xvfb.error()));
    }
    x11 = x11Source.get();

    std::unique_ptr<VLFakeIdleServices> fakes;
    std::unique_ptr<VLDBusIdleSource> mutterSource;
    if (bus) {
        fakes = std::make_unique<VLFakeIdleServices>();
        if (fakes->setMutter(VLFakeIdleServices::Behaviour::Answer, 4200)) {
            mutterSource = std::make_unique<VLDBusIdleSource>(VLDBusIdleSource::Service::Mutter);
        }
    } else {
        std::fprintf(stderr, "bench_idle: no private bus: %s\n", qPrintable(busError));
    }
    mutter = mutterSource.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
