#pragma once

#include <QObject>
#include <QTimer>

class VLJobs;

// Makes each job's copy of its tasks' values (`VLJob::taskSnapshot`) ahead of the first save after a load, a few
// milliseconds at a time on the event loop, so that the save that follows the first edit of a large tree copies only
// the job that changed instead of every task while the window waits. Each slice walks the tree as it is then, so
// edits, deletions and a replaced tree in between are simply seen; it stops once every job has its copy.
class VLTaskSnapshotWarmer : public QObject
{
    Q_OBJECT

public:
    // `jobs` outlives the warmer.
    explicit VLTaskSnapshotWarmer(VLJobs* jobs, QObject* parent = nullptr);

    // Begins (or begins again) with the tree `jobs` holds now.
    void start();
    bool isRunning() const { return m_timer.isActive(); }
    // One slice: copies the tasks of jobs without a copy until about `budgetMs` have passed (at least one job);
    // answers whether any job is still without one.
    bool warmSlice(double budgetMs);

private:
    VLJobs* m_jobs;
    QTimer m_timer;
};
