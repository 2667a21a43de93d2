#pragma once

#include "VLJob.h"
#include "VLJobDataStore.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Loads the job data file in two steps, so that a window can show the job tree long before a large file's tasks are
// all read:
//  1. `beginLoad` runs the store's load on a thread of its own while the caller builds its window. The file is
//     read and checked in full as always, but its tasks are only skimmed: `takeOutcome` gives the groups and jobs,
//     every job still without its tasks.
//  2. `decodeTasks` reads the same bytes again on that thread, this time making the tasks, and hands each job's tasks
//     to the thread that owns the tree as soon as the job has been read; there the job takes them, with its stored
//     selected task, and `tasksArrived` is emitted for it.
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

    // Starts `store.load(folder)`, skimming tasks. `store` must not be used until `takeOutcome` returned.
    void beginLoad(VLJobDataStore& store, const std::optional<QString>& folder);
    // A load was begun and its outcome not yet taken.
    bool isLoading() const { return m_loadThread.joinable(); }
    // Waits for the load and answers its outcome, as `VLJobDataStore::load` would, with the jobs' tasks pending.
    VLJobDataStore::LoadOutcome takeOutcome();

    // Starts reading the tasks of the tree taken (nothing happens when none are pending or the reading runs).
    void decodeTasks();
    // Some job of the tree taken does not hold its tasks yet.
    bool hasPendingTasks() const { return m_pendingJobs > 0; }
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
    void readTasks();
    void deliver();
    void adopt(Arrival arrival);
    void joinTaskThread();
    void releaseInput();

    std::thread m_loadThread;
    std::optional<VLJobDataStore::LoadOutcome> m_outcome;
    VLJobDataStore* m_store = nullptr;
    Skimmed m_skimmed;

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
    std::vector<Arrival> m_arrivals; // under m_mutex
    bool m_deliveryPosted = false;   // under m_mutex
};
