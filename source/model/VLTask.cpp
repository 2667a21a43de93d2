/*
 * Holds a task's values and announces each change. Every setter runs the same three steps: the
 * will-change notification, the assignment, then changed(), so listeners can read the old value at
 * the first notification and the new one at the second.
 */
#include "VLTask.h"

#include "VLClock.h"
#include "VLJob.h"
#include "VLNotificationCenter.h"

#include <cmath>

namespace {
void postWillChange(VLTask* task)
{
    Q_EMIT VLNotificationCenter::defaultCenter()->VLTaskWillChangeNotification(task);
}
} // namespace

VLTask::VLTask()
    : VLTask(0.0, QStringLiteral("New Task"))
{}

VLTask::VLTask(double time, const QString& description)
    : m_time(time)
    , m_taskDescription(description)
    , m_date(VLClock::now())
{
    // The note goes through its setter, so a new task posts one update while it is made.
    setNote(QStringLiteral(""));
}

VLTask::VLTask(EmptyTag) {}

void VLTask::changed()
{
    // The job hears of the change before the notification goes out. A task not held by a job, as
    // during construction, only notifies.
    if (m_job) {
        m_job->tasksChanged();
    }
    Q_EMIT VLNotificationCenter::defaultCenter()->VLTaskUpdatedNotification(this);
}

std::unique_ptr<VLTask> VLTask::makeEmpty()
{
    return std::unique_ptr<VLTask>(new VLTask(EmptyTag{}));
}

double VLTask::seconds() const
{
    return std::round(m_time);
}

void VLTask::setSeconds(double seconds)
{
    postWillChange(this);
    m_time = seconds;
    changed();
}

void VLTask::addSecondsToTime(double seconds)
{
    const double sum = m_time + seconds;
    // Works on the raw time, so fractions add up unrounded: 5.4 plus -8 gives -2.6, stored as 0.
    setSeconds(sum < 0 ? 0.0 : sum);
}

void VLTask::VL_SET_TASK_DESCRIPTION(const QString& description)
{
    postWillChange(this);
    m_taskDescription = description;
    changed();
}

void VLTask::setNote(const QString& note)
{
    postWillChange(this);
    m_note = note;
    changed();
}

void VLTask::setDate(const QDateTime& date)
{
    postWillChange(this);
    m_date = date;
    changed();
}
