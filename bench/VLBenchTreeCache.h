#pragma once

#include "VLJobGroup.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Holds one benchmark tree at a time, with its encoded bytes and a folder holding it as the two job data files, so
// that the benchmarks of one size share one generation. Asking for another size releases the previous tree first:
// the largest tree has a million tasks, and keeping all three would distort every memory figure.
class VLBenchTreeCache
{
public:
    // `scratchFolder` is where the job data files of each size are written ("<folder>/tasks-N").
    explicit VLBenchTreeCache(QString scratchFolder);

    const VLJobGroup& tree(int tasksPerJob);
    qint64 taskCount(int tasksPerJob);
    // The tree encoded by the archiver; empty when the archiver yields nothing.
    const QByteArray& bytes(int tasksPerJob);
    // A folder holding "jobData.twk" and "~jobData.twk" of the tree; empty when they could not be written.
    QString dataFolder(int tasksPerJob);

private:
    void select(int tasksPerJob);

    QString m_scratchFolder;
    int m_tasksPerJob = -1;
    std::unique_ptr<VLJobGroup> m_tree;
    qint64 m_taskCount = 0;
    bool m_haveBytes = false;
    QByteArray m_bytes;
    bool m_haveFolder = false;
    QString m_folder;
};
