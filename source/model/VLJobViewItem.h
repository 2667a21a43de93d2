#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class VLTreeArchiver;
class VLTreeUnarchiver;
class VLJob;
class VLJobGroup;
struct VLReportSettings;

// Common base of every node of the job tree: display name, depth and the group that holds it.
//
// Nodes are plain C++ objects owned by their group (`std::unique_ptr`); `parent` is a non-owning back reference.
// Identity is equality: two nodes are the same only if they are the same object.
class VLJobViewItem
{
public:
    virtual ~VLJobViewItem();
    VLJobViewItem(const VLJobViewItem&) = delete;
    VLJobViewItem& operator=(const VLJobViewItem&) = delete;

    virtual bool isGroup() const = 0;
    bool isJob() const { return !isGroup(); }
    VLJobGroup* asGroup();
    const VLJobGroup* asGroup() const;
    VLJob* asJob();
    const VLJob* asJob() const;

    const QString& displayName() const { return m_displayName; }
    // Stores the name and always posts VLJobViewItemUpdatedNotification, even when the name is unchanged (and
    // VLJobViewItemWillChangeNotification before it).
    void setDisplayName(const QString& displayName);
    QString description() const { return m_displayName; }

    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }

    VLJobGroup* parent() const { return m_parent; }
    // The position in the parent's children, kept by the parent so that finding a node's row never scans its
    // siblings; -1 without a parent.
    int indexInParent() const { return m_indexInParent; }
    // Stores the reference and sets the level to the parent's level + 1, or 0 without a parent.
    void setParent(VLJobGroup* parent);

    // Sums of the subtree; `rounded` applies the report rounding rule to each task before summing.
    virtual double totalTime(bool rounded = false) const;
    virtual double totalCost(bool rounded = false) const;

    // True when `node` is this node or one of its ancestors.
    bool isDescendantOfNode(const VLJobViewItem* node) const;
    bool isDescendantOfNodeInArray(const QList<VLJobViewItem*>& nodes) const;
    // The smallest set of the given nodes whose subtrees cover them all, in the order they were reached.
    static QList<VLJobViewItem*> minimumNodeCoverFromNodesInArray(const QList<VLJobViewItem*>& nodes);

    // Detaches this node from its group and hands it to the caller; nullptr when it has no group.
    std::unique_ptr<VLJobViewItem> removeFromParent();

    // A job answers itself; a group its first job, depth first in display order, or nullptr.
    virtual VLJob* firstJobInJobItem() = 0;

    // Archiving: writes the base part (name, level, parent) and then the class's own values.
    virtual void encodeWithCoder(VLTreeArchiver& coder) const;
    // Reads back what `encodeWithCoder` wrote into a node made empty; false when the data is not valid (the coder
    // then holds the reason).
    virtual bool initWithCoder(VLTreeUnarchiver& coder);
    // A deep copy without a parent (the duplicate command).
    virtual std::unique_ptr<VLJobViewItem> copy() const = 0;

    // Exports. The base answers an empty dictionary and null strings.
    virtual QVariantMap dictionaryRepresentation() const;
    QString textSummaryWithIndent(int indent) const;
    QString csvRepresentation() const;
    QString XMLDescriptionWithIndent(int indent) const;

    // The exports with the settings read once by the caller, for whole subtrees.
    virtual QString textSummary(int indent, const VLReportSettings& settings) const;
    virtual QString csv(const VLReportSettings& settings) const;
    virtual QString xml(int indent, const VLReportSettings& settings) const;

protected:
    // "New Group" at the given level, no parent. The name is set through the setter, which posts.
    explicit VLJobViewItem(int level);
    // Empty, for decoding: no defaults, nothing posted.
    struct EmptyTag
    {
    };
    explicit VLJobViewItem(EmptyTag);
    // Copies the level and the display name of `source`: the base part of `copy()`.
    void copyBaseFrom(const VLJobViewItem& source);

private:
    friend class VLJobGroup;

    QString m_displayName;
    int m_level = 0;
    VLJobGroup* m_parent = nullptr;
    int m_indexInParent = -1;
};
