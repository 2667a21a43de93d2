// Speed of the task table on one job of 100,000 tasks: showing the job, paging, sorting with the write-back,
// moving and removing many rows, one timer tick, and a row with a 10,000-character description. The table is the
// real widget on the offscreen platform; a paint is a real paint of its viewport.

#include "VLBenchEnvironment.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <random>

namespace {
// The row numbers used below rely on this size: the scattered moves reach row 96,916 and the
// removals reach row 99,993.
constexpr int kTasks = 100000;

// Member order matters: the controller is built on the address of jobs, so jobs must come first,
// and destruction in reverse order ends the table, then the controller, then jobs. The two job
// pointers own nothing; the tree handed to jobs holds both.
struct Table
{
    VLJobs jobs;
    VLJob* job = nullptr;
    VLJob* other = nullptr;
    VLTaskArrayController controller{&jobs};
    VLTaskTable table;

    Table()
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        auto big = std::make_unique<VLJob>();
        fill(*big, kTasks);
        // Taken before the move, which leaves big empty; the object itself stays where it is.
        job = big.get();
        root->insertChild(std::move(big), 0);
        auto small = std::make_unique<VLJob>();
        other = small.get();
        root->insertChild(std::move(small), 1);
        jobs.setRoot(std::move(root));
        jobs.setCurrentJob(job);
        table.setArrayController(&controller);
        table.resize(700, 600);
        table.show();
        QApplication::processEvents();
    }
    // Replaces the job's tasks with count new ones. The fixed seed gives the same tasks on each
    // call, so a refill restores the starting data.
    static void fill(VLJob& job, int count)
    {
        std::mt19937 random(2025);
        VLJob::Tasks tasks;
        tasks.reserve(size_t(count));
        const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < count; ++i) {
            auto task =
                std::make_unique<VLTask>(double(random() % 36000) + 0.25,
                                         QStringLiteral("Task %1 for the client, part %2").arg(random() % 5000).arg(i));
            task->setDate(start.addSecs(qint64(random() % (365 * 86400))));
            // Rows 0, 3, 6 and so on get a note, 33,334 of 100,000, so a sort by note meets long
            // runs of equal keys.
            if (i % 3 == 0) {
                task->setNote(QStringLiteral("note"));
            }
            tasks.push_back(std::move(task));
        }
        job.setTasks(std::move(tasks));
    }
};

// Points to the table in main while the benchmarks run. They all work on this one object, so what
// one leaves behind is what the next starts from.
Table* shared = nullptr;

void selectJobUntilFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        // Going through the other, empty job makes the next call a real change of job on each
        // pass. Both switches are timed.
        shared->jobs.setCurrentJob(shared->other);
        shared->jobs.setCurrentJob(shared->job);
        shared->table.viewport()->repaint();
    }
}
BENCHMARK(selectJobUntilFirstFrame)->Unit(benchmark::kMillisecond);

void repaintWhilePagingDown(benchmark::State& state)
{
    QScrollBar* bar = shared->table.verticalScrollBar();
    bar->setValue(0);
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        // Wraps to the top instead of stopping at a partial last page, so the bar moves on each
        // pass: with a maximum of 1000 and a step of 300 it goes 300, 600, 900, 0.
        if (next > bar->maximum()) {
            next = 0;
        }
        bar->setValue(next);
        shared->table.viewport()->repaint();
    }
    state.counters["rows"] = shared->table.paintedRowCount();
}
BENCHMARK(repaintWhilePagingDown)->Unit(benchmark::kMillisecond);

void sortByColumnWithWriteBack(benchmark::State& state)
{
    const int column = int(state.range(0));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        shared->controller.sort(column, order);
        shared->controller.writeArrangedOrderToContent();
        // Flipping the order keeps later passes from sorting rows that already stand in the
        // requested order.
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    shared->controller.clearSortDescriptors();
}
BENCHMARK(sortByColumnWithWriteBack)
    ->ArgName("column")
    ->Arg(VLTaskArrayController::TimeColumn)
    ->Arg(VLTaskArrayController::DateColumn)
    ->Arg(VLTaskArrayController::NoteColumn)
    ->Arg(VLTaskArrayController::DescriptionColumn)
    ->Unit(benchmark::kMillisecond);

void moveThousandScatteredRows(benchmark::State& state)
{
    std::vector<int> rows;
    for (int i = 0; i < 1000; ++i) {
        // Rows 13, 110, 207 up to 96,916: 516 lie above the target row 50,000 and 484 below it, so
        // tasks move in both directions.
        rows.push_back(i * 97 + 13);
    }
    for (auto _ : state) {
        shared->controller.moveObjectsInArrangedObjectsFromIndexes(rows, 50000);
    }
}
BENCHMARK(moveThousandScatteredRows)->Unit(benchmark::kMillisecond);

void removeTenThousandSelectedRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Table::fill(*shared->job, kTasks);
        QItemSelection selection;
        for (int i = 0; i < 10000; ++i) {
            // Rows 3, 13, 23 up to 99,993: no two touch, so the selection consists of 10,000
            // separate ranges.
            const int row = i * 10 + 3;
            selection.select(shared->controller.index(row, 0),
                             shared->controller.index(row, VLTaskArrayController::ColumnCount - 1));
        }
        shared->controller.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        state.ResumeTiming();
        shared->controller.remove();
    }
    // The last pass leaves 90,000 tasks; the benchmarks after this one need the full job again.
    Table::fill(*shared->job, kTasks);
}
BENCHMARK(removeTenThousandSelectedRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void timerTickWhileShown(benchmark::State& state)
{
    shared->table.verticalScrollBar()->setValue(0);
    shared->controller.setSelectionIndex(5);
    // Handles the events pending from the scroll and the selection, so that the first tick is not
    // charged for them.
    QApplication::processEvents();
    VLTask* task = shared->controller.taskAtRow(5);
    for (auto _ : state) {
        task->addSecondsToTime(1.0);
        QApplication::processEvents();
    }
    state.counters["rows"] = shared->table.paintedRowCount();
}
BENCHMARK(timerTickWhileShown)->Unit(benchmark::kMicrosecond);

void paintRowWithLongDescription(benchmark::State& state)
{
    shared->table.verticalScrollBar()->setValue(0);
    VLTask* task = shared->controller.taskAtRow(2);
    task->VL_SET_TASK_DESCRIPTION(QString(10000, QLatin1Char('w')));
    QImage image(shared->table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter is made anew on each pass, so its setup and end count in the time along with
        // the row.
        QPainter painter(&image);
        shared->table.drawRow(painter, 2);
    }
}
BENCHMARK(paintRowWithLongDescription)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object exists, as Qt picks its platform plugin while
    // constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VLBenchEnvironment environment;
    environment.defaults().setObject(false, QStringLiteral("taskDeleteCheck"));
    // Built after the application and the defaults, and destroyed before them on return.
    Table table;
    shared = &table;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared = nullptr;
    return 0;
}
