#include "VLJobs.h"

#include "VLJob.h"
#include "VLNotificationCenter.h"

namespace {
const QString kRootName = QStringLiteral("All Jobs");
}

VLJobs::VLJobs(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<VLJobGroup>(-1))
{
    m_root->setDisplayName(kRootName);
    m_root->setLevel(-1);
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLJobViewItemUpdatedNotification, this,
            &VLJobs::nodeUpdated);
}

VLJobs::~VLJobs() = default;

void VLJobs::setRoot(std::unique_ptr<VLJobGroup> root)
{
    if (!root) {
        return;
    }
    beginResetModel();
    setCurrentJob(nullptr);
    setCurrentJobGroup(nullptr);
    setActiveJobJob(nullptr);
    m_root = std::move(root);
    m_root->setDisplayName(kRootName);
    endResetModel();
}

void VLJobs::setCurrentJob(VLJob* job)
{
    m_currentJob = job;
    m_isJobSelected = job != nullptr;
    Q_EMIT currentJobChanged(job);
}

void VLJobs::setCurrentJobGroup(VLJobGroup* group)
{
    m_currentJobGroup = group;
    m_isJobGroupSelected = group != nullptr;
    Q_EMIT currentJobGroupChanged(group);
}

void VLJobs::setActiveJobJob(VLJob* job)
{
    m_activeJob = job;
    Q_EMIT activeJobChanged(job);
}

int VLJobs::taskCount() const
{
    return m_currentJob ? m_currentJob->taskCount() : 0;
}

VLTask* VLJobs::taskAtIndex(int index) const
{
    return m_currentJob ? m_currentJob->taskAtIndex(index) : nullptr;
}

int VLJobs::jobCount() const
{
    return m_root->numberOfChildren();
}

VLJobViewItem* VLJobs::jobAtIndex(int index) const
{
    return m_root->childAtIndex(index);
}

void VLJobs::updateJobOutlinveViewExpantion(VLOutlineExpansion& outlineView)
{
    for (const auto& child : m_root->childItems()) {
        if (VLJobGroup* group = child->asGroup()) {
            group->updateExpansionInOutlineView(outlineView);
        }
    }
}

bool VLJobs::isInTree(const VLJobViewItem* item) const
{
    const VLJobViewItem* top = item;
    while (top && top->parent()) {
        top = top->parent();
    }
    return top == m_root.get() && item != m_root.get();
}

void VLJobs::nodeUpdated(VLJobViewItem* item)
{
    if (!item || !m_root || !isInTree(item)) {
        return;
    }
    const QModelIndex index = indexForItem(item);
    if (index.isValid()) {
        Q_EMIT dataChanged(index, index);
    }
}

QModelIndex VLJobs::indexForItem(const VLJobViewItem* item) const
{
    if (!item || item == m_root.get() || !item->parent()) {
        return {};
    }
    const int row = item->parent()->indexOfChild(item);
    if (row < 0) {
        return {};
    }
    return createIndex(row, 0, const_cast<VLJobViewItem*>(item));
}

VLJobViewItem* VLJobs::itemForIndex(const QModelIndex& index)
{
    return index.isValid() ? static_cast<VLJobViewItem*>(index.internalPointer()) : nullptr;
}

QModelIndex VLJobs::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) {
        return {};
    }
    VLJobViewItem* parentItem = parent.isValid() ? itemForIndex(parent) : m_root.get();
    const VLJobGroup* group = parentItem ? parentItem->asGroup() : nullptr;
    if (!group || row >= group->numberOfChildren()) {
        return {};
    }
    return createIndex(row, 0, group->childAtIndex(row));
}

QModelIndex VLJobs::parent(const QModelIndex& child) const
{
    const VLJobViewItem* item = itemForIndex(child);
    if (!item || !item->parent() || item->parent() == m_root.get()) {
        return {};
    }
    return indexForItem(item->parent());
}

int VLJobs::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) {
        return 0;
    }
    const VLJobViewItem* item = parent.isValid() ? itemForIndex(parent) : m_root.get();
    const VLJobGroup* group = item ? item->asGroup() : nullptr;
    return group ? group->numberOfChildren() : 0;
}

int VLJobs::columnCount(const QModelIndex&) const
{
    return 1;
}

bool VLJobs::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant VLJobs::data(const QModelIndex& index, int role) const
{
    VLJobViewItem* item = itemForIndex(index);
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item->displayName();
    case NodeRole:
        return QVariant::fromValue(static_cast<void*>(item));
    default:
        return {};
    }
}

bool VLJobs::setData(const QModelIndex& index, const QVariant& value, int role)
{
    VLJobViewItem* item = itemForIndex(index);
    if (!item || role != Qt::EditRole) {
        return false;
    }
    // The node's setter posts its update, which becomes dataChanged above.
    item->setDisplayName(value.toString());
    return true;
}

Qt::ItemFlags VLJobs::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (const VLJobViewItem* item = itemForIndex(index); item && item->isJob()) {
        f |= Qt::ItemNeverHasChildren;
    }
    return f;
}
