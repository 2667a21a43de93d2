/*
 * Compares two job trees by flattening each into a list of jobs and matching the lists by key.
 * Hash tables over the keys make each lookup quick, while walking the lists keeps the results in
 * tree order. A renamed or moved job has another path and so appears as one removed and one added.
 * The entries only point to the jobs, so both trees must stay unchanged during the comparison.
 */
#include "VLJobTreeDifference.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobPath.h"
#include "VLTask.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace {
struct Entry
{
    QString key;  // the path and its occurrence: no name can spell it
    QString path; // as shown: a repeated path with its occurrence number
    const VLJob* job = nullptr;
};

// Every job below `group`, depth first in the list's order, with its path; a repeated path gets its occurrence
// number, so that the n-th job of a path matches the n-th.
void collect(const VLJobGroup& group, QStringList& names, std::vector<Entry>& entries, QHash<QString, int>& seen)
{
    for (const auto& child : group.childItems()) {
        // `names` holds the path down to the current child; the name is taken off again below, so
        // each sibling starts from the parent's path.
        names.append(child->displayName());
        if (const VLJobGroup* inner = child->asGroup()) {
            collect(*inner, names, entries, seen);
        } else if (const VLJob* job = child->asJob()) {
            const QString path = VLJobPath::join(names);
            // The second "Clients/Acme" finds 1 here: its key ends in a null character and "1",
            // and it is shown as "Clients/Acme (2)".
            const int occurrence = seen[path]++;
            entries.push_back({path + QChar(0) + QString::number(occurrence),
                               occurrence == 0 ? path : path + QStringLiteral(" (%1)").arg(occurrence + 1), job});
        }
        names.removeLast();
    }
}

std::vector<Entry> jobsOf(const VLJobGroup& root)
{
    std::vector<Entry> entries;
    QStringList names;
    // The numbering starts afresh for each tree, which lets equal occurrences meet.
    QHash<QString, int> seen;
    collect(root, names, entries, seen);
    return entries;
}

bool sameTasks(const VLJob& a, const VLJob& b)
{
    // Equal counts are needed before the loop, which uses the indices of `a` to read from `b` too.
    if (a.taskCount() != b.taskCount()) {
        return false;
    }
    for (int i = 0; i < a.taskCount(); ++i) {
        const VLTask& x = *a.taskAtIndex(i);
        const VLTask& y = *b.taskAtIndex(i);
        if (x.time() != y.time() || x.VL_TASK_DESCRIPTION() != y.VL_TASK_DESCRIPTION() || x.note() != y.note() ||
            x.date() != y.date()) {
            return false;
        }
    }
    return true;
}

// A new stored field of a job must be added here, or a change to it goes unreported. The tasks
// come last, as the longest comparison.
bool sameJob(const VLJob& a, const VLJob& b)
{
    return a.hourlyRate() == b.hourlyRate() && a.invoiceNumber() == b.invoiceNumber() &&
           a.clientAddress() == b.clientAddress() && a.invoiceUsesCurrentDate() == b.invoiceUsesCurrentDate() &&
           a.storedInvoiceDate() == b.storedInvoiceDate() && sameTasks(a, b);
}
} // namespace

VLJobTreeDifference VLJobTreeDifference::between(const VLJobGroup& before, const VLJobGroup& after)
{
    VLJobTreeDifference difference;
    const std::vector<Entry> then = jobsOf(before);
    const std::vector<Entry> now = jobsOf(after);
    QHash<QString, const VLJob*> earlier;
    earlier.reserve(qsizetype(then.size()));
    for (const Entry& entry : then) {
        earlier.insert(entry.key, entry.job);
    }
    QSet<QString> present;
    present.reserve(qsizetype(now.size()));
    for (const Entry& entry : now) {
        present.insert(entry.key);
        // A key unknown to the earlier tree gives a null pointer, which marks the job as added.
        const VLJob* old = earlier.value(entry.key);
        if (!old) {
            difference.added.append(entry.path);
        } else if (!sameJob(*old, *entry.job)) {
            difference.changed.append(
                {entry.path, old->totalTime(), entry.job->totalTime(), old->taskCount(), entry.job->taskCount()});
        }
    }
    for (const Entry& entry : then) {
        if (!present.contains(entry.key)) {
            difference.removed.append(entry.path);
        }
    }
    return difference;
}
