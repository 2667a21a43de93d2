/*
 * Assembles job trees for tests out of real groups, jobs and tasks. The three add functions work
 * alike: build the object, set its fields while it is still detached, remember its address, then
 * move the ownership into the parent at the index one past its last child. The pointer they answer
 * is a borrowed one, valid only while the tree keeps the node.
 */
#include "VLTestTrees.h"

VLJobGroup* VLTestTrees::addGroup(VLJobGroup& parent, const QString& name, bool expanded)
{
    auto group = std::make_unique<VLJobGroup>();
    group->setDisplayName(name);
    group->setIsExpanded(expanded);
    // Taken before the move, which leaves `group` empty.
    VLJobGroup* raw = group.get();
    parent.insertChild(std::move(group), parent.numberOfChildren());
    return raw;
}

VLJob* VLTestTrees::addJob(VLJobGroup& parent, const QString& name, std::optional<double> rate,
                           std::optional<QString> clientAddress)
{
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(name);
    // An absent rate skips the setter altogether, which is not the same as passing 0.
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

// The caller owns the whole tree through the root. The times are distinct enough to tell sums
// apart: Acme 120 s, Globex 60 s, Clients 180 s, and a job without tasks for the zero case.
std::unique_ptr<VLJobGroup> VLTestTrees::timingTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, QStringLiteral("Clients"), true);
    VLJob* acme = addJob(*clients, QStringLiteral("Acme"));
    addTask(*acme, 90, QStringLiteral("Planning"));
    addTask(*acme, 30, QStringLiteral("Calls"));
    VLJob* globex = addJob(*clients, QStringLiteral("Globex"));
    addTask(*globex, 60, QStringLiteral("Design"));
    addJob(*clients, QStringLiteral("Empty"));
    return root;
}
