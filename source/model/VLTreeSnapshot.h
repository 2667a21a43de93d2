#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class VLJob;
class VLJobViewItem;

// The archived values of one task, copied out of it; text and date are shared with the task (Qt's implicit sharing,
// safe to copy and read on any thread).
struct VLTaskValues
{
    QString description;
    QString note;
    QDateTime date;
    double time = 0.0;

    // The same values, bit for bit.
    bool operator==(const VLTaskValues& other) const;
};

// The archived values of a job's tasks, in order. Never changed once made: a job keeps the one it last made until
// its tasks change, and the copies of a tree share it.
struct VLTaskListSnapshot
{
    std::vector<VLTaskValues> tasks;
    // The characters of every description and note, for sizing the archive.
    qsizetype textLength = 0;

    static std::shared_ptr<const VLTaskListSnapshot> of(const VLJob& job);
};

// An unchangeable copy of everything the archive of a job tree holds, taken on the window's thread in the time it
// takes to walk the groups and jobs (the task lists of the jobs that did not change since the last copy are shared,
// not copied), and then encoded, compared and released on any thread: it holds no reference into the tree.
//
// `encode` gives the very bytes `VLTreeArchiver::archivedDataWithRootObject` gives for the tree as it was, failures
// and their reasons included.
class VLTreeSnapshot
{
public:
    struct Node
    {
        enum class Kind : quint8
        {
            Group,
            Job,
            // A node nested deeper than an archive may hold: it stands for its whole subtree, which is not copied.
            TooDeep,
        };
        Kind kind = Kind::Group;
        QString name;
        int level = 0;
        // Groups.
        int childCount = 0;
        bool expanded = false;
        // Jobs.
        int selectedTask = 0;
        double storedTotalTime = 0.0;
        double hourlyRate = 0.0;
        bool usesCurrentDate = true;
        QString clientAddress;
        QString invoiceNumber;
        QDateTime invoiceDate;
        std::shared_ptr<const VLTaskListSnapshot> tasks;

        // The same values, bit for bit, task lists included (a shared list compares at once).
        bool operator==(const Node& other) const;
    };

    VLTreeSnapshot() = default;
    // The tree below `root`, `root` included, as the archive of `root` writes it.
    static VLTreeSnapshot of(const VLJobViewItem& root);
    // `of(root).withoutTasks()`, without copying a task.
    static VLTreeSnapshot outlineOf(const VLJobViewItem& root);

    // Nodes in the order the archive writes them: each group is followed by its children's subtrees.
    const std::vector<Node>& nodes() const { return m_nodes; }
    bool isEmpty() const { return m_nodes.empty(); }
    // About the size of the archive, as the archiver estimates it.
    qsizetype estimatedArchiveSize() const { return m_estimatedSize; }

    // The same tree with every job's tasks left out and its selected task 0: what a reading that skims the tasks gives
    // back of the archive of this tree, and the archive a start may read in its place (VLJobDataOutline).
    VLTreeSnapshot withoutTasks() const;

    // The archive; empty when the tree cannot be written, with the reason in `error` when given.
    QByteArray encode(QString* error = nullptr) const;

    // Whether the two archives would be the same bytes, without encoding either.
    bool holdsTheSameAs(const VLTreeSnapshot& other) const { return m_nodes == other.m_nodes; }

private:
    static VLTreeSnapshot ofTree(const VLJobViewItem& root, bool withTasks);

    std::vector<Node> m_nodes;
    qsizetype m_estimatedSize = 0;
};
