#pragma once

#include "VLJobGroup.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// Job trees with realistic content for the benchmarks and for manual runs: `groupCount` groups of `jobsPerGroup`
// jobs, each job holding `tasksPerJob` tasks; a few groups sit inside other groups, one of them two levels deep.
//
// Content is what a freelancer's file holds after a year: descriptions of 20 to 60 characters, notes of 0 to 200
// characters (about a third empty, some over several lines, some with non-ASCII letters, quotes, "&" and "<"),
// durations with fractions of a second, task dates spread over one year in order within a job, hourly rates,
// invoice numbers, invoice dates and multi-line client addresses.
//
// Generation is deterministic: the same shape and seed give the same tree on every machine (own integer arithmetic
// over std::mt19937_64, no library distributions). The root is a group at level -1, as the job tree controller holds
// it.
class VLBenchTrees
{
public:
    struct Shape
    {
        int groupCount = 50;
        int jobsPerGroup = 20;
        int tasksPerJob = 10;
        quint64 seed = 0x7a17'2025'0101ULL;
        // Every n-th job gets a name of `longNameLength` characters (0: none), for the job list's name fitting.
        int longNameEvery = 0;
        int longNameLength = 1000;
    };

    // The job list's benchmark tree: 10,000 jobs in 500 groups, two tasks each, every 50th job with a name of
    // 1,000 characters.
    static std::unique_ptr<VLJobGroup> makeJobListTree();

    // The standard benchmark tree: 50 groups of 20 jobs with `tasksPerJob` tasks each.
    static std::unique_ptr<VLJobGroup> makeTree(int tasksPerJob);
    static std::unique_ptr<VLJobGroup> makeTree(const Shape& shape);

    // Writes `tree` as a job archive at `path`; answers the file's size in bytes (0 when it could not be written).
    static qint64 writeArchive(const VLJobGroup& tree, const QString& path);

    // Counts of the subtree below `node` (the node itself included when it is a job or a group).
    static qint64 taskCount(const VLJobViewItem& node);
    static qint64 jobCount(const VLJobViewItem& node);
    static qint64 groupCount(const VLJobViewItem& node);
};
