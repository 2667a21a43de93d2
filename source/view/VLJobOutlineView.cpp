#include "VLJobOutlineView.h"
#include "VLBuildFlavour.h"

#include "VLImages.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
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

int VLJobOutlineView::levelOf(const QModelIndex& index)
{
    const VLJobViewItem* item = VLJobs::itemForIndex(index);
    return item ? std::max(0, item->level()) : 0;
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
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Renaming, the keyboard's way to what a double click does; the list's own use of Return (activating the
        // row) has no meaning here.
        renameSelectedItem();
        event->accept();
        return;
    }
    const bool shiftOnly = (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    if ((plain && event->key() == Qt::Key_Menu) || (shiftOnly && event->key() == Qt::Key_F10)) {
        // The X11 platform turns the Menu key into a context menu event itself, before the key arrives (which then
        // goes to the open menu); Shift+F10, and the Menu key elsewhere, come here as keys.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, keyboardContextMenuPosition(), {}, event->modifiers());
        contextMenuEvent(&menuEvent);
        event->accept();
        return;
    }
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
    } else if (!index.isValid() && event->button() == Qt::RightButton && !extending && selectionModel()) {
        // A right click on a row selects it as the standard handling does; below the rows the menu is the list's
        // own, and nothing in it acts on a row the user did not point at.
        selectionModel()->clearSelection();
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
    // On a selection bar the triangle is white, as the name is: the grey one has the bar's brightness.
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QString name = QStringLiteral("Disclosure") +
                         (isExpanded(index) ? QStringLiteral("Down") : QStringLiteral("Right")) +
                         (selected ? QStringLiteral("Selected") : QStringLiteral("Normal"));
    const QImage triangle = VLImages::named(name, devicePixelRatioF());
    const int level = levelOf(index);
    painter->drawImage(QPointF(rect.x() + (level + 1) * kIndentation - 10, rect.y() + 5), triangle);
}

void VLJobOutlineView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    const bool empty = !model() || model()->rowCount() == 0;
    if (!empty && m_dropRow == -2) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (empty) {
        drawEmptyListHint(painter);
    }
    if (m_dropRow != -2) {
        drawDropHighlight(painter);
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

void VLJobOutlineView::renameSelectedItem()
{
    const QModelIndex current = currentIndex();
    VLJobViewItem* item = selectionModel() && selectionModel()->isSelected(current) && hasRow(current)
                              ? VLJobs::itemForIndex(current)
                              : selectedItem();
    if (item) {
        openTitleEditor(item);
    }
}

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
