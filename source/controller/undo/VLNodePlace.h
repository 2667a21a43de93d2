#pragma once

#include <QList>

class VLJobGroup;
class VLJobViewItem;
class VLJobs;

// Where a node stands in the tree: its group, the sibling right before it (nullptr when it comes first) and its path
// of indexes from the root, which orders places as the rows show them.
//
// A set of nodes taken out of their places (removed or moved elsewhere) goes back exactly when each is put right
// after its sibling, in the order of the paths: every sibling that came before it is in place by then, whether it
// stayed or was put back itself.
struct VLNodePlace
{
    VLJobGroup* parent = nullptr;
    VLJobViewItem* previousSibling = nullptr;
    QList<int> path;

    static VLNodePlace of(const VLJobViewItem& node);
    // The index in `parent` that puts a node right after `previousSibling` as the tree is now.
    int indexNow() const;
    // The group still stands in `jobs`'s tree (the root counts).
    bool isValidIn(const VLJobs& jobs) const;
};
