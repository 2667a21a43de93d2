/*
 * Keeps one generated tree and derives its encoded bytes and its data folder on demand. Each
 * public method first calls `select`, which rebuilds the tree only when the size changes; the
 * derived forms are then made once and reused. References from `tree` and `bytes` lead into the
 * cache, so they must not be used after another size has been asked for.
 */
#include "VLBenchTreeCache.h"

#include "VLBenchTrees.h"
#include "VLJobDataStore.h"
#include "VLTreeArchiver.h"

#include <QDir>

VLBenchTreeCache::VLBenchTreeCache(QString scratchFolder)
    : m_scratchFolder(std::move(scratchFolder))
{}

void VLBenchTreeCache::select(int tasksPerJob)
{
    if (tasksPerJob == m_tasksPerJob) {
        return;
    }
    // The flags are cleared along with the data, or `bytes` and `dataFolder` would go on answering
    // for the previous size.
    m_tree.reset();
    m_bytes = QByteArray();
    m_haveBytes = false;
    m_haveFolder = false;
    m_folder.clear();
    m_tree = VLBenchTrees::makeTree(tasksPerJob);
    m_taskCount = VLBenchTrees::taskCount(*m_tree);
    m_tasksPerJob = tasksPerJob;
}

const VLJobGroup& VLBenchTreeCache::tree(int tasksPerJob)
{
    select(tasksPerJob);
    return *m_tree;
}

qint64 VLBenchTreeCache::taskCount(int tasksPerJob)
{
    select(tasksPerJob);
    return m_taskCount;
}

const QByteArray& VLBenchTreeCache::bytes(int tasksPerJob)
{
    select(tasksPerJob);
    if (!m_haveBytes) {
        m_bytes = VLTreeArchiver::archivedDataWithRootObject(*m_tree);
        // A flag rather than a test for emptiness, so an empty result is not encoded again on each
        // call.
        m_haveBytes = true;
    }
    return m_bytes;
}

QString VLBenchTreeCache::dataFolder(int tasksPerJob)
{
    select(tasksPerJob);
    if (!m_haveFolder) {
        // Named after the total, not the count per job: 10 tasks in each of 1,000 jobs gives
        // "tasks-10000".
        const QString folder = QDir(m_scratchFolder).filePath(QStringLiteral("tasks-%1").arg(m_taskCount));
        QDir().mkpath(folder);
        VLJobDataStore store;
        // A failed save is remembered as an empty path and not tried again until the size changes.
        m_folder = store.save(*m_tree, folder) ? folder : QString();
        m_haveFolder = true;
    }
    return m_folder;
}
