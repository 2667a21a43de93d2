#include "VLTaskSnapshotWarmer.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"

#include <QElapsedTimer>

#include <vector>

namespace {
// Well inside a frame: the window stays responsive while the copies are made.
constexpr double kSliceBudgetMs = 4.0;
} // namespace

VLTaskSnapshotWarmer::VLTaskSnapshotWarmer(VLJobs* jobs, QObject* parent)
    : QObject(parent)
    , m_jobs(jobs)
{
    // Between the events of the window, never in place of them.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!warmSlice(kSliceBudgetMs)) {
            m_timer.stop();
        }
    });
}

void VLTaskSnapshotWarmer::start()
{
    m_timer.start();
}

bool VLTaskSnapshotWarmer::warmSlice(double budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNs = qint64(budgetMs * 1e6);
    bool copied = false;
    // Without recursion: a tree read from a file may be deep.
    std::vector<const VLJobGroup*> groups;
    if (m_jobs->root()) {
        groups.push_back(m_jobs->root());
    }
    while (!groups.empty()) {
        const VLJobGroup* group = groups.back();
        groups.pop_back();
        for (const auto& child : group->childItems()) {
            if (const VLJobGroup* inner = child->asGroup()) {
                groups.push_back(inner);
                continue;
            }
            const VLJob* job = child->asJob();
            if (!job || job->hasTaskSnapshot()) {
                continue;
            }
            if (copied && clock.nsecsElapsed() >= budgetNs) {
                return true;
            }
            job->taskSnapshot();
            copied = true;
        }
    }
    return false;
}
