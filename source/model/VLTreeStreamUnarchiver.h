#pragma once

#include "VLTaskRecord.h"
#include "VLTreeUnarchiver.h"

#include <vector>

// Reads a job archive for a reader that writes as it reads and never holds the whole tree: every check of
// `unarchiveObjectWithData` is made, the groups and jobs are built as always, but each job's tasks go to the client as
// soon as the job has been read, and the job keeps none.
//
// Nodes are known by their ordinal: the place of their definition among the file's groups and jobs, the root 0. The
// same bytes give the same ordinals on every read, so a first read can learn the tree's shape and a second one write
// it out. As the data is untrusted until the whole file has been read, whatever the client is told before the end may
// belong to a file that is then refused.
class VLTreeStreamUnarchiver : public VLTreeUnarchiver
{
public:
    enum class Tasks
    {
        // Each job's tasks are made and handed over (`jobRead`).
        Made,
        // No task is made: each is checked as always, its texts are not decoded, and a job's tasks are handed over
        // as they stand in the data (`jobSkimmed`).
        Skimmed,
        // As Skimmed, for a second read of data that a Skimmed read accepted: the texts of the tasks are handed over
        // without being checked again, for a client that writes them out through a checked decoding.
        SkimmedAgain,
    };

    class Client
    {
    public:
        virtual ~Client();
        // The body of a node begins: what it holds is read next.
        virtual bool nodeBegins(quint64 ordinal);
        // A job has been read: its tasks, handed over (the job itself holds none); then `nodeEnded` for it.
        virtual bool jobRead(quint64 ordinal, VLJob& job, VLJob::Tasks tasks);
        // The same when tasks are skimmed: its tasks as the data holds them, in order.
        virtual bool jobSkimmed(quint64 ordinal, VLJob& job, const std::vector<VLTaskRecord>& tasks);
        virtual bool nodeEnded(quint64 ordinal);
        // Each answers false to end the reading, which then fails.

        // The reading has passed another stretch of the data (about kProgressBytes) and is `bytesRead` in.
        virtual void progress(qsizetype bytesRead);
    };
    static constexpr qsizetype kProgressBytes = 1024 * 1024;

    struct Outline
    {
        // The root with every node in it, the jobs without their tasks; or why the file is refused.
        VLUnarchiveResult tree;
        // By ordinal: the node in `tree`, or nullptr for one it does not hold (the parent chain of an older writer).
        std::vector<VLJobViewItem*> nodes;
        // By ordinal: the ordinal of the node inside whose body it was defined, or -1 for the root.
        std::vector<qint64> nestingParents;
    };

    // Reads all of `data`, which must stay unchanged during the call.
    static Outline read(QByteArrayView data, Client& client, Tasks tasks);

private:
    VLTreeStreamUnarchiver(QByteArrayView data, Client& client, Tasks tasks);
    bool decodeObjectBody(int classId) override;
    bool skimTask();
    void reportProgress();

    Client& m_client;
    Tasks m_tasks;
    std::vector<VLJobViewItem*> m_nodePointers;
    std::vector<qint64> m_nestingParents;
    std::vector<quint64> m_openNodes;        // ordinals of the nodes whose bodies are being read, innermost last
    std::vector<VLTaskRecord> m_taskRecords; // of the job being read, when tasks are skimmed
    qsizetype m_progressAt = kProgressBytes;
};
