#include "VLJobs.h"
#include "VLArchiveNames.h"

#include "VLAlert.h"
#include "VLImages.h"
#include "VLJob.h"
#include "VLJobOutline.h"
#include "VLLog.h"
#include "VLNotificationCenter.h"
#include "VLTemporaryFolder.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace {
const QString kRootName = QStringLiteral("All Jobs");
const QString kUriList = QStringLiteral("text/uri-list");
const QString kSuggestedFileName = QStringLiteral("application/x-kde-suggestedfilename");
const QString kArchiveExtension = QStringLiteral("twk");

QList<VLJobViewItem*> topmostNodes(const QList<VLJobViewItem*>& nodes);

// Every drag of any controller in this process gets its own number, so that a marker outlives nothing.
quint64 nextDragSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

QByteArray markerFor(quint64 serial)
{
    return QByteArray("tarnwick-drag ") + QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
           QByteArray::number(serial);
}

// The drag's serial when the marker was written by this process, else 0.
quint64 serialOfMarker(const QByteArray& marker)
{
    const QList<QByteArray> parts = marker.split(' ');
    if (parts.size() != 3 || parts[0] != "tarnwick-drag") {
        return 0;
    }
    bool pidOk = false;
    bool serialOk = false;
    const qint64 pid = parts[1].toLongLong(&pidOk);
    const quint64 serial = parts[2].toULongLong(&serialOk);
    if (!pidOk || !serialOk || pid != QCoreApplication::applicationPid()) {
        return 0;
    }
    return serial;
}

bool hasArchiveExtension(const QString& path)
{
    // Exactly "twk": an upper-case extension is another kind of file to the desktop, so it is not taken.
    return QFileInfo(path).suffix() == kArchiveExtension;
}

QStringList localPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data->hasUrls()) {
        return paths;
    }
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

// Metrics and row images use a fixed 96 dpi, so that 11.5 points are 11.5 logical pixels on every screen.
constexpr int kDotsPerMeter = 3780;
const QPaintDevice* metricsDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(kDotsPerMeter);
        image.setDotsPerMeterY(kDotsPerMeter);
        return image;
    }();
    return &device;
}

qreal textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font, metricsDevice()).horizontalAdvance(text);
}

// Writes an archive into `folder` under the cleaned `displayName` with ".twk", counting up ("Name-1.twk", ...) while a
// name is taken; never overwrites. Answers the file name, or nothing (logged).
std::optional<QString> writeArchiveBytes(const QByteArray& bytes, const QString& displayName, const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    const QString base = VLJobs::archiveFileBaseName(displayName, limit > 0 ? int(std::min(limit, 4096L)) : 255);
    const QDir dir(folder);
    for (int n = 0; n < 100000; ++n) {
        const QString fileName = n == 0 ? base + QStringLiteral(".twk") : QStringLiteral("%1-%2.twk").arg(base).arg(n);
        const QString path = dir.filePath(fileName);
        QFile file(path);
        // Created only when the name is free: nothing the user has there is ever overwritten.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                VLLog::write(QStringLiteral("Unable to write job archive \"%1\": %2").arg(path, file.errorString()));
                file.close();
                file.remove();
                return std::nullopt;
            }
            return fileName;
        }
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            VLLog::write(QStringLiteral("Unable to write job archive \"%1\": %2").arg(path, file.errorString()));
            return std::nullopt;
        }
    }
    VLLog::write(QStringLiteral("Unable to write job archive \"%1\" in \"%2\": no free name").arg(base, folder));
    return std::nullopt;
}

// The data of a drag of nodes: the marker and the name at once; the archives only when a receiver asks for files,
// written into a fresh private folder. While the drag goes on they are made from the nodes being dragged. A receiver
// in another program may ask only after the drag has ended on this side (the X server's drop comes after the button
// is up); for that, the drag's end archives the nodes into this object, which the platform keeps until the receiver
// is done.
class VLJobDragData : public QMimeData
{
public:
    VLJobDragData(VLJobs* jobs, quint64 serial)
        : m_jobs(jobs)
        , m_serial(serial)
    {}

    ~VLJobDragData() override
    {
        if (m_jobs && !m_urls.isEmpty()) {
            QStringList files;
            for (const QUrl& url : std::as_const(m_urls)) {
                files.append(url.toLocalFile());
            }
            Q_EMIT m_jobs->draggedFilesReleased(files);
        }
    }

    QStringList formats() const override
    {
        QStringList list = QMimeData::formats();
        list << kUriList << kSuggestedFileName;
        return list;
    }

    // The drag has ended on this side: what it offers no longer depends on the tree.
    void keep()
    {
        if (!m_kept && !m_written) {
            m_kept = archives();
        }
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format == kSuggestedFileName) {
            const QString name = firstName();
            return name.isNull() ? QVariant() : QVariant(VLJobs::archiveFileBaseName(name).toUtf8() + ".twk");
        }
        if (format == kUriList) {
            if (!m_written) {
                m_written = true;
                m_urls = writeFiles();
            }
            QByteArray list;
            for (const QUrl& url : std::as_const(m_urls)) {
                list += url.toEncoded() + "\r\n";
            }
            return m_urls.isEmpty() ? QVariant() : QVariant(list);
        }
        return QMimeData::retrieveData(format, type);
    }

private:
    struct Archive
    {
        QString displayName;
        QByteArray bytes;
    };

    QList<VLJobViewItem*> liveNodes() const
    {
        if (!m_jobs || !m_jobs->isLiveNodeDrag(this)) {
            return {};
        }
        return topmostNodes(m_jobs->draggedNodes());
    }

    QString firstName() const
    {
        if (m_kept) {
            return m_kept->isEmpty() ? QString() : m_kept->first().displayName;
        }
        const QList<VLJobViewItem*> nodes = liveNodes();
        return nodes.isEmpty() ? QString() : nodes.first()->displayName();
    }

    QList<Archive> archives() const
    {
        if (m_kept) {
            return *m_kept;
        }
        QList<Archive> archives;
        for (const VLJobViewItem* node : liveNodes()) {
            QString error;
            QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*node, &error);
            if (bytes.isEmpty()) {
                VLLog::write(QStringLiteral("Unable to archive \"%1\": %2").arg(node->displayName(), error));
                continue;
            }
            archives.append({node->displayName(), std::move(bytes)});
        }
        return archives;
    }

    QList<QUrl> writeFiles() const
    {
        const QList<Archive> all = archives();
        if (all.isEmpty()) {
            return {};
        }
        const std::optional<QString> folder = VLTemporaryFolder::freshSubfolder();
        if (!folder) {
            return {};
        }
        QList<QUrl> urls;
        for (const Archive& archive : all) {
            if (const std::optional<QString> name = writeArchiveBytes(archive.bytes, archive.displayName, *folder)) {
                urls.append(QUrl::fromLocalFile(QDir(*folder).filePath(*name)));
            }
        }
        return urls;
    }

    QPointer<VLJobs> m_jobs;
    quint64 m_serial;
    std::optional<QList<Archive>> m_kept;
    mutable bool m_written = false;
    mutable QList<QUrl> m_urls;
};

// The nodes that have no ancestor among the others, in the order given: each subtree is taken once, whatever the
// order of the list.
QList<VLJobViewItem*> topmostNodes(const QList<VLJobViewItem*>& nodes)
{
    const QSet<const VLJobViewItem*> all(nodes.cbegin(), nodes.cend());
    QSet<const VLJobViewItem*> seen;
    QList<VLJobViewItem*> result;
    for (VLJobViewItem* node : nodes) {
        bool covered = false;
        for (const VLJobViewItem* a = node->parent(); a && !covered; a = a->parent()) {
            covered = all.contains(a);
        }
        if (!covered && !seen.contains(node)) {
            seen.insert(node);
            result.append(node);
        }
    }
    return result;
}

// Where a node sits in the tree, for sorting nodes into row order.
QList<int> pathOf(const VLJobViewItem* node)
{
    QList<int> path;
    for (const VLJobViewItem* n = node; n && n->parent(); n = n->parent()) {
        path.prepend(n->indexInParent());
    }
    return path;
}
} // namespace

struct VLJobs::PendingImport
{
    struct Entry
    {
        std::unique_ptr<VLJobViewItem> node;
        QString path;
        QString error;
    };
    VLJobGroup* target = nullptr;
    int index = 0;
    std::vector<Entry> entries;
};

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
    setActiveJobJob(nullptr);
    m_draggedNodes.clear();
    beginResetModel();
    m_root = std::move(root);
    m_root->setDisplayName(kRootName);
    for (const auto& pending : m_pendingImports) {
        pending->target = m_root.get();
        pending->index = m_root->numberOfChildren();
    }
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
    if (job == m_activeJob) {
        return;
    }
    VLJob* old = m_activeJob;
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
    const int row = item->indexInParent();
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
        const bool selected = m_outline && m_outline->allSelectedItems().contains(item);
        return imageForItem(item, selected, false);
    }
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
    std::erase_if(nodes, [](const std::unique_ptr<VLJobViewItem>& node) { return !node; });
    if (!parent || nodes.empty() || (parent != m_root.get() && !isInTree(parent))) {
        return nullptr;
    }
    const int at = std::clamp(index, 0, parent->numberOfChildren());
    VLJobViewItem* first = nodes.front().get();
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
    // A drag in progress can no longer move what it carried.
    m_draggedNodes.clear();
    for (const auto& pending : m_pendingImports) {
        if (pending->target && pending->target->isDescendantOfNodeInArray(cover)) {
            pending->target = m_root.get();
            pending->index = m_root->numberOfChildren();
        }
    }
    removed.reserve(size_t(cover.size()));
    for (VLJobViewItem* node : cover) {
        VLJobGroup* parent = node->parent();
        const int row = node->indexInParent();
        beginRemoveRows(indexForItem(parent), row, row);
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
    int at = std::clamp(index, 0, target->numberOfChildren());
    const QSet<const VLJobViewItem*> moving(cover.cbegin(), cover.cend());
    // The index in the target once the moved nodes have left it: each moved child of the target that stood before
    // the index takes one off.
    int finalIndex = at;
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
        persistentBefore = persistentIndexList();
        persistentItems.reserve(persistentBefore.size());
        for (const QModelIndex& index : std::as_const(persistentBefore)) {
            persistentItems.append(itemForIndex(index));
        }
    }
    // Each block to its final place: the first before the anchor, every later one right after the block before it.
    for (qsizetype k = 0; k < cover.size();) {
        VLJobGroup* source = cover[k]->parent();
        const int row = cover[k]->indexInParent();
        qsizetype count = 1;
        while (k + count < cover.size() && cover[k + count]->parent() == source &&
               cover[k + count]->indexInParent() == row + count) {
            ++count;
        }
        const int destination = k == 0 ? (anchor ? anchor->indexInParent() : target->numberOfChildren())
                                       : cover[k - 1]->indexInParent() + 1;
        const int last = row + int(count) - 1;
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
            const QModelIndex index = indexForItem(persistentItems[i]);
            persistentAfter.append(index.isValid() ? index.sibling(index.row(), persistentBefore[i].column())
                                                   : QModelIndex());
        }
        changePersistentIndexList(persistentBefore, persistentAfter);
        Q_EMIT layoutChanged();
    }
}

VLJobViewItem* VLJobs::addJobItem(std::unique_ptr<VLJobViewItem> node)
{
    if (!node) {
        return nullptr;
    }
    const QList<VLJobViewItem*> selected = selectedNodes();
    VLJobViewItem* anchor = selected.isEmpty() ? m_root.get() : selected.first();
    VLJobGroup* parent = nullptr;
    int index = 0;
    if (VLJobGroup* group = anchor->asGroup()) {
        parent = group;
        index = group->numberOfChildren();
    } else {
        parent = anchor->parent();
        index = anchor->indexInParent() + 1;
    }
    if (!parent) {
        parent = m_root.get();
        index = parent->numberOfChildren();
    }
    VLJobViewItem* inserted = insertNode(parent, std::move(node), index);
    if (inserted && m_outline) {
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

QMimeData* VLJobs::writeItems(const QList<VLJobViewItem*>& items)
{
    m_draggedNodes.clear();
    for (VLJobViewItem* item : items) {
        if (item && item != m_root.get() && isInTree(item)) {
            m_draggedNodes.append(item);
        }
    }
    m_dragSerial = nextDragSerial();
    auto* data = new VLJobDragData(this, m_dragSerial);
    data->setData(jobNodesMimeType(), markerFor(m_dragSerial));
    if (!m_draggedNodes.isEmpty()) {
        data->setText(m_draggedNodes.first()->displayName());
    }
    m_dragData = data;
    m_dragMovedHere = false;
    return data;
}

void VLJobs::draggedImageEndedAt()
{
    if (m_dragData && !m_dragMovedHere) {
        static_cast<VLJobDragData*>(m_dragData.data())->keep();
    }
    m_dragData = nullptr;
    m_draggedNodes.clear();
    m_dragSerial = 0;
}

bool VLJobs::isLiveNodeDrag(const QMimeData* data) const
{
    if (!data || m_dragSerial == 0 || m_draggedNodes.isEmpty() || !data->hasFormat(jobNodesMimeType())) {
        return false;
    }
    return serialOfMarker(data->data(jobNodesMimeType())) == m_dragSerial;
}

Qt::DropAction VLJobs::validateDrop(const QMimeData* data, VLJobViewItem* proposedItem, int proposedChildIndex) const
{
    if (!data || (proposedItem && proposedItem != m_root.get() && !isInTree(proposedItem))) {
        return Qt::IgnoreAction;
    }
    if (proposedItem == m_root.get()) {
        proposedItem = nullptr;
    }
    bool allowed = true;
    if (!proposedItem && proposedChildIndex == -1) {
        allowed = m_root->numberOfChildren() == 0;
    }
    if (proposedItem && proposedItem->isJob() && proposedChildIndex == -1) {
        allowed = false;
    }
    if (data->hasFormat(jobNodesMimeType())) {
        // Only a drag that is still going on, from this very controller, names nodes that can be moved: a marker from
        // another program, or from a drag that has ended, must not move whatever was dragged last.
        if (!isLiveNodeDrag(data)) {
            allowed = false;
        } else if (allowed && proposedItem && proposedItem->isDescendantOfNodeInArray(m_draggedNodes)) {
            allowed = false;
        }
    } else if (data->hasUrls()) {
        const QStringList paths = localPaths(data);
        allowed = allowed && std::any_of(paths.cbegin(), paths.cend(), hasArchiveExtension);
    } else {
        allowed = false;
    }
    return allowed ? Qt::CopyAction : Qt::IgnoreAction;
}

bool VLJobs::acceptDrop(const QMimeData* data, VLJobViewItem* item, int childIndex)
{
    if (validateDrop(data, item, childIndex) == Qt::IgnoreAction) {
        return false;
    }
    if (item == m_root.get()) {
        item = nullptr;
    }
    VLJobGroup* target = nullptr;
    int index = 0;
    if (item && item->isJob()) {
        target = item->parent();
        index = item->indexInParent() + 1;
    } else {
        target = item ? item->asGroup() : m_root.get();
        index = childIndex == -1 ? 0 : childIndex;
    }
    if (!target) {
        return false;
    }
    if (data->hasFormat(jobNodesMimeType())) {
        performDropOperation(data, target, index);
        return true;
    }
    return scheduleImport(localPaths(data), target, index);
}

void VLJobs::performDropOperation(const QMimeData* data, VLJobGroup* target, int index)
{
    if (!isLiveNodeDrag(data)) {
        return;
    }
    const QList<VLJobViewItem*> remembered = selectedNodes();
    const QList<VLJobViewItem*> nodes = m_draggedNodes;
    m_dragMovedHere = true;
    moveNodes(nodes, target, index);
    if (m_outline) {
        // A collapsed or empty group that took the nodes opens, so that they stay in sight.
        if (target != m_root.get()) {
            m_outline->expandItem(target);
        }
        m_outline->selectItems(remembered, false);
    }
}

bool VLJobs::scheduleImport(const QStringList& paths, VLJobGroup* target, int index)
{
    auto pending = std::make_shared<PendingImport>();
    pending->target = target;
    pending->index = index;
    bool anyRead = false;
    for (const QString& path : paths) {
        if (!hasArchiveExtension(path)) {
            continue;
        }
        PendingImport::Entry entry;
        entry.path = path;
        entry.node = readArchiveFile(path, &entry.error);
        anyRead = anyRead || entry.node != nullptr;
        pending->entries.push_back(std::move(entry));
    }
    if (pending->entries.empty()) {
        return false;
    }
    // The files are read now, so that the drop is answered truthfully; they go into the tree, and any alert is
    // shown, once the program they came from has its answer.
    m_pendingImports.push_back(pending);
    QTimer::singleShot(0, this, [this, pending] { finishImport(pending); });
    return anyRead;
}

void VLJobs::finishImport(const std::shared_ptr<PendingImport>& pending)
{
    std::erase(m_pendingImports, pending);
    VLJobGroup* target = pending->target ? pending->target : m_root.get();
    int index = std::clamp(pending->index, 0, target->numberOfChildren());
    QList<VLJobViewItem*> imported;
    QStringList failed;
    for (PendingImport::Entry& entry : pending->entries) {
        if (!entry.node) {
            VLLog::write(QStringLiteral("Could not read job archive \"%1\" (%2)").arg(entry.path, entry.error));
            failed.append(entry.path);
            continue;
        }
        VLJobViewItem* node = insertNode(target, std::move(entry.node), index);
        if (!node) {
            continue;
        }
        index = node->indexInParent() + 1;
        imported.append(node);
        if (VLJobGroup* group = node->asGroup(); group && m_outline) {
            group->updateExpansionInOutlineView(*m_outline);
        }
    }
    // Nothing imported leaves the selection as the user had it.
    if (!imported.isEmpty() && m_outline) {
        if (target != m_root.get()) {
            m_outline->expandItem(target);
        }
        m_outline->selectItems({imported.last()}, false);
    }
    Q_EMIT importFinished(imported);
    // The alerts come last, with the tree complete: each runs an event loop of its own.
    for (qsizetype i = 0; i < failed.size(); ++i) {
        VLAlert::run({VLAlert::Style::Warning,
                      tr("Error Reading Job Archive"),
                      tr("The job archive did not contain valid job data."),
                      {tr("OK")}});
    }
}

// ---- Archive files ----

QString VLJobs::archiveFileBaseName(const QString& displayName, int maxBytes)
{
    // The same cleaning as the save panel's proposal, with room kept for a counter: "-NNNNN.twk".
    return VLArchiveNames::cleanFileName(displayName, u"-NNNNN.twk", maxBytes);
}

std::optional<QString> VLJobs::writeArchiveFile(const VLJobViewItem& node, const QString& folder)
{
    QString error;
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(node, &error);
    if (bytes.isEmpty()) {
        VLLog::write(QStringLiteral("Unable to archive \"%1\": %2").arg(node.displayName(), error));
        return std::nullopt;
    }
    return writeArchiveBytes(bytes, node.displayName(), folder);
}

bool VLJobs::saveArchiveFile(const VLJobViewItem& node, const QString& path, QString* error)
{
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(node, error);
    if (bytes.isEmpty()) {
        return false;
    }
    // Whole or not at all: a file the user chose to replace is never left half written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

std::unique_ptr<VLJobViewItem> VLJobs::readArchiveFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = info.isFile() ? file.errorString() : QStringLiteral("not a file");
        return nullptr;
    }
    // Anything else named ".twk" is turned away by its first bytes, before it is read whole.
    const QByteArray head = file.peek(sizeof(VLArchiveFormat::magic));
    if (head != QByteArrayView(VLArchiveFormat::magic, sizeof(VLArchiveFormat::magic))) {
        *error = QStringLiteral("not a job archive");
        return nullptr;
    }
    // Read, not mapped: a file that shrinks while it is mapped would end the process.
    const QByteArray bytes = file.readAll();
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    if (!result) {
        *error = result.error;
        return nullptr;
    }
    return std::move(result.root);
}

// ---- Row images ----

QFont VLJobs::rowFont(bool bold)
{
    QFont font;
    // 11.5 points at the fixed 96 dpi of the metrics device and the row images: 11.5 logical pixels.
    font.setPointSizeF(11.5 * 72.0 / 96.0);
    font.setBold(bold);
    return font;
}

VLJobs::FittedName VLJobs::fitName(const QString& name, const QFont& font, qreal room)
{
    if (std::floor(textWidth(name, font)) <= room) {
        return {name, 0};
    }
    QFont tight = font;
    tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    if (std::floor(textWidth(name, tight)) <= room) {
        // The least tightening that fits, in steps of 0.025.
        for (int step = 1; step <= 10; ++step) {
            const qreal kerning = -0.025 * step;
            tight.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
            if (std::floor(textWidth(name, tight)) <= room) {
                return {name, kerning};
            }
        }
        return {name, -0.25};
    }
    const QString ellipsis = QStringLiteral("...");
    const qreal e = textWidth(ellipsis, font);
    if (e >= room) {
        return {ellipsis, 0};
    }
    // The longest prefix that ends between two whole characters (never inside an emoji or an accented letter) and
    // fits with the ellipsis, found by halving.
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
        boundaries.append(b);
    }
    qsizetype low = -1;                 // the largest index known to fit, -1: the empty prefix
    qsizetype high = boundaries.size(); // the smallest index known not to fit
    while (high - low > 1) {
        const qsizetype mid = (low + high) / 2;
        if (textWidth(name.left(boundaries[mid]), font) + e <= room) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return {(low < 0 ? QString() : name.left(boundaries[low])) + ellipsis, 0};
}

QImage VLJobs::imageForItem(const VLJobViewItem* item, bool selected, bool highlighted) const
{
    Q_UNUSED(highlighted);
    if (!item) {
        return {};
    }
    const int level = std::max(0, item->level());
    const qreal indentation = m_outline ? m_outline->indentationPerLevel() : 14.0;
    const QSizeF row = m_outline ? m_outline->rowSizeForItem(item) : QSizeF(200, 20);
    const qreal rowHeight = std::max<qreal>(1, row.height());
    const qreal ratio = m_outline ? m_outline->devicePixelRatioForImages() : 1.0;

    const qreal iconX = 3.0 * level + 4;
    const QImage icon =
        VLImages::named(item->isGroup() ? QStringLiteral("jobGroupIcon") : QStringLiteral("jobIcon"), ratio);
    const QSizeF iconSize = icon.isNull() ? QSizeF(16, 16) : icon.deviceIndependentSize();
    // Deep in a narrow list the formula goes below zero; the image keeps at least a point, the text no room.
    const qreal width = std::max<qreal>(1, row.width() - 2 + iconX - (level + 1) * indentation);
    const qreal textX = std::floor(iconSize.width() + iconX + 3);
    qreal room = width - textX - iconX - 4;

    QImage image(QSize(int(std::ceil(width * ratio)), int(std::ceil(rowHeight * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The layout is given with the origin at the bottom left; this turns a box's bottom into Qt's top.
    const auto top = [rowHeight](qreal y, qreal h) {
        return rowHeight - y - h;
    };

    const bool running = m_activeJob && (item == m_activeJob || (m_activeJob->isDescendantOfNode(item) &&
                                                                 !(m_outline && m_outline->isItemExpanded(item))));
    if (running) {
        const QImage dot = VLImages::named(QStringLiteral("runningdot"), ratio);
        const QSizeF dotSize = dot.deviceIndependentSize();
        painter.drawImage(QPointF(std::max<qreal>(room + iconX + 4, 50), top(2, dotSize.height())), dot);
        room -= 20;
    }
    room = std::max<qreal>(0, room);

    QFont font = rowFont(selected);
    const FittedName fitted = fitName(item->displayName(), font, room);
    font.setLetterSpacing(QFont::AbsoluteSpacing, fitted.kerning);

    if (!icon.isNull()) {
        painter.drawImage(QPointF(iconX, top(1, iconSize.height())), icon);
    }

    const QFontMetricsF metrics(font, &image);
    const qreal baseline = top(2, metrics.height()) + metrics.ascent();
    painter.setFont(font);
    if (!selected) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(textX, baseline), fitted.text);
    } else {
        const bool editingThis = m_outline && m_outline->editingJobTitle() && m_outline->editingItem() == item;
        if (!editingThis) {
            painter.setPen(QColor(0, 0, 0, 77));
            painter.drawText(QPointF(textX + 1, baseline + 0.5), fitted.text);
            painter.setPen(Qt::white);
            painter.drawText(QPointF(textX, baseline), fitted.text);
        }
    }
    painter.end();
    return image;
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
    std::sort(items.begin(), items.end(),
              [](const VLJobViewItem* a, const VLJobViewItem* b) { return pathOf(a) < pathOf(b); });
    return const_cast<VLJobs*>(this)->writeItems(items);
}

Qt::DropActions VLJobs::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions VLJobs::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool VLJobs::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const
{
    return validateDrop(data, itemForIndex(parent), row) != Qt::IgnoreAction;
}

bool VLJobs::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent)
{
    if (action == Qt::IgnoreAction) {
        return true;
    }
    return acceptDrop(data, itemForIndex(parent), row);
}
