// CPU of the title box's ticker: a long name scrolling for 10 s in a shown window, as a share of one core (user and
// system time of the whole process over wall time, from getrusage), against the same window with a name that fits,
// with the window hidden, and minimised. Each case runs the real event loop with the strip on the platform that
// QT_QPA_PLATFORM names (offscreen unless set; xcb under Xvfb adds the X server round trips of each flush).
//
// Counters: cpu_pct (share of one core, in percent), steps (scroll steps taken), paints_per_s.

#include "KRTitleBoxView.h"
#include "VLBenchEnvironment.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLTask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kSeconds = 10;

enum class Case
{
    LongName,
    NameFits,
    WindowHidden,
    WindowMinimised
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the paints of the strip without changing it.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void scroll(benchmark::State& state, Case which)
{
    VLJobs jobs;
    auto root = std::make_unique<VLJobGroup>(-1);
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(QStringLiteral("Bakery Mueller"));
    const QString description = which == Case::NameFits
                                    ? QStringLiteral("Invoices")
                                    : QStringLiteral("Website relaunch: checkout flow, payment provider, "
                                                     "the order confirmation mails and the new shipping rules");
    job->insertTask(std::make_unique<VLTask>(5400, description), 0);
    VLJob* timed = job.get();
    root->insertChild(std::move(job), 0);
    jobs.setRoot(std::move(root));
    jobs.setCurrentJob(timed);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new KRTitleBoxView(&window);
    layout->addWidget(view);
    layout->addStretch();
    view->setJobs(&jobs);
    PaintCounter counter;
    view->installEventFilter(&counter);
    window.resize(480, 300);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    if ((which == Case::NameFits) == view->hasScrollTimer()) {
        state.SkipWithError("the strip did not decide as expected whether to scroll");
        return;
    }
    if (which == Case::WindowHidden) {
        window.hide();
    } else if (which == Case::WindowMinimised) {
        window.setWindowState(Qt::WindowMinimized);
    }

    double cpu = 0;
    double wall = 0;
    int steps = 0;
    int paints = 0;
    for (auto _ : state) {
        const int startScroll = view->currentScroll();
        const int startPaints = counter.paints;
        QEventLoop loop;
        QTimer::singleShot(kSeconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QElapsedTimer elapsed;
        const double cpuStart = cpuSeconds();
        elapsed.start();
        loop.exec();
        wall = double(elapsed.nsecsElapsed()) / 1e9;
        cpu = cpuSeconds() - cpuStart;
        // 125 steps in 10 s never wrap a name this long, so the difference counts them.
        steps = startScroll - view->currentScroll();
        paints = counter.paints - startPaints;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["steps"] = steps;
    state.counters["paints_per_s"] = double(paints) / wall;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    VLBenchEnvironment env;
    const auto add = [](const char* name, Case which) {
        benchmark::RegisterBenchmark(name, scroll, which)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("title_scroll/long_name_shown", Case::LongName);
    add("title_scroll/name_fits", Case::NameFits);
    add("title_scroll/window_hidden", Case::WindowHidden);
    add("title_scroll/window_minimised", Case::WindowMinimised);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
