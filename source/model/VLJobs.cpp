/*
 * Keeps one tree of jobs and groups and shows it as a Qt item model: an index carries its node's
 * pointer, and row numbers come from the position each node keeps within its parent. insertNodes,
 * removeNodes and moveNodes announce a change to Qt before and after they touch the tree, while
 * setRoot resets the model. A renamed node reaches the views through the notification centre,
 * whose signal becomes dataChanged here. The current job, current group and active job are
 * borrowed pointers, so they are cleared while their nodes still exist. Drags, drops and row
 * images are handed to helper classes.
 */
#include "VLJobs.h"

#include "VLJob.h"
#include "VLJobOutline.h"
#include "VLJobRowImage.h"
#include "VLNotificationCenter.h"

#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace {
const QString kRootName = QStringLiteral("All Jobs");
const QString kUriList = QStringLiteral("text/uri-list");

// Where a node sits in the tree, for sorting nodes into row order.
QList<int> pathOf(const VLJobViewItem* node)
{
    QList<int> path;
    // The walk ends at the root, which has no parent and adds nothing. The second child of the
    // first top-level group gives {0, 1}; lists compare element by element, so the group itself,
    // {0}, sorts before it, as its row does.
    for (const VLJobViewItem* n = node; n && n->parent(); n = n->parent()) {
        path.prepend(n->indexInParent());
    }
    return path;
}
} // namespace

// Looks up each node's ancestors in a set of the given nodes, so the cost grows with the depth and
// not with the square of the list's length. The list must hold no null, because each entry is
// dereferenced.
QList<VLJobViewItem*> VLJobs::topmostNodes(const QList<VLJobViewItem*>& nodes)
{
    const QSet<const VLJobViewItem*> all(nodes.cbegin(), nodes.cend());
    QSet<const VLJobViewItem*> seen;
    QList<VLJobViewItem*> result;
    for (VLJobViewItem* node : nodes) {
        bool covered = false;
        // Starts at the parent, since the node itself is in the set and would otherwise count as
        // its own cover.
        for (const VLJobViewItem* a = node->parent(); a && !covered; a = a->parent()) {
            covered = all.contains(a);
        }
        // A node listed twice is taken at its first place.
        if (!covered && !seen.contains(node)) {
            seen.insert(node);
            result.append(node);
        }
    }
    return result;
}

VLJobs::VLJobs(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<VLJobGroup>(-1))
{
    m_root->setDisplayName(kRootName);
    // setParent gives a child its parent's level + 1, so a root at -1 puts the top-level rows at
    // level 0.
    m_root->setLevel(-1);
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLJobViewItemUpdatedNotification, this,
            &VLJobs::nodeUpdated);
}

VLJobs::~VLJobs()
{
    if (m_leaveTreeAtDestruction) {
        // Still reachable for anything torn down after us; never freed.
        static_cast<void>(m_root.release());
    }
}

// A null root is ignored and the present tree stays. The order matters: listeners and the setters
// below still walk the old nodes, which are freed by the assignment between the begin and end of
// the reset.
void VLJobs::setRoot(std::unique_ptr<VLJobGroup> root)
{
    if (!root) {
        return;
    }
    // Everything that refers into the old tree lets go before the tree is replaced.
    QList<VLJobViewItem*> old;
    for (const auto& child : m_root->childItems()) {
        old.append(child.get());
    }
    if (!old.isEmpty()) {
        Q_EMIT nodesAboutToBeRemoved(old);
    }
    setCurrentJob(nullptr);
    setCurrentJobGroup(nullptr);
    // Emits dataChanged for the old active job and the groups above it, so it has to run before
    // the reset starts and while the old tree is still attached.
    setActiveJobJob(nullptr);
    m_drops.forgetDraggedNodes();
    beginResetModel();
    m_root = std::move(root);
    m_root->setDisplayName(kRootName);
    m_drops.redirectAllImports();
    endResetModel();
}

void VLJobs::setCurrentJob(VLJob* job)
{
    // Emits even when the job is the same as before. The selected flag follows the job here but
    // can also be set apart from it through setIsJobSelected.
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
    if (job == m_activeJob) {
        return;
    }
    VLJob* old = m_activeJob;
    // Stored before the signals go out, because a view that repaints on them reads this member
    // through imageForItem.
    m_activeJob = job;
    Q_EMIT activeJobChanged(job);
    // The running dot moves: from the old job and the collapsed groups above it to the new one's.
    nodeAndAncestorsChanged(old);
    nodeAndAncestorsChanged(job);
}

void VLJobs::nodeAndAncestorsChanged(const VLJobViewItem* item)
{
    if (!item || !isInTree(item)) {
        return;
    }
    // Stops below the root, which is not a row and has no index of its own.
    for (const VLJobViewItem* n = item; n && n != m_root.get(); n = n->parent()) {
        const QModelIndex index = indexForItem(n);
        Q_EMIT dataChanged(index, index);
    }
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
    // Climbs to the topmost ancestor and compares it with the root. A detached node or one of
    // another tree ends at a different top, and null never equals the root, so these answer false.
    const VLJobViewItem* top = item;
    while (top && top->parent()) {
        top = top->parent();
    }
    return top == m_root.get() && item != m_root.get();
}

void VLJobs::nodeUpdated(VLJobViewItem* item)
{
    // The notification centre is shared, so names set on nodes outside this tree, such as fresh
    // copies, arrive here too and are dropped, as is the root's own name.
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
    // The root maps to the invalid index, which is how Qt names the top level; insertNodes,
    // removeNodes and moveNodes rely on this when they pass a parent that may be the root.
    if (!item || item == m_root.get() || !item->parent()) {
        return {};
    }
    const int row = item->indexInParent();
    if (row < 0) {
        return {};
    }
    return createIndex(row, 0, const_cast<VLJobViewItem*>(item));
}

VLJobViewItem* VLJobs::itemForIndex(const QModelIndex& index)
{
    // The pointer is stored as a VLJobViewItem* and must be read back as that same type. It is not
    // checked, so an index kept past the removal of its node must not be passed in.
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
    // A top-level node answers the invalid index, because its parent, the root, is never shown.
    if (!item || !item->parent() || item->parent() == m_root.get()) {
        return {};
    }
    return indexForItem(item->parent());
}

int VLJobs::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention children hang on column 0 alone.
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
    // Every group can be opened, an empty one too: the list shows its disclosure triangle.
    if (parent.column() > 0) {
        return false;
    }
    const VLJobViewItem* item = parent.isValid() ? itemForIndex(parent) : m_root.get();
    return item && item->isGroup();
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
    case Qt::DecorationRole: {
        // Reads the selection from the list on each call, so the cost of one row's image grows
        // with the number of selected nodes.
        const bool selected = m_outline && m_outline->allSelectedItems().contains(item);
        return imageForItem(item, selected, false);
    }
    case NodeRole:
        // Wrapped as void*, so a reader has to take it out as void* and cast it to VLJobViewItem*.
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
    // The invalid index stands for the top level, which accepts drops.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    // Not editable through Qt's own item editor: the list has its own title editor.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (const VLJobViewItem* item = itemForIndex(index); item && item->isJob()) {
        f |= Qt::ItemNeverHasChildren;
    } else {
        f |= Qt::ItemIsDropEnabled;
    }
    return f;
}

// ---- The job list's data source ----

void VLJobs::updateJobOutlinveViewExpantion()
{
    if (m_outline) {
        updateJobOutlinveViewExpantion(*m_outline);
    }
}

void VLJobs::setOutlineView(VLJobOutline* outlineView)
{
    m_outline = outlineView;
}

VLJobViewItem* VLJobs::insertNodes(VLJobGroup* parent, VLJobGroup::Children nodes, int index)
{
    // Nulls go first, since the row range announced below must match the number of nodes really
    // inserted. If the call is then refused, the nodes are destroyed with this by-value argument.
    std::erase_if(nodes, [](const std::unique_ptr<VLJobViewItem>& node) { return !node; });
    if (!parent || nodes.empty() || (parent != m_root.get() && !isInTree(parent))) {
        return nullptr;
    }
    const int at = std::clamp(index, 0, parent->numberOfChildren());
    // Taken before the move below empties the list.
    VLJobViewItem* first = nodes.front().get();
    // Qt wants the last row inclusive: three nodes at row 2 are announced as rows 2 to 4.
    beginInsertRows(indexForItem(parent), at, at + int(nodes.size()) - 1);
    parent->insertChildren(std::move(nodes), at);
    endInsertRows();
    return first;
}

VLJobViewItem* VLJobs::insertNode(VLJobGroup* parent, std::unique_ptr<VLJobViewItem> node, int index)
{
    VLJobGroup::Children one;
    one.push_back(std::move(node));
    return insertNodes(parent, std::move(one), index);
}

std::vector<std::unique_ptr<VLJobViewItem>> VLJobs::removeNodes(const QList<VLJobViewItem*>& nodes)
{
    // Filtered before topmostNodes, which dereferences each entry.
    QList<VLJobViewItem*> inTree;
    for (VLJobViewItem* node : nodes) {
        if (node && node != m_root.get() && isInTree(node)) {
            inTree.append(node);
        }
    }
    const QList<VLJobViewItem*> cover = topmostNodes(inTree);
    std::vector<std::unique_ptr<VLJobViewItem>> removed;
    if (cover.isEmpty()) {
        return removed;
    }
    // Sent while the nodes are still in place, so that receivers can walk them. The references
    // held here are cleared next, also before any row goes, because clearing the active job
    // repaints its row and the groups above it.
    Q_EMIT nodesAboutToBeRemoved(cover);
    if (m_currentJob && m_currentJob->isDescendantOfNodeInArray(cover)) {
        setCurrentJob(nullptr);
    }
    if (m_currentJobGroup && m_currentJobGroup->isDescendantOfNodeInArray(cover)) {
        setCurrentJobGroup(nullptr);
    }
    if (m_activeJob && m_activeJob->isDescendantOfNodeInArray(cover)) {
        setActiveJobJob(nullptr);
    }
    m_drops.forgetDraggedNodes();
    m_drops.redirectImportsFrom(cover);
    removed.reserve(size_t(cover.size()));
    for (VLJobViewItem* node : cover) {
        VLJobGroup* parent = node->parent();
        // Read afresh for each node, since earlier removals shift later siblings: of two nodes at
        // rows 1 and 2, the second stands at row 1 once the first has gone.
        const int row = node->indexInParent();
        beginRemoveRows(indexForItem(parent), row, row);
        // Ownership passes to the returned list; a caller that drops the list frees the subtrees.
        removed.push_back(parent->removeChild(node));
        endRemoveRows();
    }
    return removed;
}

void VLJobs::moveNodes(const QList<VLJobViewItem*>& nodes, VLJobGroup* target, int index)
{
    if (!target || (target != m_root.get() && !isInTree(target))) {
        return;
    }
    QList<VLJobViewItem*> candidates;
    for (VLJobViewItem* node : nodes) {
        // A node cannot go into itself or below itself.
        if (node && node != m_root.get() && isInTree(node) && !target->isDescendantOfNode(node)) {
            candidates.append(node);
        }
    }
    // For the row-ordered list of a drag this is the minimum node cover; for any other order it still takes each
    // subtree once.
    const QList<VLJobViewItem*> cover = topmostNodes(candidates);
    if (cover.isEmpty()) {
        return;
    }
    Q_EMIT nodesAboutToMove(cover, target, index);
    int at = std::clamp(index, 0, target->numberOfChildren());
    const QSet<const VLJobViewItem*> moving(cover.cbegin(), cover.cend());
    // The index in the target once the moved nodes have left it: each moved child of the target that stood before
    // the index takes one off.
    int finalIndex = at;
    // With children A, B, C, D and A and C moved to index 3, both stand before 3, so the final
    // index is 1. Among the staying B and D that makes D the anchor, and the result is B, A, C, D.
    for (const VLJobViewItem* node : cover) {
        if (node->parent() == target && node->indexInParent() < at) {
            --finalIndex;
        }
    }
    // The first child that stays and must follow the moved block, or none (the block goes last).
    const VLJobViewItem* anchor = nullptr;
    int staying = 0;
    for (const auto& child : target->childItems()) {
        if (moving.contains(child.get())) {
            continue;
        }
        if (staying++ == finalIndex) {
            anchor = child.get();
            break;
        }
    }
    // Runs of neighbouring siblings move as one block.
    int runs = 0;
    for (qsizetype k = 0; k < cover.size(); ++k) {
        if (k == 0 || cover[k]->parent() != cover[k - 1]->parent() ||
            cover[k]->indexInParent() != cover[k - 1]->indexInParent() + 1) {
            ++runs;
        }
    }
    // Many scattered nodes move under one layout change instead of a move signal each: every persistent index (the
    // views' expansion and selection) is carried to its node's new place, at a cost of one pass over them.
    constexpr int kMostSeparateMoves = 16;
    const bool asLayoutChange = runs > kMostSeparateMoves;
    QModelIndexList persistentBefore;
    QList<VLJobViewItem*> persistentItems;
    if (asLayoutChange) {
        Q_EMIT layoutAboutToBeChanged();
        // Read after the signal, because views may create persistent indexes in answer to it.
        persistentBefore = persistentIndexList();
        persistentItems.reserve(persistentBefore.size());
        for (const QModelIndex& index : std::as_const(persistentBefore)) {
            // Nodes are remembered instead of rows: a move changes a node's row and parent but not
            // its address.
            persistentItems.append(itemForIndex(index));
        }
    }
    // Each block to its final place: the first before the anchor, every later one right after the block before it.
    for (qsizetype k = 0; k < cover.size();) {
        VLJobGroup* source = cover[k]->parent();
        // Taken from the live tree, since each block moved before this one may have shifted the
        // rows. The loop below then extends the block over neighbouring siblings.
        const int row = cover[k]->indexInParent();
        qsizetype count = 1;
        while (k + count < cover.size() && cover[k + count]->parent() == source &&
               cover[k + count]->indexInParent() == row + count) {
            ++count;
        }
        // Counted with the block still in its old place, as beginMoveRows expects.
        const int destination = k == 0 ? (anchor ? anchor->indexInParent() : target->numberOfChildren())
                                       : cover[k - 1]->indexInParent() + 1;
        const int last = row + int(count) - 1;
        // The block already stands there, and Qt refuses such a move: for rows 2 to 3 of the same
        // parent, destinations 2, 3 and 4 change nothing.
        if (source == target && destination >= row && destination <= last + 1) {
            k += count;
            continue;
        }
        // The target's own row may have changed with the previous block.
        if (!asLayoutChange && !beginMoveRows(indexForItem(source), row, last, indexForItem(target), destination)) {
            k += count;
            continue;
        }
        VLJobGroup::Children block;
        block.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            block.push_back(source->removeChild(cover[k + i]));
        }
        // Taking the block out of the same parent lowers the rows behind it: rows 0 to 1 with
        // destination 4 are put back at 2.
        const int at = source == target && row < destination ? destination - int(count) : destination;
        for (qsizetype i = 0; i < count; ++i) {
            target->adoptChild(std::move(block[size_t(i)]), at + int(i));
        }
        if (!asLayoutChange) {
            endMoveRows();
        }
        k += count;
    }
    if (asLayoutChange) {
        QModelIndexList persistentAfter;
        persistentAfter.reserve(persistentBefore.size());
        for (qsizetype i = 0; i < persistentBefore.size(); ++i) {
            // Looked up again now that each node has its new parent and row. An index whose node
            // has no place becomes invalid.
            const QModelIndex index = indexForItem(persistentItems[i]);
            persistentAfter.append(index.isValid() ? index.sibling(index.row(), persistentBefore[i].column())
                                                   : QModelIndex());
        }
        changePersistentIndexList(persistentBefore, persistentAfter);
        Q_EMIT layoutChanged();
    }
    Q_EMIT nodesMoved(cover);
}

VLJobViewItem* VLJobs::addJobItem(std::unique_ptr<VLJobViewItem> node)
{
    if (!node) {
        return nullptr;
    }
    const QList<VLJobViewItem*> selected = selectedNodes();
    // The first selected node in row order decides the place; with nothing selected, the root
    // takes the new node as its last child.
    VLJobViewItem* anchor = selected.isEmpty() ? m_root.get() : selected.first();
    VLJobGroup* parent = nullptr;
    int index = 0;
    if (VLJobGroup* group = anchor->asGroup()) {
        parent = group;
        index = group->numberOfChildren();
    } else {
        parent = anchor->parent();
        // Directly after the selected job: one at row 2 puts the new node at row 3.
        index = anchor->indexInParent() + 1;
    }
    if (!parent) {
        parent = m_root.get();
        index = parent->numberOfChildren();
    }
    VLJobViewItem* inserted = insertNode(parent, std::move(node), index);
    if (inserted && m_outline) {
        // The root has no row to expand. Another parent is opened before the selection, so that
        // the new node's row can be shown.
        if (parent != m_root.get()) {
            m_outline->expandItem(parent);
        }
        m_outline->selectItems({inserted}, false);
    }
    return inserted;
}

QList<VLJobViewItem*> VLJobs::selectedNodes() const
{
    return m_outline ? m_outline->allSelectedItems() : QList<VLJobViewItem*>();
}

QImage VLJobs::imageForItem(const VLJobViewItem* item, bool selected, bool highlighted) const
{
    // The same image whether highlighted or not.
    Q_UNUSED(highlighted);
    return VLJobRowImage::imageForItem(item, selected, m_outline, m_activeJob);
}

QFont VLJobs::rowFont(bool bold)
{
    return VLJobRowImage::rowFont(bold);
}

// ---- Qt's drag and drop entry points, for views that use them ----

QStringList VLJobs::mimeTypes() const
{
    return {jobNodesMimeType(), kUriList};
}

QMimeData* VLJobs::mimeData(const QModelIndexList& indexes) const
{
    QList<VLJobViewItem*> items;
    for (const QModelIndex& index : indexes) {
        if (VLJobViewItem* item = itemForIndex(index); item && !items.contains(item)) {
            items.append(item);
        }
    }
    // Views hand over indexes in no promised order, so the nodes are sorted by their paths into
    // the order of the rows.
    std::sort(items.begin(), items.end(),
              [](const VLJobViewItem* a, const VLJobViewItem* b) { return pathOf(a) < pathOf(b); });
    return const_cast<VLJobs*>(this)->writeItems(items);
}

Qt::DropActions VLJobs::supportedDragActions() const
{
    // Copy alone is offered, so a Qt view does not remove the source rows itself after a drop;
    // moves within the tree go through moveNodes.
    return Qt::CopyAction;
}

Qt::DropActions VLJobs::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool VLJobs::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const
{
    // An invalid parent becomes a null item here, and Qt passes row -1 for a drop straight onto an
    // item.
    return validateDrop(data, itemForIndex(parent), row) != Qt::IgnoreAction;
}

bool VLJobs::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent)
{
    // Qt counts an ignored drop as handled, so this answers true without touching the tree. Any
    // other action is not passed on to acceptDrop, which receives just the data and the place.
    if (action == Qt::IgnoreAction) {
        return true;
    }
    return acceptDrop(data, itemForIndex(parent), row);
}
