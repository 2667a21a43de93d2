#pragma once

#include "VLJobViewItem.h"

#include <vector>

// The expansion side of the job list, as a group needs it to re-apply its stored expanded state.
class VLOutlineExpansion
{
public:
    virtual ~VLOutlineExpansion() = default;
    virtual void expandItem(VLJobViewItem* item) = 0;
    virtual void collapseItem(VLJobViewItem* item) = 0;
};

// Inner node of the job tree (a folder): owns its ordered children, groups and jobs mixed.
class VLJobGroup : public VLJobViewItem
{
public:
    using Children = std::vector<std::unique_ptr<VLJobViewItem>>;

    explicit VLJobGroup(int level = 0);
    ~VLJobGroup() override;
    // A group with no name and no defaults, for decoding.
    static std::unique_ptr<VLJobGroup> makeEmpty();

    bool isGroup() const override { return true; }

    const Children& childItems() const { return m_childItems; }
    int numberOfChildren() const { return int(m_childItems.size()); }
    // The position of that very object, or -1. Constant time: each child knows its position.
    int indexOfChild(const VLJobViewItem* child) const;
    int indexOfChildIdenticalTo(const VLJobViewItem* child) const { return indexOfChild(child); }
    // nullptr outside the range.
    VLJobViewItem* childAtIndex(int index) const;

    // Inserts at `index` (clamped to the range), makes this group the parent, then resets the levels below.
    void insertChild(std::unique_ptr<VLJobViewItem> child, int index);
    void insertChildren(Children children, int index);
    // Inserts one child at `index` (clamped) and recomputes the levels of its own subtree only: the other children
    // keep theirs. The job tree controller moves nodes one at a time with it, so that a move costs the moved
    // subtrees and not the whole target group.
    void adoptChild(std::unique_ptr<VLJobViewItem> child, int index);
    // Detaches `child` (no parent, level 0) and hands it over; nullptr, and no change, when it is not a child.
    std::unique_ptr<VLJobViewItem> removeChild(VLJobViewItem* child);
    // Gives every child this group's level + 1 and this group as parent, through the whole subtree.
    void resetChildLevels();
    // Stores the children as they are, without touching their parent or level (decoding: nothing is recomputed).
    void setChildItems(Children children);

    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool expanded) { m_isExpanded = expanded; }
    // Expands or collapses this group as stored, then every child group, depth first.
    void updateExpansionInOutlineView(VLOutlineExpansion& outlineView);

    double totalTime(bool rounded = false) const override;
    double totalCost(bool rounded = false) const override;
    VLJob* firstJobInJobItem() override;

    void encodeWithCoder(VLTreeArchiver& coder) const override;
    bool initWithCoder(VLTreeUnarchiver& coder) override;
    std::unique_ptr<VLJobViewItem> copy() const override;

    QVariantMap dictionaryRepresentation() const override;
    QString textSummary(int indent, const VLReportSettings& settings) const override;
    QString csv(const VLReportSettings& settings) const override;
    QString xml(int indent, const VLReportSettings& settings) const override;

private:
    explicit VLJobGroup(EmptyTag tag);
    // Gives the children from `first` on their positions again.
    void renumberFrom(size_t first);

    Children m_childItems;
    bool m_isExpanded = false;
};
