/*
 * Carries jobs and groups through drag and drop in both directions: it packs dragged nodes into
 * MIME data, judges proposed drops, and moves nodes or imports archive files. A drag is known by a
 * serial written into its data, and a node drop counts only while that serial matches the drag in
 * progress, from writeItems until draggedImageEndedAt clears it. File drops take two steps: the
 * archives are read during the drop, then inserted from the event loop. Between those steps the
 * target is a raw pointer, so code that removes groups or replaces the tree has to redirect the
 * waiting imports.
 */
#include "VLJobDragAndDrop.h"

#include "VLAlert.h"
#include "VLJobArchiveFiles.h"
#include "VLJobDragData.h"
#include "VLJobOutline.h"
#include "VLJobs.h"
#include "VLLog.h"

#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {
// Every drag of any controller in this process gets its own number, so that a marker outlives nothing.
quint64 nextDragSerial()
{
    static quint64 serial = 0;
    // Serials start at 1, which leaves 0 free to mean "no drag" in m_dragSerial and "not ours" in
    // serialOfMarker.
    return ++serial;
}

QByteArray markerFor(quint64 serial)
{
    // Process 4321 and serial 7 end the marker in "4321 7". The prefix must stay free of spaces,
    // because serialOfMarker splits on them and demands exactly three parts.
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
    // Each process counts its serials from 1, so without the process id a second running copy
    // could present a serial that matches a drag here.
    if (!pidOk || !serialOk || pid != QCoreApplication::applicationPid()) {
        return 0;
    }
    return serial;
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
} // namespace

// One drop of files waiting to enter the tree. The queued call and m_pendingImports share the same
// object, which is how a redirect reaches an import already scheduled.
struct VLJobDragAndDrop::PendingImport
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

VLJobDragAndDrop::VLJobDragAndDrop(VLJobs& jobs)
    : m_jobs(jobs)
{}

VLJobDragAndDrop::~VLJobDragAndDrop() = default;

// Call it while the nodes in `cover` and the targets still exist, since the test is made on the
// target itself. Affected imports go to the end of the root instead of being dropped.
void VLJobDragAndDrop::redirectImportsFrom(const QList<VLJobViewItem*>& cover)
{
    for (const auto& pending : m_pendingImports) {
        if (pending->target && pending->target->isDescendantOfNodeInArray(cover)) {
            pending->target = m_jobs.root();
            pending->index = m_jobs.root()->numberOfChildren();
        }
    }
}

// Does not look at the old targets, so they may already be gone; root() must by then answer the
// tree that is to receive the files.
void VLJobDragAndDrop::redirectAllImports()
{
    for (const auto& pending : m_pendingImports) {
        pending->target = m_jobs.root();
        pending->index = m_jobs.root()->numberOfChildren();
    }
}

QMimeData* VLJobDragAndDrop::writeItems(const QList<VLJobViewItem*>& items,
                                        std::unique_ptr<VLDirectSaveWindow> directSave)
{
    m_draggedNodes.clear();
    for (VLJobViewItem* item : items) {
        if (item && item != m_jobs.root() && m_jobs.isInTree(item)) {
            m_draggedNodes.append(item);
        }
    }
    // A new serial for each drag makes markers from earlier drags stop matching, even if their
    // data is still around.
    m_dragSerial = nextDragSerial();
    auto* data = new VLJobDragData(&m_jobs, m_dragSerial);
    data->setData(VLJobs::jobNodesMimeType(), markerFor(m_dragSerial));
    if (!m_draggedNodes.isEmpty()) {
        data->setText(m_draggedNodes.first()->displayName());
    }
    if (directSave) {
        data->offerDirectSave(std::move(directSave));
    }
    m_dragData = data;
    m_dragMovedHere = false;
    return data;
}

void VLJobDragAndDrop::draggedImageEndedAt()
{
    // m_dragMovedHere is set by performDropOperation, so this has to run after the drop, and
    // before the drag's state is cleared below.
    if (m_dragData && !m_dragMovedHere) {
        static_cast<VLJobDragData*>(m_dragData.data())->keep();
    }
    m_dragData = nullptr;
    m_draggedNodes.clear();
    m_dragSerial = 0;
}

bool VLJobDragAndDrop::isLiveNodeDrag(const QMimeData* data) const
{
    // The test for 0 is needed: serialOfMarker answers 0 for a foreign marker, which would
    // otherwise equal the serial of no drag.
    if (!data || m_dragSerial == 0 || m_draggedNodes.isEmpty() || !data->hasFormat(VLJobs::jobNodesMimeType())) {
        return false;
    }
    return serialOfMarker(data->data(VLJobs::jobNodesMimeType())) == m_dragSerial;
}

Qt::DropAction VLJobDragAndDrop::validateDrop(const QMimeData* data, VLJobViewItem* proposedItem,
                                              int proposedChildIndex) const
{
    if (!data || (proposedItem && proposedItem != m_jobs.root() && !m_jobs.isInTree(proposedItem))) {
        return Qt::IgnoreAction;
    }
    if (proposedItem == m_jobs.root()) {
        proposedItem = nullptr;
    }
    bool allowed = true;
    // No item and no index is accepted only for an empty tree, where acceptDrop then inserts at
    // position 0.
    if (!proposedItem && proposedChildIndex == -1) {
        allowed = m_jobs.root()->numberOfChildren() == 0;
    }
    if (proposedItem && proposedItem->isJob() && proposedChildIndex == -1) {
        allowed = false;
    }
    if (data->hasFormat(VLJobs::jobNodesMimeType())) {
        // Only a drag that is still going on, from this very controller, names nodes that can be moved: a marker from
        // another program, or from a drag that has ended, must not move whatever was dragged last.
        if (!isLiveNodeDrag(data)) {
            allowed = false;
        } else if (allowed && proposedItem && proposedItem->isDescendantOfNodeInArray(m_draggedNodes)) {
            allowed = false;
        }
    } else if (data->hasUrls()) {
        const QStringList paths = localPaths(data);
        // One archive among the files is enough; scheduleImport skips the rest.
        allowed = allowed && std::any_of(paths.cbegin(), paths.cend(), VLJobArchiveFiles::hasArchiveExtension);
    } else {
        allowed = false;
    }
    return allowed ? Qt::CopyAction : Qt::IgnoreAction;
}

bool VLJobDragAndDrop::acceptDrop(const QMimeData* data, VLJobViewItem* item, int childIndex)
{
    if (validateDrop(data, item, childIndex) == Qt::IgnoreAction) {
        return false;
    }
    if (item == m_jobs.root()) {
        item = nullptr;
    }
    VLJobGroup* target = nullptr;
    int index = 0;
    // validateDrop has refused drops directly onto a job, so a child index was given here. It is
    // ignored and the drop lands after the job: a job at position 2 gives index 3.
    if (item && item->isJob()) {
        target = item->parent();
        index = item->indexInParent() + 1;
    } else {
        target = item ? item->asGroup() : m_jobs.root();
        index = childIndex == -1 ? 0 : childIndex;
    }
    if (!target) {
        return false;
    }
    if (data->hasFormat(VLJobs::jobNodesMimeType())) {
        performDropOperation(data, target, index);
        return true;
    }
    return scheduleImport(localPaths(data), target, index);
}

void VLJobDragAndDrop::performDropOperation(const QMimeData* data, VLJobGroup* target, int index)
{
    if (!isLiveNodeDrag(data)) {
        return;
    }
    // Taken before the move, so that the selection can be put back afterwards whatever the move
    // does to it.
    const QList<VLJobViewItem*> remembered = m_jobs.selectedNodes();
    const QList<VLJobViewItem*> nodes = m_draggedNodes;
    m_dragMovedHere = true;
    m_jobs.moveNodes(nodes, target, index);
    VLJobOutline* outline = m_jobs.jobsOutlineView();
    if (outline) {
        // A collapsed or empty group that took the nodes opens, so that they stay in sight.
        if (target != m_jobs.root()) {
            outline->expandItem(target);
        }
        outline->selectItems(remembered, false);
    }
}

// Answers whether at least one archive was read. Two archives that both fail still queue an
// import, which reports them later, but the answer is false.
bool VLJobDragAndDrop::scheduleImport(const QStringList& paths, VLJobGroup* target, int index)
{
    auto pending = std::make_shared<PendingImport>();
    pending->target = target;
    pending->index = index;
    bool anyRead = false;
    for (const QString& path : paths) {
        if (!VLJobArchiveFiles::hasArchiveExtension(path)) {
            continue;
        }
        PendingImport::Entry entry;
        entry.path = path;
        entry.node = VLJobArchiveFiles::readArchiveFile(path, &entry.error);
        anyRead = anyRead || entry.node != nullptr;
        pending->entries.push_back(std::move(entry));
    }
    if (pending->entries.empty()) {
        return false;
    }
    // The files are read now, so that the drop is answered truthfully; they go into the tree, and any alert is
    // shown, once the program they came from has its answer.
    m_pendingImports.push_back(pending);
    // With m_jobs as context the call is dropped if that object is destroyed first. The lambda
    // also uses `this`, so the controller must live until then.
    QTimer::singleShot(0, &m_jobs, [this, pending] { finishImport(pending); });
    return anyRead;
}

void VLJobDragAndDrop::finishImport(const std::shared_ptr<PendingImport>& pending)
{
    // `pending` refers to the lambda's own copy, so erasing the list's entry does not free the
    // import. Redirects no longer reach it from here on.
    std::erase(m_pendingImports, pending);
    VLJobGroup* target = pending->target ? pending->target : m_jobs.root();
    // The tree may have changed since the drop: index 5 in a group that now has 3 children becomes
    // 3.
    int index = std::clamp(pending->index, 0, target->numberOfChildren());
    QList<VLJobViewItem*> imported;
    QStringList failed;
    for (PendingImport::Entry& entry : pending->entries) {
        if (!entry.node) {
            VLLog::write(QStringLiteral("Could not read job archive \"%1\" (%2)").arg(entry.path, entry.error));
            failed.append(entry.path);
            continue;
        }
        VLJobViewItem* node = m_jobs.insertNode(target, std::move(entry.node), index);
        if (!node) {
            continue;
        }
        // Continues from where the node really landed, so archives keep their drop order: starting
        // at 2, three of them take 2, 3 and 4.
        index = node->indexInParent() + 1;
        imported.append(node);
        if (VLJobGroup* group = node->asGroup(); group && m_jobs.jobsOutlineView()) {
            group->updateExpansionInOutlineView(*m_jobs.jobsOutlineView());
        }
    }
    VLJobOutline* outline = m_jobs.jobsOutlineView();
    // Nothing imported leaves the selection as the user had it.
    if (!imported.isEmpty() && outline) {
        if (target != m_jobs.root()) {
            outline->expandItem(target);
        }
        outline->selectItems({imported.last()}, false);
    }
    // Emitted even when nothing was imported, and before the alerts, so that listeners do not wait
    // for the user.
    Q_EMIT m_jobs.importFinished(imported);
    // The alerts come last, with the tree complete: each runs an event loop of its own.
    for (qsizetype i = 0; i < failed.size(); ++i) {
        // One alert per failed file, without its path, which is in the log. `failed` is local, so
        // another import finishing during an alert leaves it untouched.
        VLAlert::run({VLAlert::Style::Warning,
                      tr("Error Reading Job Archive"),
                      tr("The job archive did not contain valid job data."),
                      {tr("OK")}});
    }
}
