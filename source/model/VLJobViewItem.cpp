#include "VLJobViewItem.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLNotificationCenter.h"

#include <QSet>

#include <limits>

VLJobViewItem::VLJobViewItem(int level)
    : m_level(level)
{
    // The name is set, and posted, by the constructor of the concrete class: an observer handed a half-built node
    // could not ask it what it is.
}

VLJobViewItem::VLJobViewItem(EmptyTag) {}

VLJobViewItem::~VLJobViewItem() = default;

VLJobGroup* VLJobViewItem::asGroup()
{
    return isGroup() ? static_cast<VLJobGroup*>(this) : nullptr;
}

const VLJobGroup* VLJobViewItem::asGroup() const
{
    return isGroup() ? static_cast<const VLJobGroup*>(this) : nullptr;
}

VLJob* VLJobViewItem::asJob()
{
    return isGroup() ? nullptr : static_cast<VLJob*>(this);
}

const VLJob* VLJobViewItem::asJob() const
{
    return isGroup() ? nullptr : static_cast<const VLJob*>(this);
}

void VLJobViewItem::setDisplayName(const QString& displayName)
{
    Q_EMIT VLNotificationCenter::defaultCenter()->VLJobViewItemWillChangeNotification(this);
    m_displayName = displayName;
    Q_EMIT VLNotificationCenter::defaultCenter()->VLJobViewItemUpdatedNotification(this);
}

void VLJobViewItem::setParent(VLJobGroup* parent)
{
    m_parent = parent;
    // Levels come from files as stored; one at the top of the range must not overflow into a negative depth.
    m_level = parent ? (parent->level() < std::numeric_limits<int>::max() ? parent->level() + 1 : parent->level()) : 0;
}

double VLJobViewItem::totalTime(bool) const
{
    return 0.0;
}

double VLJobViewItem::totalCost(bool) const
{
    return 0.0;
}

bool VLJobViewItem::isDescendantOfNode(const VLJobViewItem* node) const
{
    for (const VLJobViewItem* n = this; n; n = n->parent()) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

bool VLJobViewItem::isDescendantOfNodeInArray(const QList<VLJobViewItem*>& nodes) const
{
    for (const VLJobViewItem* node : nodes) {
        if (isDescendantOfNode(node)) {
            return true;
        }
    }
    return false;
}

QList<VLJobViewItem*> VLJobViewItem::minimumNodeCoverFromNodesInArray(const QList<VLJobViewItem*>& nodes)
{
    // The working list keeps the given order and only ever loses nodes, so it is walked in order with a set telling
    // which nodes are still in it; the result is mirrored in a set so that the ancestor test costs the depth only.
    QList<VLJobViewItem*> result;
    QSet<const VLJobViewItem*> work(nodes.cbegin(), nodes.cend());
    QSet<const VLJobViewItem*> inResult;
    for (VLJobViewItem* first : nodes) {
        if (!work.remove(first)) {
            continue;
        }
        VLJobViewItem* n = first;
        while (n->parent() && work.contains(n->parent())) {
            work.remove(n);
            n = n->parent();
        }
        bool covered = false;
        for (const VLJobViewItem* a = n; a && !covered; a = a->parent()) {
            covered = inResult.contains(a);
        }
        if (!covered) {
            result.append(n);
            inResult.insert(n);
        }
        work.remove(n);
    }
    return result;
}

std::unique_ptr<VLJobViewItem> VLJobViewItem::removeFromParent()
{
    return m_parent ? m_parent->removeChild(this) : nullptr;
}

void VLJobViewItem::copyBaseFrom(const VLJobViewItem& source)
{
    m_level = source.m_level;
    setDisplayName(source.m_displayName);
}

QVariantMap VLJobViewItem::dictionaryRepresentation() const
{
    return {};
}

QString VLJobViewItem::textSummary(int, const VLReportSettings&) const
{
    return QString();
}

QString VLJobViewItem::csv(const VLReportSettings&) const
{
    return QString();
}

QString VLJobViewItem::xml(int, const VLReportSettings&) const
{
    return QString();
}
