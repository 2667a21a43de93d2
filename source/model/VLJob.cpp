/*
 * Keeps a job's tasks in order, with the index of the selected one and the invoice fields, and
 * works out time and cost from the tasks. Setters store first and then post the property key
 * through the shared notification center, so a listener that reads back sees the new value. The
 * selection is an index, not a pointer, so reordering and removing recompute it before they post
 * `selectedTaskObject`.
 */
#include "VLJob.h"

#include "KRUtility.h"
#include "VLClock.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLUserDefaults.h"

#include <algorithm>

VLJob::VLJob(int level)
    : VLJobViewItem(level)
    , m_invoiceDate(VLClock::now())
{
    setDisplayName(QStringLiteral("New Job"));
    m_invoiceNumber = QStringLiteral("");
    m_clientAddress = QStringLiteral("");
}

// Leaves the fields at their in-class defaults, so the stored invoice date is an invalid QDateTime
// until something sets it.
VLJob::VLJob(EmptyTag tag)
    : VLJobViewItem(tag)
{}

VLJob::~VLJob() = default;

std::unique_ptr<VLJob> VLJob::makeEmpty()
{
    return std::unique_ptr<VLJob>(new VLJob(EmptyTag{}));
}

void VLJob::postChange(const char* key)
{
    Q_EMIT VLNotificationCenter::defaultCenter()->propertyChanged(this, key);
}

void VLJob::adoptDecodedTasks(Tasks tasks)
{
    m_tasks = std::move(tasks);
    // The inner `std::max` keeps the upper bound at 0 for a job without tasks, as `std::clamp`
    // needs bounds in order. With 3 tasks, a decoded index of 5 becomes 2.
    m_selectedTask = std::clamp(m_selectedTask, 0, std::max(0, taskCount() - 1));
}

void VLJob::setTasks(Tasks tasks)
{
    // The former tasks are destroyed here, so a pointer to one of them is already dangling when
    // the first post goes out.
    m_tasks = std::move(tasks);
    postChange("tasks");
    postChange("selectedTaskObject");
}

VLTask* VLJob::taskAtIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_tasks.size()) {
        return nullptr;
    }
    return m_tasks[size_t(index)].get();
}

int VLJob::indexOfTask(const VLTask* task) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].get() == task) {
            return int(i);
        }
    }
    return -1;
}

void VLJob::insertTask(std::unique_ptr<VLTask> task, int index)
{
    if (!task) {
        return;
    }
    const auto at = std::clamp(index, 0, taskCount());
    m_tasks.insert(m_tasks.begin() + at, std::move(task));
    postChange("tasks");
    postChange("selectedTaskObject");
}

bool VLJob::reorderTasks(const std::vector<int>& order)
{
    const size_t count = m_tasks.size();
    if (order.size() != count) {
        return false;
    }
    // With the sizes equal, no index out of range and none repeated, `order` must name each task
    // once. The check ends before the first move, so a refusal leaves the job untouched.
    std::vector<char> seen(count, 0);
    for (int from : order) {
        if (from < 0 || size_t(from) >= count || seen[size_t(from)]) {
            return false;
        }
        seen[size_t(from)] = 1;
    }
    Tasks reordered(count);
    int selected = m_selectedTask;
    for (size_t to = 0; to < count; ++to) {
        const int from = order[to];
        if (from == m_selectedTask) {
            // For the order {2, 0, 1} with task 0 selected, old task 0 lands at 1, so the
            // selection becomes 1.
            selected = int(to);
        }
        reordered[to] = std::move(m_tasks[size_t(from)]);
    }
    m_tasks = std::move(reordered);
    postChange("tasks");
    if (selected != m_selectedTask) {
        setSelectedTask(selected);
    } else {
        postChange("selectedTaskObject");
    }
    return true;
}

VLJob::Tasks VLJob::removeTasks(std::vector<int> indexes)
{
    const int count = taskCount();
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // The pass below compares `i` with one pending index at a time, so a leftover -1 at the front
    // would never match and would block the indexes after it.
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [count](int i) { return i < 0 || i >= count; }),
                  indexes.end());
    Tasks removed;
    if (indexes.empty()) {
        return removed;
    }
    removed.reserve(indexes.size());
    // One pass that keeps the remaining tasks in order, whatever the number of removed ones.
    Tasks kept;
    kept.reserve(size_t(count) - indexes.size());
    int removedBeforeSelected = 0;
    size_t next = 0;
    for (int i = 0; i < count; ++i) {
        if (next < indexes.size() && indexes[next] == i) {
            ++next;
            removed.push_back(std::move(m_tasks[size_t(i)]));
            // With 5 tasks, 3 selected and {1, 3} removed, one removal precedes the selection: 3 -
            // 1 = 2, which is old task 4 among the kept 0, 2 and 4.
            if (i < m_selectedTask) {
                ++removedBeforeSelected;
            }
        } else {
            kept.push_back(std::move(m_tasks[size_t(i)]));
        }
    }
    m_tasks = std::move(kept);
    // A removed selected task hands the selection to the task that now stands at its place, or to the last one.
    const int selected = std::clamp(m_selectedTask - removedBeforeSelected, 0, std::max(0, taskCount() - 1));
    // `removed` still owns the tasks taken out, so pointers that listeners hold to them stay valid
    // during these posts.
    postChange("tasks");
    if (selected != m_selectedTask) {
        setSelectedTask(selected);
    } else {
        postChange("selectedTaskObject");
    }
    return removed;
}

void VLJob::setSelectedTask(int index)
{
    m_selectedTask = index;
    postChange("selectedTask");
    postChange("selectedTaskObject");
}

VLTask* VLJob::selectedTaskObject() const
{
    return taskAtIndex(m_selectedTask);
}

QDateTime VLJob::invoiceDate() const
{
    return m_invoiceUsesCurrentDate ? VLClock::now() : m_invoiceDate;
}

void VLJob::setInvoiceDate(const QDateTime& date)
{
    m_invoiceDate = date;
    postChange("invoiceDate");
}

void VLJob::setInvoiceUsesCurrentDate(bool usesCurrentDate)
{
    m_invoiceUsesCurrentDate = usesCurrentDate;
    postChange("invoiceUsesCurrentDate");
    postChange("invoiceDate");
}

void VLJob::setHourlyRate(std::optional<double> rate)
{
    m_hourlyRate = rate.value_or(0.0);
    postChange("hourlyRate");
}

void VLJob::setInvoiceNumber(const QString& number)
{
    m_invoiceNumber = number;
    postChange("invoiceNumber");
}

void VLJob::setClientAddress(const QString& address)
{
    m_clientAddress = address;
    postChange("clientAddress");
}

double VLJob::totalTime(bool rounded) const
{
    double sum = 0.0;
    if (rounded) {
        // The rounding settings are read once per job rather than once per task; nothing can change them between
        // two tasks of one sum.
        const VLUserDefaultsController* controller = VLUserDefaultsController::sharedUserDefaultsController();
        const bool roundOn = controller->boolForKeyPath(QStringLiteral("values.roundReportTimes"));
        const qint64 amount = controller->integerForKeyPath(QStringLiteral("values.roundAmount"));
        // Each task is rounded before it is added; rounding the sum instead could give another
        // total.
        for (const auto& task : m_tasks) {
            sum += KRUtility::roundSeconds(task->seconds(), roundOn, amount);
        }
    } else {
        for (const auto& task : m_tasks) {
            sum += task->seconds();
        }
    }
    return sum;
}

double VLJob::totalCost(bool rounded) const
{
    // Seconds become hours before the rate applies: 5400 s at a rate of 40 gives 1.5 * 40 = 60.
    return totalTime(rounded) / 60.0 / 60.0 * m_hourlyRate;
}
