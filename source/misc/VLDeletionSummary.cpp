/*
 * Words the confirmation of a delete from the nodes or the number of tasks it would remove. A list
 * of nodes is first reduced to its topmost ones, each of which becomes a line, and what does not
 * fit is added up into one closing line.
 */
#include "VLDeletionSummary.h"

#include "VLJob.h"
#include "VLJobGroup.h"

#include <QStringList>

namespace {
struct Contents
{
    int jobs = 0;
    int tasks = 0;
};

// Adds to `contents` without resetting it, so several nodes can share one total. A node that is
// not a job is taken to be a group.
void count(const VLJobViewItem& node, Contents& contents)
{
    if (const VLJob* job = node.asJob()) {
        ++contents.jobs;
        contents.tasks += job->taskCount();
        return;
    }
    for (const auto& child : node.asGroup()->childItems()) {
        count(*child, contents);
    }
}
} // namespace

QString VLDeletionSummary::forTasks(int count)
{
    return tr("%n task(s)", nullptr, count);
}

QString VLDeletionSummary::forNode(const VLJobViewItem& node)
{
    if (const VLJob* job = node.asJob()) {
        const int tasks = job->taskCount();
        return tasks == 0 ? tr("The job \"%1\"").arg(node.displayName())
                          : tr("The job \"%1\" and its %n task(s)", nullptr, tasks).arg(node.displayName());
    }
    Contents contents;
    count(node, contents);
    if (contents.jobs == 0) {
        return tr("The folder \"%1\" with no jobs").arg(node.displayName());
    }
    // Each tr call takes one %n for its plural form, so jobs and tasks are worded separately and
    // then joined.
    const QString jobs = tr("%n job(s)", nullptr, contents.jobs);
    if (contents.tasks == 0) {
        return tr("The folder \"%1\" with %2").arg(node.displayName(), jobs);
    }
    // Filling in all the values in one arg call keeps a "%2" inside a folder's name from being
    // replaced.
    return tr("The folder \"%1\" with %2 and %3").arg(node.displayName(), jobs, forTasks(contents.tasks));
}

QString VLDeletionSummary::forNodes(const QList<VLJobViewItem*>& nodes)
{
    const QList<VLJobViewItem*> cover = VLJobViewItem::minimumNodeCoverFromNodesInArray(nodes);
    // Five nodes give five lines; seven give four lines and "and 3 more", so the text never
    // exceeds kMaximumLines.
    const qsizetype shown = cover.size() <= kMaximumLines ? cover.size() : kMaximumLines - 1;
    QStringList lines;
    for (qsizetype i = 0; i < shown; ++i) {
        lines.append(forNode(*cover[i]));
    }
    if (shown < cover.size()) {
        Contents rest;
        for (qsizetype i = shown; i < cover.size(); ++i) {
            count(*cover[i], rest);
        }
        const QString more = tr("and %n more", nullptr, int(cover.size() - shown));
        const QString jobs = tr("%n job(s)", nullptr, rest.jobs);
        lines.append(rest.jobs == 0    ? more
                     : rest.tasks == 0 ? tr("%1 with %2").arg(more, jobs)
                                       : tr("%1 with %2 and %3").arg(more, jobs, forTasks(rest.tasks)));
    }
    return lines.join(u'\n');
}
