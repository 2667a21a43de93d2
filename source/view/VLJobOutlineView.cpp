#include "VLJobOutlineView.h"
#include "VLBuildFlavour.h"

#include "KRBezierPathCategory.h"
#include "VLImages.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLNotificationCenter.h"
#include "VLTrash.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
const QColor kSelectionBlue = QColor::fromRgbF(0.2392f, 0.502f, 0.9137f);
const QColor kRowFill = QColor::fromRgbF(0.9059f, 0.9294f, 0.9647f);
const QColor kBoxFill = QColor::fromRgbF(0.7176f, 0.8f, 0.9373f);
const QColor kBoxLine = QColor::fromRgbF(0.0431f, 0.3294f, 0.8431f);

// Every row has the height the row images are drawn for.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {1, VLJobOutlineView::kRowHeight};
    }
};

QList<int> treePath(const VLJobViewItem* node)
{
    QList<int> path;
    for (const VLJobViewItem* n = node; n && n->parent(); n = n->parent()) {
        path.prepend(n->indexInParent());
    }
    return path;
}

int levelOf(const QModelIndex& index)
{
    const VLJobViewItem* item = VLJobs::itemForIndex(index);
    return item ? std::max(0, item->level()) : 0;
}
} // namespace

VLJobOutlineView::VLJobOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setIndentation(kIndentation);
    setItemDelegate(new RowHeightDelegate(this));
    // Renaming is the title editor's; a double click opens it rather than toggling the group.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setAutoScroll(true);
    // The row images are drawn in black on a light list, whatever the desktop's colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    setPalette(palette);
    // The outline column keeps the width the layout gives it.
    header()->setStretchLastSection(true);
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLJobViewItemUpdatedNotification, this,
            &VLJobOutlineView::redrawCurrentRow);
}

VLJobOutlineView::~VLJobOutlineView()
{
    if (m_jobs) {
        // A drag is a child of this view and goes only after this part of it; the release of its data must not reach
        // here.
        disconnect(m_jobs, nullptr, this, nullptr);
        if (m_jobs->jobsOutlineView() == this) {
            m_jobs->setOutlineView(nullptr);
        }
    }
}

VLJobs* VLJobOutlineView::jobs() const
{
    return m_jobs;
}

void VLJobOutlineView::setModel(QAbstractItemModel* model)
{
    if (m_jobs) {
        cancelTitleEditing();
        disconnect(m_jobs, nullptr, this, nullptr);
        if (m_jobs->jobsOutlineView() == this) {
            m_jobs->setOutlineView(nullptr);
        }
    }
    QTreeView::setModel(model);
    m_jobs = qobject_cast<VLJobs*>(model);
    if (m_jobs) {
        m_jobs->setOutlineView(this);
        connect(m_jobs, &VLJobs::nodesAboutToBeRemoved, this, &VLJobOutlineView::nodesAboutToBeRemoved);
        connect(m_jobs, &QAbstractItemModel::modelAboutToBeReset, this, &VLJobOutlineView::cancelTitleEditing);
        if constexpr (kSecondBuild) {
            connect(m_jobs, &VLJobs::draggedFilesReleased, this, &VLJobOutlineView::draggedFilesReleased);
        }
    }
}

// ---- Expansion, rows and selection ----

void VLJobOutlineView::expandItem(VLJobViewItem* item)
{
    if (m_jobs) {
        expand(m_jobs->indexForItem(item));
    }
}

void VLJobOutlineView::collapseItem(VLJobViewItem* item)
{
    if (m_jobs) {
        collapse(m_jobs->indexForItem(item));
    }
}

QSizeF VLJobOutlineView::rowSizeForItem(const VLJobViewItem*) const
{
    return QSizeF(std::max(viewport()->width(), header()->length()), kRowHeight);
}

bool VLJobOutlineView::isItemExpanded(const VLJobViewItem* item) const
{
    return m_jobs && isExpanded(m_jobs->indexForItem(item));
}

bool VLJobOutlineView::hasRow(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return false;
    }
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) {
        if (!isExpanded(p)) {
            return false;
        }
    }
    return true;
}

QList<VLJobViewItem*> VLJobOutlineView::allSelectedItems() const
{
    QList<VLJobViewItem*> items;
    if (!selectionModel()) {
        return items;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        if (VLJobViewItem* item = VLJobs::itemForIndex(index); item && hasRow(index)) {
            items.append(item);
        }
    }
    // Tree order is row order.
    std::sort(items.begin(), items.end(),
              [](const VLJobViewItem* a, const VLJobViewItem* b) { return treePath(a) < treePath(b); });
    return items;
}

VLJobViewItem* VLJobOutlineView::selectedItem() const
{
    const QList<VLJobViewItem*> items = allSelectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void VLJobOutlineView::selectItems(const QList<VLJobViewItem*>& items, bool byExtendingSelection)
{
    if (!m_jobs || !selectionModel()) {
        return;
    }
    QItemSelection selection;
    QModelIndex last;
    for (const VLJobViewItem* item : items) {
        const QModelIndex index = m_jobs->indexForItem(item);
        if (hasRow(index)) {
            selection.select(index, index);
            last = index;
        }
    }
    const QItemSelectionModel::SelectionFlags rows = QItemSelectionModel::Rows;
    selectionModel()->select(
        selection, (byExtendingSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | rows);
    if (last.isValid()) {
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        scrollTo(last);
    }
}

int VLJobOutlineView::rowForIndex(const QModelIndex& target) const
{
    if (!target.isValid() || !model() || !hasRow(target)) {
        return -1;
    }
    int row = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i), ++row) {
        if (i == target) {
            return row;
        }
    }
    return -1;
}

int VLJobOutlineView::rowForItem(const VLJobViewItem* item) const
{
    return m_jobs ? rowForIndex(m_jobs->indexForItem(item)) : -1;
}

QModelIndex VLJobOutlineView::indexForRow(int row) const
{
    if (row < 0 || !model()) {
        return {};
    }
    QModelIndex i = model()->index(0, 0);
    for (int r = 0; i.isValid() && r < row; ++r) {
        i = indexBelow(i);
    }
    return i;
}

int VLJobOutlineView::numberOfRows() const
{
    if (!model()) {
        return 0;
    }
    int rows = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i)) {
        ++rows;
    }
    return rows;
}

int VLJobOutlineView::selectedRow() const
{
    return rowForItem(selectedItem());
}

void VLJobOutlineView::selectRow(int row)
{
    const QModelIndex index = indexForRow(row);
    if (!index.isValid() || !selectionModel()) {
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void VLJobOutlineView::redrawCurrentRow()
{
    viewport()->update();
}

void VLJobOutlineView::nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes)
{
    if (m_editingItem && m_editingItem->isDescendantOfNodeInArray(nodes)) {
        cancelTitleEditing();
    }
}

// ---- Keyboard, mouse, focus ----

void VLJobOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
    } else if (event->key() == Qt::Key_Right && !(event->modifiers() & ~Qt::KeypadModifier)) {
        focusNextPrevChild(true);
    }
    QTreeView::keyPressEvent(event);
}

void VLJobOutlineView::mousePressEvent(QMouseEvent* event)
{
    m_mouseDownPoint = event->position();
    const QModelIndex index = indexAt(event->position().toPoint());
    // The row under the mouse becomes the selection at once, so that it is what a drag carries. Ctrl and Shift, and
    // a press on a row that is already selected, keep a multiple selection: that is how several nodes are dragged.
    const bool extending = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (index.isValid() && event->button() == Qt::LeftButton && !extending && selectionModel() &&
        !selectionModel()->isSelected(index)) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QTreeView::mousePressEvent(event);
}

void VLJobOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as this event alone.
    m_mouseDownPoint = event->position();
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(m_mouseDownPoint.toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        openTitleEditor(VLJobs::itemForIndex(index));
    }
}

void VLJobOutlineView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
    // Qt gives the focus back when the window is activated again or a menu closes: the list did not become the
    // user's choice then.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLUpdateInspectorPanelNotification(this);
    }
}

void VLJobOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void VLJobOutlineView::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

void VLJobOutlineView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // A new width would leave the editor at a size the list no longer has.
    endDescriptionEditing();
}

bool VLJobOutlineView::isActive() const
{
    const QWidget* focus = QApplication::focusWidget();
    return window()->isActiveWindow() && focus && (focus == this || isAncestorOf(focus));
}

// ---- Drawing ----

void VLJobOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_jobs) {
        return;
    }
    const VLJobViewItem* item = VLJobs::itemForIndex(index);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    if (selected) {
        painter->drawImage(
            QRectF(row),
            VLImages::named(isActive() ? QStringLiteral("blueBar") : QStringLiteral("grayBar"), devicePixelRatioF()));
    }
    const int level = levelOf(index);
    drawBranches(painter, QRect(-horizontalOffset(), row.y(), (level + 1) * kIndentation, row.height()), index);
    const QImage image = m_jobs->imageForItem(item, selected, false);
    const QRect cell = visualRect(index);
    // Aligned bottom-left in the cell, not scaled.
    painter->drawImage(QPointF(cell.x(), row.bottom() + 1 - image.deviceIndependentSize().height()), image);
}

void VLJobOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const VLJobViewItem* item = VLJobs::itemForIndex(index);
    if (!item || !item->isGroup()) {
        return;
    }
    const QImage triangle = VLImages::named(isExpanded(index) ? QStringLiteral("DisclosureDownNormal")
                                                              : QStringLiteral("DisclosureRightNormal"),
                                            devicePixelRatioF());
    const int level = levelOf(index);
    painter->drawImage(QPointF(rect.x() + (level + 1) * kIndentation - 10, rect.y() + 5), triangle);
}

void VLJobOutlineView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (m_dropRow == -2) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    drawDropHighlight(painter);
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

// ---- Title editor ----

VLFieldEditorTextView* VLJobOutlineView::jobTitleEditor()
{
    if (!m_editor) {
        m_editor = new VLFieldEditorTextView(viewport());
        m_editor->hide();
        m_editor->setNotifyObject(this);
        m_editor->resize(100, 100);
        QFont font = VLJobs::rowFont(false);
        // The row images measure at 96 dpi; the editor's text has the same size on this screen.
        font.setPointSizeF(font.pointSizeF() * 96.0 / std::max(1, logicalDpiY()));
        m_editor->setFont(font);
        m_editor->document()->setDocumentMargin(1);
        connect(m_editor, &QPlainTextEdit::textChanged, this, &VLJobOutlineView::updateEditorWidth);
        connect(m_editor, &VLFieldEditorTextView::returnPressed, this, &VLJobOutlineView::endDescriptionEditing);
        connect(m_editor, &VLFieldEditorTextView::tabPressed, this, &VLJobOutlineView::endDescriptionEditing);
        connect(m_editor, &VLFieldEditorTextView::cancelled, this, &VLJobOutlineView::cancelTitleEditing);
    }
    return m_editor;
}

#if !TARNWICK_SECOND_BUILD
void VLJobOutlineView::startEditingTitleOfJobItem(VLJobViewItem* item)
{
    openTitleEditor(item);
}
#endif

void VLJobOutlineView::openTitleEditor(VLJobViewItem* item)
{
    if (!m_jobs || !item) {
        return;
    }
    endDescriptionEditing();
    const QModelIndex index = m_jobs->indexForItem(item);
    if (!hasRow(index)) {
        return;
    }
    scrollTo(index);
    VLFieldEditorTextView* editor = jobTitleEditor();
    const QRect cell = visualRect(index);
    const int level = std::max(0, item->level());
    const int x = cell.x() + 18 + 3 * level + 3;
    const int widest = std::max(20, viewport()->width() - x);
    editor->setGeometry(x, cell.y(), std::clamp(cell.width(), 20, widest), cell.height());
    m_editingItem = item;
    m_editingJobTitle = true;
    {
        // The editor opens at the cell's width; it follows the text from the first edit on.
        const QSignalBlocker blocker(editor);
        editor->setText(item->displayName());
    }
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void VLJobOutlineView::updateEditorWidth()
{
    if (!m_editingJobTitle || !m_editor) {
        return;
    }
    const QFontMetricsF metrics(VLJobs::rowFont(false), m_editor);
    const int w = int(std::floor(metrics.horizontalAdvance(m_editor->text()) * logicalDpiY() / 96.0));
    const QModelIndex first = model() ? model()->index(0, 0) : QModelIndex();
    const int columnWidth = first.isValid() ? visualRect(first).width() : viewport()->width();
    // In a narrow list the room can come out below zero; the editor keeps a usable width.
    const int widest = std::max(20, columnWidth - m_editor->x() + 15);
    viewport()->update(m_editor->geometry());
    m_editor->resize(std::max(20, std::min(w + 9, widest)), m_editor->height());
}

void VLJobOutlineView::endDescriptionEditing()
{
    if (!m_editingJobTitle) {
        return;
    }
    m_editingJobTitle = false;
    const QString text = m_editor->text();
    VLJobViewItem* item = m_editingItem;
    m_editingItem = nullptr;
    if (item && !text.isEmpty()) {
        item->setDisplayName(text);
    }
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    viewport()->update();
    if (hadFocus) {
        // The list takes the keyboard back once the editor is gone; a commit because the user clicked elsewhere
        // leaves the focus where the user put it.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLJobOutlineView::cancelTitleEditing()
{
    if (!m_editingJobTitle) {
        return;
    }
    m_editingJobTitle = false;
    m_editingItem = nullptr;
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    viewport()->update();
    if (hadFocus) {
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
}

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
    drag->setMimeData(m_jobs->writeItems(items));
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
