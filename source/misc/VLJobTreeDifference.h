#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class VLJobGroup;

// What changed between two job trees, job by job. Jobs are matched by their path of names from the top
// ("Clients/Acme", as VLJobPath writes it); of several jobs with one path, the first matches the first, the second
// the second. A job is changed when anything it stores differs: its tasks (their order, descriptions, notes, dates and
// times), its rate or its invoice fields. Groups count only through their jobs.
struct VLJobTreeDifference
{
    struct Change
    {
        QString path;
        double timeBefore = 0.0;
        double timeAfter = 0.0;
        int tasksBefore = 0;
        int tasksAfter = 0;
    };

    QStringList added;     // in `after` only, in its order
    QStringList removed;   // in `before` only, in its order
    QList<Change> changed; // in both and different, in the order of `after`

    bool isEmpty() const { return added.isEmpty() && removed.isEmpty() && changed.isEmpty(); }

    static VLJobTreeDifference between(const VLJobGroup& before, const VLJobGroup& after);
};
