#pragma once

#include "VLJob.h"
#include "VLJobDataStore.h"
#include "VLTreeSnapshot.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Loads the job data file in two steps, so that a window can show the job tree long before a large file's tasks are
// all read:
//  1. `beginLoad` runs on a thread of its own while the caller builds its window. When the outline beside the file
//     describes the file as it is (VLJobDataOutline), `takeOutcome` gives the outline's tree, and the file is read in
//     step 2. Otherwise the store's load runs here: the file is read and checked in full as always, but its tasks are
//     only skimmed, and `takeOutcome` gives the groups and jobs. Either way every job is still without its tasks.
//  2. `decodeTasks` reads the file's bytes again on that thread, this time making the tasks, and hands each job's
//     tasks to the thread that owns the tree as soon as the job has been read; there the job takes them, with its
//     stored selected task, and `tasksArrived` is emitted for it. After an outline, the store's load runs first, and
//     its tree is compared with the outline's: when they differ in anything (or the file no longer reads), the tree
//     the load found is handed to the replacement (`setTreeReplacement`) before any task arrives, and its own jobs
//     take the tasks.
// Until then the tree is incomplete: whatever needs a job's tasks (an edit, a save, the timer, a report) calls
// `finish` first, which waits for the reading and hands every job its tasks at once. A tree whose tasks could not be
// read again stays incomplete (`finish` answers false) and must never be saved, or the tasks would be lost.
//
// Use it from the thread that owns the tree; the jobs of the tree taken must stay in it until `finish`.
class VLJobDataLoader : public QObject
{
    Q_OBJECT

public:
    explicit VLJobDataLoader(QObject* parent = nullptr);
    // Stops the reading; tasks not handed over yet are freed.
    ~VLJobDataLoader() override;

    // Starts the load from `folder`'s outline or from `store.load(folder)`, skimming tasks. `store` must not be used
    // until `takeOutcome` returned, and not for a load until the tree is complete.
    void beginLoad(VLJobDataStore& store, const std::optional<QString>& folder);
    // What takes the place of the tree taken when the file turns out to hold another tree than its outline (its jobs
    // still waiting for their tasks; no root when nothing could be read, with `failed` set as the load set it).
    // Called on the tree's thread, inside `finish` or the event loop, before any job of that tree has its tasks.
    // Without one, such a tree is never complete and `finish` answers false.
    using TreeReplacement = std::function<void(VLJobDataStore::LoadOutcome outcome)>;
    void setTreeReplacement(TreeReplacement replace) { m_replaceTree = std::move(replace); }
    // A load was begun and its outcome not yet taken.
    bool isLoading() const { return m_loadThread.joinable(); }
    // Waits for the load and answers its outcome, as `VLJobDataStore::load` would, with the jobs' tasks pending.
    VLJobDataStore::LoadOutcome takeOutcome();

    // Starts reading the tasks of the tree taken (nothing happens when none are pending or the reading runs).
    void decodeTasks();
    // Some job of the tree taken does not hold its tasks yet, or the tree is the outline's and not yet checked.
    bool hasPendingTasks() const { return m_outlined || m_pendingJobs > 0; }
    // The tree taken came from the outline and was not yet checked against the file.
    bool isOutlined() const { return m_outlined; }
    // Hands every job its tasks, reading them here when `decodeTasks` was not called. Answers whether the tree is
    // complete: false only when the tasks could not be read again (and at once when nothing is pending).
    bool finish();
    // Until every job holds its tasks, any input that `target` (the application, for all of it) receives first
    // waits for them (`finish`): a press, a key, a shortcut, a drop, a context menu, a close.
    void holdInputUntilComplete(QObject* target);

Q_SIGNALS:
    // `job` now holds its tasks and its stored selected task.
    void tasksArrived(VLJob* job);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending
    {
        VLJob* job = nullptr; // nullptr once handed its tasks, or for a node that is not a job with tasks
        int selectedTask = 0;
    };
    struct Arrival
    {
        quint64 ordinal = 0;
        VLJob::Tasks tasks;
    };
    // What the check of an outline's tree against the file found: which jobs wait for which tasks, and the file's
    // own tree when it is not the outline's.
    struct Verdict
    {
        std::vector<Pending> pending;
        int pendingJobs = 0;
        std::optional<VLJobDataStore::LoadOutcome> replacement;
    };
    // What the skimming load learnt of the file it took the tree from.
    struct Skimmed
    {
        QByteArray bytes;
        const VLJobViewItem* root = nullptr;
        std::vector<VLJobViewItem*> nodes;
        std::vector<int> selectedTasks;
        std::vector<size_t> taskCounts;
    };

    VLUnarchiveResult skim(const QByteArray& bytes);
    // On the task thread: the store's load, and the verdict on the outline's tree.
    Verdict checkOutline();
    // By ordinal: the jobs of the skimmed tree that have tasks to wait for; fills m_wanted.
    Verdict pendingOfSkimmedTree();
    void applyVerdict(Verdict verdict);
    void readTasks();
    void deliver();
    void adopt(Arrival arrival);
    void joinTaskThread();
    void releaseInput();

    std::thread m_loadThread;
    std::optional<VLJobDataStore::LoadOutcome> m_outcome;
    bool m_outcomeOutlined = false; // with m_outcome, by the load thread
    VLJobDataStore* m_store = nullptr;
    std::optional<QString> m_folder;
    Skimmed m_skimmed;
    TreeReplacement m_replaceTree;

    // While the tree taken is the outline's: its shape, and its jobs in the order of the shape's nodes (nullptr for a
    // group). Fixed before the task thread starts, which reads them.
    bool m_outlined = false;
    VLTreeSnapshot m_outlineShape;
    std::vector<VLJob*> m_outlineJobs;

    // Read by the task thread, fixed before it starts.
    std::vector<bool> m_wanted;
    std::vector<Pending> m_pending;
    int m_pendingJobs = 0;
    bool m_failed = false;
    QPointer<QObject> m_inputTarget;

    std::thread m_taskThread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_readFailed = false;
    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;  // under m_mutex
    std::optional<Verdict> m_verdict; // under m_mutex
    bool m_deliveryPosted = false;    // under m_mutex
};
