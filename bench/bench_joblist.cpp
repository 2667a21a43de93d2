// Speed of the job list with 10,000 jobs in 500 groups: attaching the model and expanding every group, a full repaint
// while scrolling (and the memory across 10,000 of them), the row images, a selection change, moving a group of 1,000
// jobs and 1,000 selected jobs, and dropping an archive of 100,000 tasks.

#include "VLBenchEnvironment.h"
#include "VLBenchMemory.h"
#include "VLBenchTrees.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

// Nearly every benchmark here builds a List, which is a VLJobs model joined to a shown view, and
// then times one operation on it in the google-benchmark loop. The tree is made and expanded
// before timing starts or while it is paused, so the figures leave that work out. After a change
// to the model, visualRect is asked for a row so that the layout falls inside the measurement. The
// environment pointer is shared state: main sets it before the benchmarks run, the archive drop
// takes its folder from it, and main clears it after they end.
VLBenchEnvironment* environment = nullptr;

// Walks the groups with an explicit stack and leaves out `group` itself. The order is not the row
// order: for top-level groups A and B it gives A, B, then B's children, then A's. The pointers are
// borrowed from the tree and last only as long as their nodes do.
std::vector<VLJobViewItem*> allNodes(VLJobGroup& group)
{
    std::vector<VLJobViewItem*> nodes;
    std::vector<VLJobGroup*> pending{&group};
    while (!pending.empty()) {
        VLJobGroup* g = pending.back();
        pending.pop_back();
        for (const auto& child : g->childItems()) {
            nodes.push_back(child.get());
            if (VLJobGroup* sub = child->asGroup()) {
                pending.push_back(sub);
            }
        }
    }
    return nodes;
}

// Sets the flags on the nodes only. Both callers do this before the tree goes into the model, and
// call updateJobOutlinveViewExpantion once the view has its model.
void expandEverything(VLJobGroup& root)
{
    for (VLJobViewItem* node : allNodes(root)) {
        if (VLJobGroup* group = node->asGroup()) {
            group->setIsExpanded(true);
        }
    }
}

// A shown list of 300 x 600 points over the job list tree, every group expanded.
struct List
{
    // Declared before the view, so it is destroyed after it and the view never outlives its model.
    VLJobs jobs;
    VLJobOutlineView view;
    explicit List(std::unique_ptr<VLJobGroup> tree = VLBenchTrees::makeJobListTree())
    {
        // Has to come before setRoot, because the move leaves `tree` null.
        expandEverything(*tree);
        jobs.setRoot(std::move(tree));
        view.resize(300, 600);
        view.setModel(&jobs);
        jobs.updateJobOutlinveViewExpantion();
        view.show();
        // Handles the events that show() queued, so that they do not land in the first timed
        // iteration.
        QApplication::processEvents();
    }
};

// The view is never shown here, so the figure covers attaching, expanding and layout but no
// painting.
void attachAndExpand(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = VLBenchTrees::makeJobListTree();
        expandEverything(*tree);
        auto jobs = std::make_unique<VLJobs>();
        jobs->setRoot(std::move(tree));
        auto view = std::make_unique<VLJobOutlineView>();
        view->resize(300, 600);
        state.ResumeTiming();
        view->setModel(jobs.get());
        jobs->updateJobOutlinveViewExpantion();
        // Asking for the last row's place lays every row out.
        benchmark::DoNotOptimize(view->visualRect(view->model()->index(view->model()->rowCount() - 1, 0)));
        state.PauseTiming();
        // The view goes first because it still points at the model; both are torn down off the
        // clock.
        view.reset();
        jobs.reset();
        state.ResumeTiming();
    }
}

void repaintWhileScrolling(benchmark::State& state)
{
    List list;
    QScrollBar* bar = list.view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        // Moves on by 29 row heights and wraps at the end of the bar. The max keeps the modulo
        // defined when there is nothing to scroll: a maximum of 0 gives % 1, so the value stays 0.
        value = (value + 29 * VLJobOutlineView::kRowHeight) % std::max(1, bar->maximum());
        bar->setValue(value);
        // repaint() paints before it returns, whereas update() would only queue a paint that the
        // loop never waits for.
        list.view.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations());
}

void repaintMemory(benchmark::State& state)
{
    List list;
    QScrollBar* bar = list.view.verticalScrollBar();
    // Warm-up, so that what the first paints allocate is already counted in `before` and does not
    // look like growth.
    for (int i = 0; i < 200; ++i) {
        list.view.viewport()->repaint();
    }
    const qint64 before = VLBenchMemory::residentBytes();
    for (auto _ : state) {
        // One benchmark iteration is 10,000 repaints, which is why main registers this with
        // Iterations(1). The largest i * 13 is 129,987, so the product below fits an int for row
        // heights up to 16,520.
        for (int i = 0; i < 10000; ++i) {
            bar->setValue((i * 13 * VLJobOutlineView::kRowHeight) % std::max(1, bar->maximum()));
            list.view.viewport()->repaint();
        }
    }
    state.counters["rss_before_MB"] = double(before) / 1e6;
    state.counters["rss_after_MB"] = double(VLBenchMemory::residentBytes()) / 1e6;
}

void rowImages(benchmark::State& state, bool longNamesOnly)
{
    List list;
    std::vector<VLJobViewItem*> nodes;
    for (VLJobViewItem* node : allNodes(*list.jobs.root())) {
        // The limit counts UTF-16 units, as QString::size() does. The loop below indexes `nodes`
        // directly, so the tree must hold at least one name this long.
        if (!longNamesOnly || node->displayName().size() >= 1000) {
            nodes.push_back(node);
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        // The second argument is true for indexes 0, 7, 14 and so on, so about one image in seven
        // is drawn with it set.
        const QImage image = list.jobs.imageForItem(nodes[i], i % 7 == 0, false);
        benchmark::DoNotOptimize(image.constBits());
        i = (i + 1) % nodes.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = double(nodes.size());
}

void selectionChange(benchmark::State& state)
{
    List list;
    const std::vector<VLJobViewItem*> nodes = allNodes(*list.jobs.root());
    size_t i = 0;
    for (auto _ : state) {
        list.view.selectItems({nodes[i]}, false);
        list.view.viewport()->repaint();
        // 997 is prime, so every node gets its turn before one repeats, unless the node count is a
        // multiple of 997. With 10,500 nodes the indexes run 0, 997, up to 9970, then 467.
        i = (i + 997) % nodes.size();
    }
}

void moveGroupOf1000(benchmark::State& state)
{
    auto tree = VLBenchTrees::makeJobListTree();
    auto source = VLBenchTrees::makeTree({1, 1000, 1, 7});
    VLJobGroup* big = source->childAtIndex(0)->asGroup();
    // The group changes owner but stays the same node, so `big` remains valid. Inserting it before
    // List is built means it gets expanded with the rest, and its 1,000 rows take part in each
    // move.
    tree->insertChild(source->removeChild(big), 0);
    List list(std::move(tree));
    VLJobGroup* root = list.jobs.root();
    bool toEnd = true;
    for (auto _ : state) {
        // Alternates between the end and the front, so that the group has somewhere to go each
        // time. The end index is the child count with `big` still included.
        list.jobs.moveNodes({big}, root, toEnd ? root->numberOfChildren() : 0);
        benchmark::DoNotOptimize(list.view.visualRect(list.jobs.indexForItem(big)));
        toEnd = !toEnd;
    }
}

void move1000Selected(benchmark::State& state)
{
    List list;
    VLJobGroup* root = list.jobs.root();
    // The jobs of the first 50 top-level groups' first 20 children that are jobs.
    QList<VLJobViewItem*> jobs;
    for (int g = 0; g < root->numberOfChildren() && jobs.size() < 1000; ++g) {
        // Relies on each top-level child visited being a group, since asGroup() is used without a
        // check.
        for (const auto& child : root->childAtIndex(g)->asGroup()->childItems()) {
            if (child->isJob() && jobs.size() < 1000) {
                jobs.append(child.get());
            }
        }
    }
    VLJobGroup* targets[2] = {root->childAtIndex(root->numberOfChildren() - 1)->asGroup(),
                              root->childAtIndex(root->numberOfChildren() - 2)->asGroup()};
    list.view.selectItems(jobs, false);
    int turn = 0;
    for (auto _ : state) {
        // Turns 0, 2, 4 go to the last group and 1, 3, 5 to the one before it, so the jobs always
        // leave the group they were just put in. Only the first move gathers them from many
        // groups.
        VLJobGroup* target = targets[turn++ % 2];
        list.jobs.moveNodes(list.view.allSelectedItems(), target, target->numberOfChildren());
        benchmark::DoNotOptimize(list.view.visualRect(list.jobs.indexForItem(jobs.last())));
    }
    state.counters["moved"] = double(jobs.size());
}

// Every other job of the first 100 groups: no two of them neighbours, so each moves on its own.
void move1000Scattered(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Built anew each time, because after one move the jobs sit together in the target and are
        // no longer scattered.
        auto list = std::make_unique<List>();
        VLJobGroup* root = list->jobs.root();
        QList<VLJobViewItem*> jobs;
        for (int g = 0; g < root->numberOfChildren() && jobs.size() < 1000; ++g) {
            const auto& children = root->childAtIndex(g)->asGroup()->childItems();
            // Steps over child positions, not over jobs: a group of 20 jobs gives positions 0, 2,
            // up to 18, which is 10 jobs, so 100 such groups make the 1,000.
            for (size_t c = 0; c < children.size() && jobs.size() < 1000; c += 2) {
                if (children[c]->isJob()) {
                    jobs.append(children[c].get());
                }
            }
        }
        list->view.selectItems(jobs, false);
        VLJobGroup* target = root->childAtIndex(root->numberOfChildren() - 1)->asGroup();
        state.ResumeTiming();
        list->jobs.moveNodes(list->view.allSelectedItems(), target, target->numberOfChildren());
        benchmark::DoNotOptimize(list->view.visualRect(list->jobs.indexForItem(jobs.last())));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

void drop100000Tasks(benchmark::State& state)
{
    const QString path = environment->makeFolder(QStringLiteral("drop")) + QStringLiteral("/big.twk");
    {
        // 10 groups of 100 jobs with 100 tasks each make the 100,000 tasks. The inner scope frees
        // this tree once the archive is written, before the list is built.
        auto tree = VLBenchTrees::makeTree({10, 100, 100, 11});
        tree->setDisplayName(QStringLiteral("Big"));
        state.counters["archive_MB"] = double(VLBenchTrees::writeArchive(*tree, path)) / 1e6;
    }
    List list;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    for (auto _ : state) {
        bool finished = false;
        // Connected before the drop, so the signal is caught even if it comes during acceptDrop.
        // The lambda holds a reference to this iteration's `finished`, hence the disconnect before
        // the iteration ends.
        const QMetaObject::Connection done =
            QObject::connect(&list.jobs, &VLJobs::importFinished, &list.jobs, [&finished] { finished = true; });
        if (!list.jobs.acceptDrop(&data, nullptr, 0)) {
            state.SkipWithError("the archive was refused");
            // SkipWithError does not leave a range-for loop by itself, so the return is needed.
            return;
        }
        while (!finished) {
            QCoreApplication::processEvents();
        }
        QObject::disconnect(done);
        state.PauseTiming();
        // Takes the dropped tree out again, untimed, so that each drop meets the same list. It
        // counts on the import having landed at index 0 of the root.
        list.jobs.removeNodes({list.jobs.root()->childAtIndex(0)});
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Must be set before QApplication is constructed, since the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VLBenchEnvironment env;
    environment = &env;
    // Returns the registered benchmark so that a fixed iteration count can be chained on. Those
    // counts bound the runs whose untimed preparation is large.
    const auto add = [](const char* name, auto function) {
        return benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("attach_and_expand/jobs:10000", attachAndExpand)->Iterations(5);
    add("repaint_while_scrolling/jobs:10000", repaintWhileScrolling);
    add("memory_across_10000_repaints/jobs:10000", repaintMemory)->Iterations(1);
    benchmark::RegisterBenchmark("row_image/all_rows", rowImages, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("row_image/1000_character_names", rowImages, true)->Unit(benchmark::kMicrosecond);
    add("selection_change/jobs:10000", selectionChange);
    add("move_group_of_1000_jobs/jobs:11000", moveGroupOf1000);
    add("move_1000_selected_jobs/jobs:10000", move1000Selected);
    add("move_1000_scattered_selected_jobs/jobs:10000", move1000Scattered)->Iterations(3);
    add("drop_archive/tasks:100000", drop100000Tasks)->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    environment = nullptr;
    return 0;
}
