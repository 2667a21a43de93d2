// Speed of the invoice pages: the pagination pass, the whole PDF save (pages per second) and the preview's
// next-page step, for one job of 5,000 tasks, a group of 1,000 jobs of 10 tasks, and one job of 50,000 tasks to show
// that the cost grows with the tasks. Dates, seconds and notes are shown (the widest pages); US Letter.

#include "VLBenchEnvironment.h"
#include "VLBenchTrees.h"
#include "VLJob.h"
#include "VLLog.h"
#include "VLPDFReportView.h"
#include "VLPageSetup.h"
#include "VLReportPageLayout.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPageSize>
#include <QToolButton>

#include <benchmark/benchmark.h>

namespace {
VLBenchEnvironment* environment = nullptr;

struct Report
{
    std::unique_ptr<VLJobGroup> tree;
    const VLJobViewItem* item = nullptr;
    qint64 tasks = 0;
};

// One job of `tasks` tasks, or a group of `jobs` jobs of `tasks` tasks each.
Report makeReport(int jobs, int tasks)
{
    VLBenchTrees::Shape shape;
    shape.groupCount = 1;
    shape.jobsPerGroup = jobs;
    shape.tasksPerJob = tasks;
    Report report;
    report.tree = VLBenchTrees::makeTree(shape);
    if (jobs == 1) {
        report.item = report.tree->firstJobInJobItem();
    } else {
        report.item = report.tree->childAtIndex(0);
    }
    report.tasks = VLBenchTrees::taskCount(*report.item);
    return report;
}

QPageLayout letter()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                       QPageLayout::Point);
}

void pagination(benchmark::State& state, int jobs, int tasks)
{
    const Report report = makeReport(jobs, tasks);
    const VLReportPageLayout::Inputs inputs = VLReportPageLayout::Inputs::current();
    VLReportPageLayout layout;
    for (auto _ : state) {
        layout.layout(report.item, letter(), inputs);
        benchmark::DoNotOptimize(layout.numberOfPages());
    }
    state.SetItemsProcessed(state.iterations() * report.tasks);
    state.counters["pages"] = layout.numberOfPages();
}

void savePdf(benchmark::State& state, int jobs, int tasks)
{
    const Report report = makeReport(jobs, tasks);
    const QString path = environment->makeFolder(QStringLiteral("pdf")) + QStringLiteral("/Invoice.pdf");
    int pages = 0;
    for (auto _ : state) {
        // What Save does: the settings, fonts and logo read, the pass, and every page written.
        if (!VLReportPageLayout::writePdf(path, report.item, letter(), VLReportPageLayout::Inputs::current())) {
            state.SkipWithError("the PDF could not be written");
            return;
        }
        if (pages == 0) {
            VLReportPageLayout layout;
            layout.layout(report.item, letter(), VLReportPageLayout::Inputs::current());
            pages = layout.numberOfPages();
        }
    }
    state.SetItemsProcessed(state.iterations() * report.tasks);
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// The preview's next-page button: the page drawn from the page table, on the real widget.
void nextPage(benchmark::State& state, int jobs, int tasks)
{
    const Report report = makeReport(jobs, tasks);
    VLPageSetup::setSharedPageLayout(letter());
    QLineEdit field;
    QToolButton previous;
    QToolButton next;
    VLPDFReportView view;
    view.setNavigation(&field, &previous, &next);
    view.setJobItem(report.item);
    // The widget painted as the screen would, into an image of its size.
    QImage screen(view.size(), QImage::Format_ARGB32_Premultiplied);
    const int pages = view.numberOfPages();
    for (auto _ : state) {
        if (view.displayPageNumber() == pages) {
            state.PauseTiming();
            view.setDisplayPageNumber(1);
            state.ResumeTiming();
        }
        view.nextPreviewPageAction();
        view.render(&screen);
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.counters["pages"] = pages;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    VLBenchEnvironment env;
    environment = &env;
    VLLog::setSink([](const QString&) {});

    const struct
    {
        const char* name;
        int jobs;
        int tasks;
    } reports[] = {{"job:5000", 1, 5000}, {"group:1000x10", 1000, 10}, {"job:50000", 1, 50000}};
    for (const auto& r : reports) {
        benchmark::RegisterBenchmark((std::string("pagination/") + r.name).c_str(), pagination, r.jobs, r.tasks)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("save_pdf/") + r.name).c_str(), savePdf, r.jobs, r.tasks)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("next_page/") + r.name).c_str(), nextPage, r.jobs, r.tasks)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    environment = nullptr;
    return 0;
}
