#include "VLTask.h"

#include "VLClock.h"
#include "VLNotificationCenter.h"

#include <cmath>

namespace {
void postWillChange(VLTask* task)
{
    Q_EMIT VLNotificationCenter::defaultCenter()->VLTaskWillChangeNotification(task);
}

void postUpdated(VLTask* task)
{
    Q_EMIT VLNotificationCenter::defaultCenter()->VLTaskUpdatedNotification(task);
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
    postUpdated(this);
}

void VLTask::addSecondsToTime(double seconds)
{
    const double sum = m_time + seconds;
    setSeconds(sum < 0 ? 0.0 : sum);
}

void VLTask::VL_SET_TASK_DESCRIPTION(const QString& description)
{
    postWillChange(this);
    m_taskDescription = description;
    postUpdated(this);
}

void VLTask::setNote(const QString& note)
{
    postWillChange(this);
    m_note = note;
    postUpdated(this);
}

void VLTask::setDate(const QDateTime& date)
{
    postWillChange(this);
    m_date = date;
    postUpdated(this);
}
