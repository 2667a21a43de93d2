#include "VLJobViewItem.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLNotificationCenter.h"

#include <limits>

VLJobViewItem::VLJobViewItem(int level)
    : m_level(level)
{
    setDisplayName(QStringLiteral("New Group"));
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
    QList<VLJobViewItem*> result;
    QList<VLJobViewItem*> work = nodes;
    while (!work.isEmpty()) {
        VLJobViewItem* n = work.takeFirst();
        while (n->parent() && work.contains(n->parent())) {
            work.removeOne(n);
            n = n->parent();
        }
        if (!n->isDescendantOfNodeInArray(result)) {
            result.append(n);
        }
        work.removeOne(n);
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
