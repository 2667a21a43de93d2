// Archiving and copying of the job tree. Each class writes a fixed sequence of values, without names, and reads them
// back in the same order; docs/archive-format.md lists them.
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

void VLJobViewItem::encodeWithCoder(VLTreeArchiver& coder) const
{
    coder.encodeString(m_displayName);
    coder.encodeInt(m_level);
    coder.encodeParent(m_parent);
}

bool VLJobViewItem::initWithCoder(VLTreeUnarchiver& coder)
{
    QString name;
    if (!coder.decodeString(name)) {
        return false;
    }
    // Not through the setter: nothing observes a node that is still being read, and a large file would post once
    // per node.
    m_displayName = name;
    qint32 level = 0;
    VLJobGroup* parent = nullptr;
    if (!coder.decodeInt(level) || !coder.decodeParent(parent)) {
        return false;
    }
    // Both as stored: nothing is recomputed on load.
    m_level = level;
    m_parent = parent;
    return true;
}

void VLJobGroup::encodeWithCoder(VLTreeArchiver& coder) const
{
    VLJobViewItem::encodeWithCoder(coder);
    coder.encodeChildItems(*this);
    coder.encodeBool(m_isExpanded);
}

bool VLJobGroup::initWithCoder(VLTreeUnarchiver& coder)
{
    bool expanded = false;
    if (!VLJobViewItem::initWithCoder(coder) || !coder.decodeChildItems(*this) || !coder.decodeBool(expanded)) {
        return false;
    }
    m_isExpanded = expanded;
    return true;
}

std::unique_ptr<VLJobViewItem> VLJobGroup::copy() const
{
    auto group = std::make_unique<VLJobGroup>();
    group->copyBaseFrom(*this);
    Children children;
    children.reserve(m_childItems.size());
    for (const auto& child : m_childItems) {
        children.push_back(child->copy());
    }
    group->setChildItems(std::move(children));
    group->m_isExpanded = m_isExpanded;
    group->resetChildLevels();
    return group;
}

void VLJob::encodeWithCoder(VLTreeArchiver& coder) const
{
    VLJobViewItem::encodeWithCoder(coder);
    coder.encodeInt(m_selectedTask);
    coder.encodeDouble(m_storedTotalTime);
    coder.encodeNumber(m_hourlyRate);
    coder.encodeBool(m_invoiceUsesCurrentDate);
    coder.encodeString(m_clientAddress);
    coder.encodeString(m_invoiceNumber);
    // The stored date, also when the invoice uses the current one: turning that off shows it again.
    coder.encodeDate(m_invoiceDate);
    coder.encodeTasks(*this);
}

bool VLJob::initWithCoder(VLTreeUnarchiver& coder)
{
    if (!VLJobViewItem::initWithCoder(coder)) {
        return false;
    }
    qint32 selectedTask = 0;
    double totalTime = 0.0;
    std::optional<double> rate;
    bool usesCurrentDate = false;
    if (!coder.decodeInt(selectedTask) || !coder.decodeDouble(totalTime) || !coder.decodeNumber(rate) ||
        !coder.decodeBool(usesCurrentDate)) {
        return false;
    }
    // The values go in without their setters, which would post for a job nobody observes yet.
    m_selectedTask = selectedTask;
    m_storedTotalTime = totalTime;
    m_hourlyRate = rate.value_or(0.0);
    m_invoiceUsesCurrentDate = usesCurrentDate;
    if (!coder.decodeString(m_clientAddress) || !coder.decodeString(m_invoiceNumber) ||
        !coder.decodeDate(m_invoiceDate)) {
        return false;
    }
    return coder.decodeTasks(*this);
}

std::unique_ptr<VLJobViewItem> VLJob::copy() const
{
    auto job = std::make_unique<VLJob>();
    job->copyBaseFrom(*this);
    Tasks tasks;
    tasks.reserve(m_tasks.size());
    for (const auto& task : m_tasks) {
        tasks.push_back(task->copy());
    }
    job->setTasks(std::move(tasks));
    job->setSelectedTask(m_selectedTask);
    job->setHourlyRate(m_hourlyRate);
    job->setInvoiceUsesCurrentDate(m_invoiceUsesCurrentDate);
    job->setClientAddress(m_clientAddress);
    job->setInvoiceNumber(m_invoiceNumber);
    // The computed total (whole seconds per task), not the stored field; and the date as the getter gives it, which
    // is the moment of copying when the source uses the current date.
    job->setStoredTotalTime(totalTime());
    job->setInvoiceDate(invoiceDate());
    return job;
}

void VLTask::encodeWithCoder(VLTreeArchiver& coder) const
{
    coder.encodeString(m_taskDescription);
    coder.encodeString(m_note);
    coder.encodeDate(m_date);
    // The raw time, fractions of a second included.
    coder.encodeDouble(m_time);
}

bool VLTask::initWithCoder(VLTreeUnarchiver& coder)
{
    // Straight into the members: a setter would post for every task of the file.
    return coder.decodeString(m_taskDescription) && coder.decodeString(m_note) && coder.decodeDate(m_date) &&
           coder.decodeDouble(m_time);
}

std::unique_ptr<VLTask> VLTask::copy() const
{
    auto task = std::make_unique<VLTask>();
    task->VL_SET_TASK_DESCRIPTION(m_taskDescription);
    task->setNote(m_note);
    task->setDate(m_date);
    // Whole seconds: a copy loses the fraction of a second of its source.
    task->setSeconds(seconds());
    return task;
}
