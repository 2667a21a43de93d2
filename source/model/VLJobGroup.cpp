/*
 * Keeps an ordered list of owned children in step with the links each child holds back: its parent
 * and its own position. Insertion and removal renumber from the changed place on, which lets
 * indexOfChild look a position up instead of searching. Levels are reset over a whole subtree with
 * an explicit stack, while totals, expansion and the search for the first job recurse through the
 * children.
 */
#include "VLJobGroup.h"

#include "VLJob.h"

#include <algorithm>

VLJobGroup::VLJobGroup(int level)
    : VLJobViewItem(level)
{
    setDisplayName(QStringLiteral("New Group"));
}

VLJobGroup::VLJobGroup(EmptyTag tag)
    : VLJobViewItem(tag)
{}

VLJobGroup::~VLJobGroup() = default;

std::unique_ptr<VLJobGroup> VLJobGroup::makeEmpty()
{
    // The tagged constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<VLJobGroup>(new VLJobGroup(EmptyTag{}));
}

int VLJobGroup::indexOfChild(const VLJobViewItem* child) const
{
    if (!child || child->m_parent != this) {
        return -1;
    }
    const int index = child->m_indexInParent;
    // The stored position counts only if that slot really holds this child; a stale number gives
    // -1 instead of a neighbour's place.
    if (index < 0 || size_t(index) >= m_childItems.size() || m_childItems[size_t(index)].get() != child) {
        return -1;
    }
    return index;
}

void VLJobGroup::renumberFrom(size_t first)
{
    for (size_t i = first; i < m_childItems.size(); ++i) {
        m_childItems[i]->m_indexInParent = int(i);
    }
}

VLJobViewItem* VLJobGroup::childAtIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_childItems.size()) {
        return nullptr;
    }
    return m_childItems[size_t(index)].get();
}

void VLJobGroup::insertChild(std::unique_ptr<VLJobViewItem> child, int index)
{
    if (!child) {
        return;
    }
    Children one;
    one.push_back(std::move(child));
    insertChildren(std::move(one), index);
}

void VLJobGroup::insertChildren(Children children, int index)
{
    // With three children, index 10 becomes 3 (append) and -1 becomes 0 (front). Unlike
    // insertChild, this method expects no null among the children.
    const auto at = size_t(std::clamp(index, 0, numberOfChildren()));
    for (auto& child : children) {
        child->setParent(this);
    }
    m_childItems.insert(m_childItems.begin() + qsizetype(at), std::make_move_iterator(children.begin()),
                        std::make_move_iterator(children.end()));
    renumberFrom(at);
    resetChildLevels();
}

void VLJobGroup::adoptChild(std::unique_ptr<VLJobViewItem> child, int index)
{
    if (!child) {
        return;
    }
    const auto at = size_t(std::clamp(index, 0, numberOfChildren()));
    // Taken before the move, which leaves `child` null.
    VLJobViewItem* node = child.get();
    m_childItems.insert(m_childItems.begin() + qsizetype(at), std::move(child));
    renumberFrom(at);
    node->setParent(this);
    if (VLJobGroup* group = node->asGroup()) {
        group->resetChildLevels();
    }
}

std::unique_ptr<VLJobViewItem> VLJobGroup::removeChild(VLJobViewItem* child)
{
    const int index = indexOfChild(child);
    if (index < 0) {
        return nullptr;
    }
    // Moving the child out leaves a null slot, which must be erased before renumberFrom
    // dereferences what follows. Removing B from A, B, C takes C from position 2 to 1.
    std::unique_ptr<VLJobViewItem> removed = std::move(m_childItems[size_t(index)]);
    m_childItems.erase(m_childItems.begin() + index);
    renumberFrom(size_t(index));
    removed->setParent(nullptr);
    removed->m_indexInParent = -1;
    return removed;
}

void VLJobGroup::resetChildLevels()
{
    // Iterative, so that a deep tree cannot exhaust the stack.
    std::vector<VLJobGroup*> pending{this};
    while (!pending.empty()) {
        VLJobGroup* group = pending.back();
        pending.pop_back();
        for (auto& child : group->m_childItems) {
            // A group is pushed only after its own parent link is set, so each level is final
            // before the levels below are derived from it.
            child->setParent(group);
            if (VLJobGroup* sub = child->asGroup()) {
                pending.push_back(sub);
            }
        }
    }
}

void VLJobGroup::setChildItems(Children children)
{
    m_childItems = std::move(children);
    // Positions are set but parents are not, so indexOfChild answers -1 for a child until its
    // parent is this group.
    renumberFrom(0);
}

void VLJobGroup::updateExpansionInOutlineView(VLOutlineExpansion& outlineView)
{
    if (m_isExpanded) {
        outlineView.expandItem(this);
    } else {
        outlineView.collapseItem(this);
    }
    // The walk continues below a collapsed group as well, so nested groups also get their stored
    // state.
    for (auto& child : m_childItems) {
        if (VLJobGroup* group = child->asGroup()) {
            group->updateExpansionInOutlineView(outlineView);
        }
    }
}

// Passes `rounded` down and rounds nothing itself: a rounded total is the sum of the children's
// answers, not a rounding of their sum. An empty group gives 0.
double VLJobGroup::totalTime(bool rounded) const
{
    double sum = 0.0;
    for (const auto& child : m_childItems) {
        sum += child->totalTime(rounded);
    }
    return sum;
}

double VLJobGroup::totalCost(bool rounded) const
{
    double sum = 0.0;
    for (const auto& child : m_childItems) {
        sum += child->totalCost(rounded);
    }
    return sum;
}

VLJob* VLJobGroup::firstJobInJobItem()
{
    // Depth first in list order, passing over groups without jobs: an empty group, then a group
    // holding job A, then job B gives A.
    for (auto& child : m_childItems) {
        if (VLJob* job = child->firstJobInJobItem()) {
            return job;
        }
    }
    return nullptr;
}
