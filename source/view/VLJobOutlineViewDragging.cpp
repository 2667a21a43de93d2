#include "VLJobOutlineView.h"

#include "KRBezierPathCategory.h"
#include "VLImages.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLTrash.h"
#include "VLX11DirectSaveWindow.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

// The job list as a drag source and a drop target: the drag image, the archives offered as files, where a drop
// lands and how that is shown.

namespace {
const QColor kSelectionBlue = QColor::fromRgbF(0.2392f, 0.502f, 0.9137f);
const QColor kRowFill = QColor::fromRgbF(0.9059f, 0.9294f, 0.9647f);
const QColor kBoxFill = QColor::fromRgbF(0.7176f, 0.8f, 0.9373f);
const QColor kBoxLine = QColor::fromRgbF(0.0431f, 0.3294f, 0.8431f);
} // namespace

// ---- Drag source ----

QImage VLJobOutlineView::dragImageForRows(const QList<int>& rows, QPoint* hotSpot) const
{
    if (rows.isEmpty() || !m_jobs) {
        return {};
    }
    const QModelIndex index = indexForRow(rows.first());
    const VLJobViewItem* item = VLJobs::itemForIndex(index);
    if (!item) {
        return {};
    }
    const QRect cell = visualRect(index);
    const QRectF row(0, cell.y(), viewport()->width(), cell.height());
    const qreal ratio = devicePixelRatioF();
    QImage image(QSize(int(std::ceil((row.width() + 2) * ratio)), int(std::ceil((row.height() + 2) * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath box =
        KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(0.5, 0.5, row.width(), row.height()), 20);
    QColor fill = kSelectionBlue;
    fill.setAlphaF(0.15f);
    QColor line = kSelectionBlue;
    line.setAlphaF(0.5f);
    painter.fillPath(box, fill);
    painter.strokePath(box, QPen(line, 1));
    const QImage rowImage = m_jobs->imageForItem(item, false, false);
    painter.setOpacity(0.6);
    // At (2, 2) from the bottom left: the row image's bottom sits 2 points above the image's.
    painter.drawImage(QPointF(2 + (std::max(0, item->level()) + 1) * kIndentation,
                              row.height() + 2 - 2 - rowImage.deviceIndependentSize().height()),
                      rowImage);
    painter.end();
    if (hotSpot) {
        // The image covers its row, one point out on each side, wherever the row was taken.
        *hotSpot = (m_mouseDownPoint - row.topLeft() + QPointF(1, 1)).toPoint();
    }
    return image;
}

QStringList VLJobOutlineView::namesOfPromisedFilesDroppedAtDestination(const QString& folder) const
{
    QStringList names;
    if (!m_jobs) {
        return names;
    }
    const QList<VLJobViewItem*> nodes = VLJobViewItem::minimumNodeCoverFromNodesInArray(m_jobs->draggedNodes());
    for (const VLJobViewItem* node : nodes) {
        const std::optional<QString> name = VLJobs::writeArchiveFile(*node, folder);
        if (!name) {
            return {};
        }
        names.append(*name);
    }
    return names;
}

void VLJobOutlineView::startDrag(Qt::DropActions)
{
    if (!m_jobs) {
        return;
    }
    const QList<VLJobViewItem*> items = allSelectedItems();
    if (items.isEmpty()) {
        return;
    }
    endDescriptionEditing();
    auto* drag = new QDrag(this);
    // On X11 a file manager can have the archives written straight into its folder, under names free there.
    drag->setMimeData(m_jobs->writeItems(items, VLX11DirectSaveWindow::forNextDrag()));
    QPoint hotSpot;
    const QImage image = dragImageForRows({rowForItem(items.first())}, &hotSpot);
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(hotSpot);
    }
    // Copy is all that is offered: a receiver must never delete anything here. Our own drop moves the nodes
    // without consulting the offer.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (m_jobs) {
        m_jobs->draggedImageEndedAt();
    }
    clearDropHighlight();
}

void VLJobOutlineView::draggedFilesReleased(const QStringList& files)
{
    // The receiver is never named to a drag source; an offered archive that the receiver, now done, has put in the
    // trash says that the drag ended there. The nodes stay.
    if (std::any_of(files.begin(), files.end(), [](const QString& file) { return VLTrash::holdsFileFrom(file); })) {
        VLLog::write(QStringLiteral("delete the job"));
    }
}

// ---- Drop target ----

QModelIndex VLJobOutlineView::lastVisibleIndex() const
{
    if (!model() || model()->rowCount() == 0) {
        return {};
    }
    QModelIndex last = model()->index(model()->rowCount() - 1, 0);
    while (isExpanded(last) && model()->rowCount(last) > 0) {
        last = model()->index(model()->rowCount(last) - 1, 0, last);
    }
    return last;
}

VLJobOutlineView::Proposal VLJobOutlineView::proposalAt(const QPoint& position) const
{
    Proposal proposal;
    if (!m_jobs) {
        return proposal; // the whole view
    }
    QModelIndex index = indexAt(position);
    // Below the last row is the gap after it.
    const bool belowTheRows = !index.isValid();
    if (belowTheRows) {
        index = lastVisibleIndex();
        if (!index.isValid() || position.y() <= visualRect(index).bottom()) {
            return proposal;
        }
    }
    VLJobViewItem* item = VLJobs::itemForIndex(index);
    if (!item) {
        return proposal;
    }
    const QRect cell = visualRect(index);
    const int y = position.y() - cell.top();
    const int h = cell.height();
    const int level = std::max(0, item->level());
    // Onto a group in the middle of its row; between rows near the edges, and always on a job's row (a job holds no
    // nodes, so its whole height says before or after).
    const int edge = item->isGroup() ? h / 4 : h / 2;
    if (belowTheRows) {
        // Handled below, as the gap after the last row.
    } else if (item->isGroup() && y >= edge && y < h - edge) {
        proposal.item = item;
        proposal.childIndex = -1;
        proposal.highlightRow = rowForIndex(index);
        return proposal;
    } else if (y < edge) {
        const VLJobGroup* parent = item->parent();
        proposal.item = parent == m_jobs->root() ? nullptr : const_cast<VLJobGroup*>(parent);
        proposal.childIndex = item->indexInParent();
        proposal.lineY = cell.top();
        proposal.lineLevel = level;
        return proposal;
    } else if (item->isGroup() && isExpanded(index) && item->asGroup()->numberOfChildren() > 0) {
        proposal.item = item;
        proposal.childIndex = 0;
        proposal.lineY = cell.bottom() + 1;
        proposal.lineLevel = level + 1;
        return proposal;
    }
    // After the row. Where the next row stands further left (or there is none), the gap closes several groups at
    // once; the pointer's horizontal position chooses which of them the nodes land in, as in an outliner: the level
    // whose names begin left of the pointer, from the next row's level to this row's.
    const QModelIndex below = indexBelow(index);
    const int shallowest = below.isValid() ? std::min(level, levelOf(below)) : 0;
    const int pointed = (position.x() + horizontalOffset()) / kIndentation - 1;
    const int chosen = std::clamp(pointed, shallowest, level);
    const VLJobViewItem* after = item;
    while (after->level() > chosen && after->parent() && after->parent() != m_jobs->root()) {
        after = after->parent();
    }
    const VLJobGroup* parent = after->parent();
    proposal.item = parent == m_jobs->root() ? nullptr : const_cast<VLJobGroup*>(parent);
    proposal.childIndex = after->indexInParent() + 1;
    proposal.lineY = cell.bottom() + 1;
    proposal.lineLevel = std::max(0, after->level());
    return proposal;
}

void VLJobOutlineView::clearDropHighlight()
{
    if (m_dropRow != -2) {
        m_dropRow = -2;
        m_dropLineY = -1;
        viewport()->update();
    }
}

void VLJobOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!m_jobs || !(data->hasFormat(VLJobs::jobNodesMimeType()) || data->hasUrls())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VLJobOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class scrolls near the edges; the answer is ours.
    QTreeView::dragMoveEvent(event);
    const QMimeData* data = event->mimeData();
    const Proposal proposal = proposalAt(event->position().toPoint());
    const bool fromHere = !data->hasFormat(VLJobs::jobNodesMimeType()) || event->source() == this;
    const bool allowed =
        m_jobs && fromHere && m_jobs->validateDrop(data, proposal.item, proposal.childIndex) != Qt::IgnoreAction;
    if (allowed) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (m_dropRow != proposal.highlightRow || m_dropLineY != proposal.lineY) {
            m_dropRow = proposal.highlightRow;
            m_dropLineY = proposal.lineY;
            m_dropLineLevel = proposal.lineLevel;
            viewport()->update();
        }
    } else {
        event->ignore();
        clearDropHighlight();
    }
}

void VLJobOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTreeView::dragLeaveEvent(event);
    clearDropHighlight();
}

void VLJobOutlineView::dropEvent(QDropEvent* event)
{
    // Ends the base class's drag state and scrolling, without its handling of the drop.
    QDragLeaveEvent leave;
    QTreeView::dragLeaveEvent(&leave);
    clearDropHighlight();
    const QMimeData* data = event->mimeData();
    const Proposal proposal = proposalAt(event->position().toPoint());
    const bool fromHere = !data->hasFormat(VLJobs::jobNodesMimeType()) || event->source() == this;
    if (!m_jobs || !fromHere || m_jobs->validateDrop(data, proposal.item, proposal.childIndex) == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // Files are taken as copies only: a move would tell the file manager to delete the user's files.
    event->setDropAction(Qt::CopyAction);
    if (m_jobs->acceptDrop(data, proposal.item, proposal.childIndex)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void VLJobOutlineView::drawDropHighlight(QPainter& painter) const
{
    if (m_dropLineY >= 0) {
        // Between rows: an insertion line at the level the nodes will land on.
        const qreal x = (m_dropLineLevel + 1) * kIndentation - horizontalOffset();
        painter.setPen(QPen(kBoxLine, 2));
        painter.setBrush(Qt::white);
        painter.drawLine(QPointF(x + 4, m_dropLineY), QPointF(viewport()->width() - 2, m_dropLineY));
        painter.drawEllipse(QPointF(x, m_dropLineY), 3, 3);
        return;
    }
    if (m_dropRow < 0) {
        const QRectF bounds = QRectF(viewport()->rect()).adjusted(2, 2, -3, -2);
        const QPainterPath box = KRBezierPathCategory::bezierPathWithRoundRectInRect(bounds, 4);
        painter.fillPath(box, kBoxFill);
        painter.strokePath(box, QPen(kBoxLine, 2));
        return;
    }
    const QModelIndex index = indexForRow(m_dropRow);
    const VLJobViewItem* item = VLJobs::itemForIndex(index);
    if (!item || !m_jobs) {
        return;
    }
    const QRect cell = visualRect(index);
    const QRectF row(0, cell.y(), viewport()->width(), cell.height());
    painter.fillRect(row, kRowFill);
    QRectF box(row.x() + 2.5, row.y() + 1.5, row.width() - 5, row.height() - 3);
    box.moveTop(std::round(box.top()));
    box.moveLeft(std::round(box.left()) - 1);
    const QPainterPath path = KRBezierPathCategory::bezierPathWithRoundRectInRect(box, 4);
    painter.fillPath(path, kBoxFill);
    painter.strokePath(path, QPen(kBoxLine, 2));
    const int level = levelOf(index);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const qreal x = row.x() + (level + 1) * kIndentation - horizontalOffset();
    painter.drawImage(QPointF(x + 1, row.y() - 1), m_jobs->imageForItem(item, selected, true));
    if (item->isGroup()) {
        painter.drawImage(QPointF(x - 10, row.y() + 4),
                          VLImages::named(isExpanded(index) ? QStringLiteral("DisclosureDownNormal")
                                                            : QStringLiteral("DisclosureRightNormal"),
                                          devicePixelRatioF()));
    }
}
