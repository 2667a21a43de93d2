#include "VLTaskTable.h"
#include "VLBuildFlavour.h"

#include "KRUtility.h"
#include "VLCalendarFormatter.h"
#include "VLDatePickerView.h"
#include "VLImages.h"
#include "VLNoteEditView.h"
#include "VLNotificationCenter.h"
#include "VLPrefsWindowController.h"
#include "KRBezierPathCategory.h"
#include "VLStepper.h"
#include "VLTableHeaderView.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLUserDefaults.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

namespace {
using Column = VLTaskArrayController::Column;

const QColor kSelectedActive = QColor::fromRgbF(0.2392f, 0.502f, 0.9137f);
const QColor kSelectedInactive = QColor::fromRgbF(0.7529f, 0.7529f, 0.7529f);
const QColor kStripe = QColor::fromRgbF(0.9294f, 0.9529f, 0.9961f);
const QColor kStripeGraphite = QColor::fromRgbF(0.9412f, 0.9412f, 0.9412f);
const QString kEllipsis = QStringLiteral("...");

constexpr int kTimeColumnWidth = 76;
constexpr int kNoteColumnWidth = 40;

int truncatedWidth(const QFont& font, const QString& text)
{
    return int(QFontMetricsF(font).horizontalAdvance(text));
}

QFont withSpacing(QFont font, qreal spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// Draws `text` with the top of its line box at `top`.
void drawTextAt(QPainter& painter, const QFont& font, qreal x, qreal top, const QString& text)
{
    painter.setFont(font);
    painter.drawText(QPointF(x, top + QFontMetricsF(font).ascent()), text);
}

// Draws `text` with the bottom of its line box at `bottom`.
void drawTextAbove(QPainter& painter, const QFont& font, qreal x, qreal bottom, const QString& text)
{
    painter.setFont(font);
    painter.drawText(QPointF(x, bottom - QFontMetricsF(font).descent()), text);
}

QString timeText(const VLTask& task)
{
    // The rounded seconds, as the reports count them.
    return KRUtility::timeFromSeconds(KRUtility::wholeSeconds(task.seconds()));
}
} // namespace

struct VLTaskTable::RowContext
{
    QFont font;
    bool active = false;
    bool dateShown = false;
    bool noteShown = false;
    QColor stripe;
    QColor segmentColor;
    int descriptionEditorRow = -1;
    std::shared_ptr<VLCalendarFormatter> dateFormatter;
    QImage note;
};

VLTaskTable::VLTaskTable(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("taskTable"));
    setHorizontalHeader(new VLTableHeaderView(Qt::Horizontal, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(false);
    setAutoScroll(true);
    setFocusPolicy(Qt::StrongFocus);

    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this, &VLTaskTable::redrawCurrentRow);
    connect(center, &VLNotificationCenter::VLDateFormatChangedNotification, this, &VLTaskTable::dateFormatWasUpdated);

    QHeaderView* header = horizontalHeader();
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        if (m_arrayController) {
            m_arrayController->sort(column, order);
        }
    });
    // The editors lie over cells: they follow the cells when columns change width or place.
    connect(header, &QHeaderView::sectionResized, this, &VLTaskTable::layoutEditors);
    connect(header, &QHeaderView::sectionMoved, this, &VLTaskTable::layoutEditors);
}

VLTaskTable::~VLTaskTable()
{
    if (m_arrayController && m_arrayController->tableView() == this) {
        m_arrayController->setTableView(nullptr);
    }
}

void VLTaskTable::setArrayController(VLTaskArrayController* controller)
{
    if (m_arrayController) {
        disconnect(m_arrayController, nullptr, this, nullptr);
    }
    m_arrayController = controller;
    setModel(controller);
    if (!controller) {
        return;
    }
    // The table and the controller share one selection, so that the controller answers for what the user sees.
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(controller->selectionModel());
    if (own && own != controller->selectionModel() && own->parent() == this) {
        delete own;
    }
    controller->setTableView(this);
    // Rows that go, move or are replaced take their editors with them; the edit in progress is kept first.
    connect(controller, &QAbstractItemModel::rowsAboutToBeRemoved, this, &VLTaskTable::endAllEditing);
    connect(controller, &QAbstractItemModel::modelAboutToBeReset, this, &VLTaskTable::endAllEditing);
    connect(controller, &QAbstractItemModel::layoutAboutToBeChanged, this, &VLTaskTable::endAllEditing);
    connect(controller, &VLTaskArrayController::sortDescriptorsChanged, this, &VLTaskTable::sortDescriptorsChanged);

    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    header->setSectionResizeMode(Column::TimeColumn, QHeaderView::Interactive);
    header->resizeSection(Column::TimeColumn, kTimeColumnWidth);
    header->setSectionResizeMode(Column::DateColumn, QHeaderView::Fixed);
    const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
        QStringLiteral("values.dateFormat")));
    header->resizeSection(Column::DateColumn, VLPrefsWindowController::dateFormatWidth(format));
    header->setSectionResizeMode(Column::NoteColumn, QHeaderView::Fixed);
    header->resizeSection(Column::NoteColumn, kNoteColumnWidth);
    header->setSectionResizeMode(Column::DescriptionColumn, QHeaderView::Stretch);
    m_isDateColumnVisible = !header->isSectionHidden(Column::DateColumn);
    m_isNoteColumnVisible = !header->isSectionHidden(Column::NoteColumn);
}

VLTask* VLTaskTable::taskAtRow(int row) const
{
    return m_arrayController ? m_arrayController->taskAtRow(row) : nullptr;
}

// ---- geometry and redraws -------------------------------------------------------------------------------------

QRect VLTaskTable::cellRect(int row, int column) const
{
    return QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column), rowHeight(row));
}

QRect VLTaskTable::rowRect(int row) const
{
    return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

void VLTaskTable::updateCell(int row, int column)
{
    if (row >= 0) {
        viewport()->update(cellRect(row, column));
    }
}

void VLTaskTable::updateRow(int row)
{
    if (row >= 0) {
        viewport()->update(rowRect(row));
    }
}

QRect VLTaskTable::fieldCell(int row, Field field) const
{
    switch (field) {
    case Field::Time:
        return cellRect(row, Column::TimeColumn);
    case Field::Date:
        return cellRect(row, Column::DateColumn);
    case Field::Note:
        return cellRect(row, Column::NoteColumn);
    case Field::Description:
        break;
    }
    return cellRect(row, Column::DescriptionColumn);
}

void VLTaskTable::updateField(int row, Field field)
{
    if (row >= 0) {
        viewport()->update(fieldCell(row, field));
    }
}

int VLTaskTable::rowOfTask(const VLTask* task) const
{
    return m_arrayController && task ? m_arrayController->rowOfTask(task) : -1;
}

int VLTaskTable::rowOfEditingTask() const
{
    return rowOfTask(editingTask());
}

void VLTaskTable::redrawCurrentRow()
{
    if (m_arrayController) {
        updateRow(m_arrayController->selectionIndex());
    }
}

void VLTaskTable::setCurrentDateNeedsDisplay()
{
    const int row = editingTask() ? rowOfEditingTask() : (m_arrayController ? m_arrayController->selectionIndex() : -1);
    updateCell(row, Column::DateColumn);
}

void VLTaskTable::setCurrentNoteNeedsDisplay()
{
    const int row = editingTask() ? rowOfEditingTask() : (m_arrayController ? m_arrayController->selectionIndex() : -1);
    updateCell(row, Column::NoteColumn);
}

void VLTaskTable::setCurrentDescriptionNeedsDisplay()
{
    const int row = editingTask() ? rowOfEditingTask() : (m_arrayController ? m_arrayController->selectionIndex() : -1);
    updateCell(row, Column::DescriptionColumn);
}

void VLTaskTable::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&)
{
    // Only the rows that changed: a tick repaints one row, never the table.
    if (!topLeft.isValid() || !bottomRight.isValid()) {
        return;
    }
    const int first = std::max(topLeft.row(), rowAt(0) < 0 ? 0 : rowAt(0));
    const int lastVisible = rowAt(viewport()->height() - 1);
    const int last = lastVisible < 0 ? bottomRight.row() : std::min(bottomRight.row(), lastVisible);
    if (last < first) {
        return;
    }
    viewport()->update(QRect(0, rowViewportPosition(first), viewport()->width(),
                             rowViewportPosition(last) + rowHeight(last) - rowViewportPosition(first)));
}

void VLTaskTable::dateFormatWasUpdated()
{
    // A hidden column keeps its width; it shows with it.
    if (m_isDateColumnVisible) {
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        horizontalHeader()->resizeSection(Column::DateColumn, VLPrefsWindowController::dateFormatWidth(format));
    }
    viewport()->update();
}

void VLTaskTable::sortDescriptorsChanged()
{
    if (!m_arrayController) {
        return;
    }
    QHeaderView* header = horizontalHeader();
    const QSignalBlocker blocker(header);
    header->setSortIndicator(m_arrayController->sortColumn(), m_arrayController->sortOrder());
    header->viewport()->update();
}

// ---- columns --------------------------------------------------------------------------------------------------

QMenu* VLTaskTable::columnMenu() const
{
    if (!m_columnMenu) {
        auto* self = const_cast<VLTaskTable*>(this);
        m_columnMenu = new QMenu(tr("Columns"), self);
        m_columnMenu->setObjectName(QStringLiteral("columnMenu"));
        QAction* date = m_columnMenu->addAction(tr("Date"), self, &VLTaskTable::toggleDateColumn);
        date->setObjectName(QStringLiteral("toggleDateColumn"));
        date->setCheckable(true);
        QAction* note = m_columnMenu->addAction(tr("Note"), self, &VLTaskTable::toggleNoteColumn);
        note->setObjectName(QStringLiteral("toggleNoteColumn"));
        note->setCheckable(true);
        connect(m_columnMenu, &QMenu::aboutToShow, self, [this] { updateColumnMenu(); });
    }
    updateColumnMenu();
    return m_columnMenu;
}

void VLTaskTable::updateColumnMenu() const
{
    if (!m_columnMenu) {
        return;
    }
    const QList<QAction*> actions = m_columnMenu->actions();
    actions.at(0)->setChecked(m_isDateColumnVisible);
    actions.at(1)->setChecked(m_isNoteColumnVisible);
}

void VLTaskTable::toggleDateColumn()
{
    QHeaderView* header = horizontalHeader();
    if (m_isDateColumnVisible) {
        header->hideSection(Column::DateColumn);
        m_isDateColumnVisible = false;
    } else {
        header->showSection(Column::DateColumn);
        // Just after the time column.
        const int from = header->visualIndex(Column::DateColumn);
        const int time = header->visualIndex(Column::TimeColumn);
        header->moveSection(from, from < time ? time : time + 1);
        m_isDateColumnVisible = true;
    }
    updateColumnMenu();
    viewport()->update();
}

void VLTaskTable::toggleNoteColumn()
{
    QHeaderView* header = horizontalHeader();
    if (m_isNoteColumnVisible) {
        header->hideSection(Column::NoteColumn);
        m_isNoteColumnVisible = false;
    } else {
        header->showSection(Column::NoteColumn);
        // Just before the description column.
        const int from = header->visualIndex(Column::NoteColumn);
        const int description = header->visualIndex(Column::DescriptionColumn);
        header->moveSection(from, from < description ? description - 1 : description);
        m_isNoteColumnVisible = true;
    }
    updateColumnMenu();
    viewport()->update();
}

void VLTaskTable::openTimeEditor(int row)
{
    if (!stepper()) {
        // The first stepper starts from a table that edits nothing.
        m_popUps.forgetEditing();
    }
    m_timeEditor.open(row);
}

// ---- description editing --------------------------------------------------------------------------------------

void VLTaskTable::startEditingDescriptionForRow(int row)
{
    VLTask* task = taskAtRow(row);
    if (!task) {
        return;
    }
    if (editingDescription()) {
        endDescriptionEditing();
    }
    // The editor edits the task of its row, and that row alone is selected.
    if (m_arrayController &&
        (m_arrayController->selectionIndex() != row || selectionModel()->selectedRows().size() != 1)) {
        m_arrayController->setSelectionIndex(row);
    }
    m_popUps.openDescriptionEditor(row, task);
}

void VLTaskTable::layoutEditors()
{
    if (editingDescription()) {
        m_popUps.hugDescriptionEditor();
    }
    m_timeEditor.layout();
}

void VLTaskTable::endAllEditing()
{
    endDescriptionEditing();
    closeDateWindow();
    closeNoteWindow();
    m_timeEditor.endAll();
}

// ---- mouse ----------------------------------------------------------------------------------------------------

void VLTaskTable::handleMouseDown(QMouseEvent* event, bool doubleClick)
{
    const QPoint point = event->position().toPoint();
    m_pressPassedOn = false;
    if (editing() == NoSegment) {
        if (doubleClick) {
            // An editor opened by a double click edits the row under the pointer, and only that row is selected.
            const int row = rowAt(point.y());
            if (row >= 0 && m_arrayController) {
                m_arrayController->setSelectionIndex(row);
            }
        } else {
            QTableView::mousePressEvent(event);
            m_pressPassedOn = true;
        }
    }
    m_mouseDownPoint = event->position();
    const int column = columnAt(point.x());
    const int row = rowAt(point.y());

    if (doubleClick && row >= 0 && event->button() == Qt::LeftButton) {
        switch (column) {
        case Column::TimeColumn:
            openTimeEditor(row);
            break;
        case Column::DateColumn:
            m_popUps.openDateWindow(row);
            break;
        case Column::NoteColumn:
            m_popUps.openNoteWindow(row);
            break;
        case Column::DescriptionColumn:
            startEditingDescriptionForRow(row);
            break;
        default:
            break;
        }
    }
    if (editingDescription() && m_arrayController && m_arrayController->selectionIndex() != row) {
        if constexpr (kSecondBuild) {
            // The editor is only taken away; its loss of the focus is what stores the text.
            m_popUps.removeDescriptionEditor();
        } else {
            endDescriptionEditing();
        }
    }
    if (editing() != NoSegment && column == Column::TimeColumn && row == editingRow()) {
        m_timeEditor.chooseSegmentAt(point.x());
        return;
    }
    if (editing() != NoSegment) {
        // A click anywhere else ends the time edit and then does what it does.
        m_timeEditor.end();
        QTableView::mousePressEvent(event);
        m_pressPassedOn = true;
    }
}

void VLTaskTable::mousePressEvent(QMouseEvent* event)
{
    handleMouseDown(event, false);
}

void VLTaskTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    handleMouseDown(event, true);
}

void VLTaskTable::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressPassedOn) {
        QTableView::mouseMoveEvent(event);
    }
}

void VLTaskTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressPassedOn) {
        QTableView::mouseReleaseEvent(event);
    }
    m_pressPassedOn = true;
}

// ---- keys -----------------------------------------------------------------------------------------------------

bool VLTaskTable::event(QEvent* event)
{
    // Tab and Backtab choose the time segment while a time is edited, instead of moving the focus.
    // The second build leaves them to the table's standard handling.
    if (event->type() == QEvent::KeyPress && editing() != NoSegment && !kSecondBuild) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            m_timeEditor.cycleSegment(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            key->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void VLTaskTable::keyPressEvent(QKeyEvent* event)
{
    keyDown(event);
}

void VLTaskTable::keyDown(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space) {
        // Consumed: the toolkit's own use of Space (selection toggling, type-ahead) would end a time edit.
        Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (editing() != NoSegment) {
            m_timeEditor.end();
        } else if (editingDate()) {
            closeDateWindow();
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Left && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // Left goes back to the view before the table, as the key-view loop runs.
        event->accept();
        focusNextPrevChild(true);
        return;
    }
    if (editing() != NoSegment) {
        const QString text = event->text();
        if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')) {
            // Consumed: type-ahead would move the selection and end the edit.
            m_timeEditor.typeDigit(text.at(0).unicode() - '0');
            event->accept();
            return;
        }
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !kSecondBuild) {
            m_timeEditor.cycleSegment(key == Qt::Key_Backtab);
            event->accept();
            return;
        }
    }
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && m_arrayController && editing() == NoSegment) {
        event->accept();
        m_arrayController->remove();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- focus, activation, size ----------------------------------------------------------------------------------

void VLTaskTable::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLUpdateInspectorPanelNotification(this);
    }
    viewport()->update();
}

void VLTaskTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void VLTaskTable::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void VLTaskTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The viewport's own resizes (a scroll bar coming or going) arrive here too; only the table's frame counts.
    if (size() != m_frameSize) {
        const bool first = !m_frameSize.isValid();
        m_frameSize = size();
        if (!first) {
            endAllEditing();
        }
    }
}

bool VLTaskTable::isActive() const
{
    const QWidget* focus = QApplication::focusWidget();
    const bool keyWindow = window()->isActiveWindow();
    const bool focused = focus && (focus == this || isAncestorOf(focus));
    return (focused && keyWindow) || editingDate() || editingNote() || (editingDescription() && keyWindow);
}

// ---- drawing --------------------------------------------------------------------------------------------------

QFont VLTaskTable::rowFont(const QPaintDevice* device)
{
    // 11.5 pixels, whatever the device's logical resolution.
    QFont font = QApplication::font();
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(11.5 * 72.0 / dpi);
    return font;
}

VLTaskTable::FittedText VLTaskTable::fitDescription(const QString& description, const QFont& font, int cellWidth)
{
    const int available = cellWidth - 4;
    if (truncatedWidth(font, description) <= available) {
        return {description, 0.0};
    }
    if (truncatedWidth(withSpacing(font, -0.25), description) <= available) {
        // Slightly too wide: tighten in small steps until it fits.
        for (int step = 1; step <= 10; ++step) {
            const qreal spacing = -0.025 * step;
            if (truncatedWidth(withSpacing(font, spacing), description) <= available) {
                return {description, spacing};
            }
        }
        return {description, -0.25};
    }
    const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(kEllipsis);
    if (ellipsis >= available) {
        return {kEllipsis, 0.0};
    }
    // The longest start of the text that fits before "...": found by halving, which gives what removing one
    // character at a time gives, at a cost that does not grow with a long description's length.
    const QFontMetricsF metrics(font);
    auto fits = [&](qsizetype length) {
        return int(metrics.horizontalAdvance(description.left(length))) + ellipsis <= available;
    };
    qsizetype low = 0;
    qsizetype high = 64;
    while (high < description.size() && fits(high)) {
        low = high;
        high *= 2;
    }
    high = std::min(high, description.size() - 1);
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // Never split a surrogate pair.
    if (low > 0 && description.at(low - 1).isHighSurrogate()) {
        --low;
    }
    return {QStringLiteral("%1%2").arg(description.left(low), kEllipsis), 0.0};
}

VLTaskTable::RowContext VLTaskTable::rowContext(const QPaintDevice* device) const
{
    RowContext context;
    context.font = rowFont(device);
    context.active = isActive();
    context.dateShown = m_isDateColumnVisible && !isColumnHidden(Column::DateColumn);
    context.noteShown = m_isNoteColumnVisible && !isColumnHidden(Column::NoteColumn);
    context.stripe = VLUserDefaults::standardUserDefaults()->integerForKey(QStringLiteral("AppleAquaColorVariant")) == 6
                         ? kStripeGraphite
                         : kStripe;
    // A light form of the highlight, so that the black digits over it stay readable.
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    context.segmentColor =
        QColor((highlight.red() + 2 * 255) / 3, (highlight.green() + 2 * 255) / 3, (highlight.blue() + 2 * 255) / 3);
    context.descriptionEditorRow = editingDescription() ? rowOfEditingTask() : -1;
    if (context.dateShown) {
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        context.dateFormatter =
            std::make_shared<VLCalendarFormatter>(VLPrefsWindowController::dateFormatString(format));
    }
    if (context.noteShown) {
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        context.note = VLImages::named(QStringLiteral("note"), ratio);
    }
    return context;
}

void VLTaskTable::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, Qt::white);
    m_paintedRows = 0;
    if (!m_arrayController || m_arrayController->rowCount() == 0) {
        return;
    }
    const int first = rowAt(area.top());
    if (first >= 0) {
        int last = rowAt(area.bottom());
        if (last < 0) {
            last = m_arrayController->rowCount() - 1;
        }
        const RowContext context = rowContext(viewport());
        for (int row = first; row <= last; ++row) {
            drawRow(painter, row, context);
            ++m_paintedRows;
        }
    }
    if (m_dropRow >= 0) {
        const int y = m_dropRow < m_arrayController->rowCount()
                          ? rowViewportPosition(m_dropRow)
                          : rowViewportPosition(m_dropRow - 1) + rowHeight(m_dropRow - 1) - 1;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kSelectedActive, 2));
        painter.setBrush(Qt::white);
        painter.drawLine(QPointF(8, y), QPointF(viewport()->width(), y));
        painter.drawEllipse(QPointF(5, y), 3, 3);
    }
}

void VLTaskTable::drawRow(QPainter& painter, int row) const
{
    drawRow(painter, row, rowContext(painter.device()));
}

void VLTaskTable::drawRow(QPainter& painter, int row, const RowContext& context) const
{
    const VLTask* task = taskAtRow(row);
    if (!task) {
        return;
    }
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
    const QRect rowArea = rowRect(row);
    const QRect time = cellRect(row, Column::TimeColumn);
    const QRect date = cellRect(row, Column::DateColumn);
    const QRect note = cellRect(row, Column::NoteColumn);
    const QRect description = cellRect(row, Column::DescriptionColumn);

    if (selected) {
        painter.fillRect(rowArea, context.active ? kSelectedActive : kSelectedInactive);
    } else {
        painter.fillRect(rowArea, row % 2 == 0 ? QColor(Qt::white) : context.stripe);
    }
    const QColor textColour = selected && context.active ? QColor(Qt::white) : QColor(Qt::black);
    painter.setPen(textColour);

    if (editing() != NoSegment && row == editingRow()) {
        m_timeEditor.drawCell(painter, time, context.font, timeText(*task), context.segmentColor);
        painter.setPen(textColour);
    } else {
        drawTextAt(painter, context.font, time.left() + 3, time.top() + 4, timeText(*task));
    }
    if (context.dateShown && context.dateFormatter) {
        painter.save();
        painter.setClipRect(date);
        drawTextAt(painter, context.font, date.left() + 2, date.top() + 4,
                   context.dateFormatter->stringFromDate(task->date()));
        painter.restore();
    }
    if (row != context.descriptionEditorRow) {
        const FittedText fitted = fitDescription(task->VL_TASK_DESCRIPTION(), context.font, description.width());
        drawTextAt(painter, withSpacing(context.font, fitted.spacing), description.left() + 2, description.top() + 3,
                   fitted.text);
    }
    if (context.noteShown && !task->note().isEmpty() && !context.note.isNull()) {
        const QSizeF size = context.note.deviceIndependentSize();
        painter.drawImage(QPointF(note.left() + note.width() / 2.0 - size.width() / 2.0, note.top() + 2), context.note);
    }
}

QImage VLTaskTable::imageForRow(int row, bool selected) const
{
    const VLTask* task = taskAtRow(row);
    const QRect area = rowRect(row);
    const qreal ratio = devicePixelRatioF();
    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (!task) {
        return image;
    }
    QPainter painter(&image);
    const RowContext context = rowContext(&image);
    const int H = area.height();
    // The picture's texts sit on the cell bottoms, counted upwards: y = H - offset.
    const QRect time = cellRect(row, Column::TimeColumn).translated(-area.topLeft());
    const QRect date = cellRect(row, Column::DateColumn).translated(-area.topLeft());
    const QRect note = cellRect(row, Column::NoteColumn).translated(-area.topLeft());
    const QRect description = cellRect(row, Column::DescriptionColumn).translated(-area.topLeft());
    painter.setPen(Qt::black);
    drawTextAbove(painter, context.font, time.left() + 4, H - 3, timeText(*task));
    if (context.dateShown && context.dateFormatter) {
        drawTextAbove(painter, context.font, date.left() + 3, H - 3,
                      context.dateFormatter->stringFromDate(task->date()));
    }
    if (!(selected && editingDescription() && rowOfEditingTask() == row)) {
        const FittedText fitted = fitDescription(task->VL_TASK_DESCRIPTION(), context.font, description.width());
        drawTextAbove(painter, withSpacing(context.font, fitted.spacing), description.left() + 3, H - 4, fitted.text);
    }
    if (context.noteShown && !task->note().isEmpty() && !context.note.isNull()) {
        const QSizeF size = context.note.deviceIndependentSize();
        painter.drawImage(QPointF(note.left() + note.width() / 2.0 - size.width() / 2.0 + 1, H - 3 - size.height()),
                          context.note);
    }
    return image;
}

QImage VLTaskTable::dragImageForRows(const std::vector<int>& rows, const QPoint& pointer, QPoint* hotSpot)
{
    if (rows.empty()) {
        return {};
    }
    const QRect area = rowRect(rows.front());
    const qreal ratio = devicePixelRatioF();
    QImage image(QSize(area.width() + 2, area.height() + 2) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape =
            KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(0.5, 0.5, area.width(), area.height()), 20);
        QColor fill = kSelectedActive;
        fill.setAlphaF(0.15f);
        painter.fillPath(shape, fill);
        QColor stroke = kSelectedActive;
        stroke.setAlphaF(0.5f);
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(shape);
        painter.setOpacity(0.6);
        // The row's picture sits at the bottom-left of the image.
        painter.drawImage(QPointF(0, 2), imageForRow(rows.front(), false));
    }
    m_mouseDownPoint = pointer;
    if (hotSpot) {
        // The image lies exactly over the dragged row.
        const QPointF centre = QRectF(area).center();
        const QPointF topLeft(centre.x() - (area.width() + 2) / 2.0, centre.y() - (area.height() + 2) / 2.0);
        *hotSpot = (QPointF(pointer) - topLeft).toPoint();
    }
    return image;
}

// ---- drag and drop --------------------------------------------------------------------------------------------

void VLTaskTable::startDrag(Qt::DropActions)
{
    if (!m_arrayController) {
        return;
    }
    const std::vector<int> rows = m_arrayController->selectedRows();
    if (rows.empty()) {
        return;
    }
    QModelIndexList indexes;
    for (int row : rows) {
        indexes.append(m_arrayController->index(row, 0));
    }
    QMimeData* data = m_arrayController->mimeData(indexes);
    if (!data) {
        return;
    }
    QPoint hotSpot;
    const QImage image = dragImageForRows(rows, m_mouseDownPoint.toPoint(), &hotSpot);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(image));
    drag->setHotSpot(hotSpot);
    // The rows only move inside this table; the toolkit must not remove anything when the drag ends.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

int VLTaskTable::dropRowAt(const QPoint& point) const
{
    const int count = m_arrayController ? m_arrayController->rowCount() : 0;
    const int row = rowAt(point.y());
    if (row < 0) {
        return point.y() < 0 ? 0 : count;
    }
    return point.y() >= rowViewportPosition(row) + rowHeight(row) / 2 ? row + 1 : row;
}

void VLTaskTable::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_arrayController && m_arrayController->rowsFromMimeData(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void VLTaskTable::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_arrayController || !m_arrayController->rowsFromMimeData(event->mimeData())) {
        m_dropRow = -1;
        event->ignore();
        return;
    }
    const int row = dropRowAt(point);
    if (row != m_dropRow) {
        m_dropRow = row;
        viewport()->update();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const int margin = autoScrollMargin();
    if (point.y() < margin || point.y() > viewport()->height() - margin) {
        startAutoScroll();
    }
}

void VLTaskTable::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    m_dropRow = -1;
    viewport()->update();
    event->accept();
}

void VLTaskTable::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    const int row = dropRowAt(event->position().toPoint());
    m_dropRow = -1;
    viewport()->update();
    if (m_arrayController && m_arrayController->acceptDrop(event->mimeData(), row)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}
