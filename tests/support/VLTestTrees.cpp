#include "VLTestTrees.h"

VLJobGroup* VLTestTrees::addGroup(VLJobGroup& parent, const QString& name, bool expanded)
{
    auto group = std::make_unique<VLJobGroup>();
    group->setDisplayName(name);
    group->setIsExpanded(expanded);
    VLJobGroup* raw = group.get();
    parent.insertChild(std::move(group), parent.numberOfChildren());
    return raw;
}

VLJob* VLTestTrees::addJob(VLJobGroup& parent, const QString& name, std::optional<double> rate,
                           std::optional<QString> clientAddress)
{
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(name);
    if (rate) {
        job->setHourlyRate(rate);
    }
    if (clientAddress) {
        job->setClientAddress(*clientAddress);
    }
    VLJob* raw = job.get();
    parent.insertChild(std::move(job), parent.numberOfChildren());
    return raw;
}

VLTask* VLTestTrees::addTask(VLJob& job, double seconds, const QString& description, std::optional<QString> note,
                             std::optional<QDateTime> date)
{
    auto task = std::make_unique<VLTask>(seconds, description);
    if (note) {
        task->setNote(*note);
    }
    if (date) {
        task->setDate(*date);
    }
    VLTask* raw = task.get();
    job.insertTask(std::move(task), job.taskCount());
    return raw;
}
