#pragma once

#include "VLNodePlace.h"

#include <QList>

#include <memory>
#include <vector>

class VLJobs;
class VLJobViewItem;

// Subtrees taken out of the job tree and kept, each with the place it had, so that they go back as the very same
// objects, where they were, with their groups opened as stored.
class VLHeldNodes
{
public:
    VLHeldNodes() = default;
    VLHeldNodes(const VLHeldNodes&) = delete;
    VLHeldNodes& operator=(const VLHeldNodes&) = delete;
    ~VLHeldNodes();

    // Takes the minimum cover of `nodes` out of the tree through `jobs` (which clears every reference into them).
    void take(VLJobs& jobs, const QList<VLJobViewItem*>& nodes);
    // Puts every held subtree back at its place and answers them, in tree order. A subtree whose group is no longer in
    // the tree goes to the end of the top level rather than being lost.
    QList<VLJobViewItem*> putBack(VLJobs& jobs);

    bool isEmpty() const { return m_entries.empty(); }
    qint64 byteCost() const;
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        VLNodePlace place;
        std::unique_ptr<VLJobViewItem> node;
    };
    // In the order of their places.
    std::vector<Entry> m_entries;
};
