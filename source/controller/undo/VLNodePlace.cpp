#include "VLNodePlace.h"

#include "VLJobGroup.h"
#include "VLJobs.h"

VLNodePlace VLNodePlace::of(const VLJobViewItem& node)
{
    VLNodePlace place;
    place.parent = node.parent();
    const int index = node.indexInParent();
    place.previousSibling = place.parent && index > 0 ? place.parent->childAtIndex(index - 1) : nullptr;
    for (const VLJobViewItem* n = &node; n && n->parent(); n = n->parent()) {
        place.path.prepend(n->indexInParent());
    }
    return place;
}

int VLNodePlace::indexNow() const
{
    if (previousSibling && previousSibling->parent() == parent) {
        return previousSibling->indexInParent() + 1;
    }
    return 0;
}

bool VLNodePlace::isValidIn(const VLJobs& jobs) const
{
    return parent && (parent == jobs.root() || jobs.isInTree(parent));
}
