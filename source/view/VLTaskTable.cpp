/*
 * Shows the controller's tasks as rows and shares out mouse presses, resizes and model changes
 * among helpers for the columns, the time edit, the pop-ups and the row drags. Painting runs from
 * paintEvent, which gathers one context per paint, through drawRow to the row painter, without
 * item delegates. Table and controller use one selection model, so both mean the same rows.
 * setArrayController has to come first: until then nothing but a white ground is painted, and task
 * lookups give nullptr or -1. Open editors are ended before rows are removed, rearranged or reset.
 */
#include "VLTaskTable.h"
#include "VLBuildFlavour.h"

#include "KRBezierPathCategory.h"
#include "KRUtility.h"
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLDatePickerView.h"
#include "VLImages.h"
#include "VLNoteEditView.h"
#include "VLNotificationCenter.h"
#include "VLStepper.h"
#include "VLTableHeaderView.h"
#include "VLTask.h"
#include "VLTaskTableModel.h"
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
using Column = VLTaskTableModel::Column;

constexpr int kTimeColumnWidth = 76;
constexpr int kNoteColumnWidth = 40;
} // namespace

VLTaskTable::VLTaskTable(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("taskTable"));
    setHorizontalHeader(new VLTableHeaderView(Qt::Horizontal, this));
    // Setting a header hides its sort indicator (the toolkit's own sorting is off: the controller sorts); the
    // header shows the sort column and direction all the same.
    horizontalHeader()->setSortIndicatorShown(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view never opens an editor of its own; handleMouseDown decides which one a double click
    // opens.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // The columns are fitted to the table's width on each resize instead of being scrolled
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(false);
    // The line that marks a drop is painted at the end of paintEvent, so the view's own indicator
    // stays off.
    setDropIndicatorShown(false);
    setAutoScroll(true);
    setFocusPolicy(Qt::StrongFocus);

    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this, &VLTaskTable::redrawCurrentRow);
    connect(center, &VLNotificationCenter::VLDateFormatChangedNotification, this, &VLTaskTable::dateFormatWasUpdated);

    QHeaderView* header = horizontalHeader();
    // A click on the header only asks the controller to sort. The answer comes back through
    // sortDescriptorsChanged, which sets the indicator without raising this signal again.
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
    // The controller may have been given another table since, and that link must be left alone.
    if (m_arrayController && m_arrayController->tableView() == this) {
        m_arrayController->setTableView(nullptr);
    }
}

void VLTaskTable::setArrayController(VLTaskTableModel* controller)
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
    // setModel has just made a selection model with this view as its parent. Replacing it does not
    // delete it, so it would stay until the table goes; the parent check spares one that belongs
    // to something else.
    if (own && own != controller->selectionModel() && own->parent() == this) {
        delete own;
    }
    controller->setTableView(this);
    // Rows that go, move or are replaced take their editors with them; the edit in progress is kept first.
    connect(controller, &QAbstractItemModel::rowsAboutToBeRemoved, this, &VLTaskTable::endAllEditing);
    connect(controller, &QAbstractItemModel::modelAboutToBeReset, this, &VLTaskTable::endAllEditing);
    connect(controller, &QAbstractItemModel::layoutAboutToBeChanged, this, &VLTaskTable::endAllEditing);
    connect(controller, &VLTaskTableModel::sortDescriptorsChanged, this, &VLTaskTable::sortDescriptorsChanged);

    // The header has sections only once the model is set, so modes and widths by column cannot be
    // given in the constructor.
    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    header->setSectionResizeMode(Column::TimeColumn, QHeaderView::Interactive);
    header->resizeSection(Column::TimeColumn, kTimeColumnWidth);
    header->setSectionResizeMode(Column::DateColumn, QHeaderView::Fixed);
    const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
        QStringLiteral("values.dateFormat")));
    // The widest date of the format is measured once, for both widths.
    const int leastDateWidth = VLTaskColumns::leastDateWidth(format, VLTaskRowPainter::rowFont(viewport()));
    const int dateWidth = dateColumnWidth(format, leastDateWidth);
    header->resizeSection(Column::DateColumn, dateWidth);
    m_columns.setDateWidths(dateWidth, leastDateWidth);
    header->setSectionResizeMode(Column::NoteColumn, QHeaderView::Fixed);
    header->resizeSection(Column::NoteColumn, kNoteColumnWidth);
    header->setSectionResizeMode(Column::DescriptionColumn, QHeaderView::Stretch);
    // The flags start from what the header shows; rowContext later asks for both the flag and a
    // visible column before a date or note is drawn.
    m_isDateColumnVisible = !header->isSectionHidden(Column::DateColumn);
    m_isNoteColumnVisible = !header->isSectionHidden(Column::NoteColumn);
    m_columns.fitToWidth();
}

VLTask* VLTaskTable::taskAtRow(int row) const
{
    return m_arrayController ? m_arrayController->taskAtRow(row) : nullptr;
}

// ---- geometry and redraws -------------------------------------------------------------------------------------

QRect VLTaskTable::cellRect(int row, int column) const
{
    // The rectangle is in viewport coordinates and moves with scrolling, so it must be asked for
    // anew rather than kept. A hidden column has width 0 and gives an empty one.
    return QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column), rowHeight(row));
}

QRect VLTaskTable::rowRect(int row) const
{
    // This spans the viewport rather than the sum of the columns, so the selection or stripe also
    // covers any space to the right of the last column.
    return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

void VLTaskTable::updateRow(int row)
{
    // Callers pass on -1 from lookups that found no row, so that has to be harmless here.
    if (row >= 0) {
        viewport()->update(rowRect(row));
    }
}

int VLTaskTable::columnOf(Field field)
{
    // The fields come in the columns' own order.
    static_assert(int(Field::Time) == Column::TimeColumn && int(Field::Date) == Column::DateColumn &&
                  int(Field::Note) == Column::NoteColumn && int(Field::Description) == Column::DescriptionColumn);
    return int(field);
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

void VLTaskTable::redrawCurrentRow()
{
    // Only the selected row is repainted; with nothing selected, updateRow gets a negative index
    // and does nothing.
    if (m_arrayController) {
        updateRow(m_arrayController->selectionIndex());
    }
}

int VLTaskTable::rowToRedraw() const
{
    // A task being edited goes before the selection; -1 comes out when there is neither a task in
    // edit nor a controller.
    return editingTask() ? rowOfEditingTask() : (m_arrayController ? m_arrayController->selectionIndex() : -1);
}

void VLTaskTable::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&)
{
    // Only the rows that changed: a tick repaints one row, never the table.
    if (!topLeft.isValid() || !bottomRight.isValid()) {
        return;
    }
    // The changed rows are cut to the visible ones: a change of rows 0 to 99 while 10 to 29 show
    // repaints 10 to 29. An empty table gives -1 at the top, which counts as row 0.
    const int first = std::max(topLeft.row(), rowAt(0) < 0 ? 0 : rowAt(0));
    const int lastVisible = rowAt(viewport()->height() - 1);
    // When the rows end above the bottom of the viewport, rowAt gives -1 there; the last changed
    // row is then in no need of cutting.
    const int last = lastVisible < 0 ? bottomRight.row() : std::min(bottomRight.row(), lastVisible);
    // This happens when all the changed rows lie above or below the visible part.
    if (last < first) {
        return;
    }
    viewport()->update(QRect(0, rowViewportPosition(first), viewport()->width(),
                             rowViewportPosition(last) + rowHeight(last) - rowViewportPosition(first)));
}

int VLTaskTable::dateColumnWidth(int format) const
{
    // This form measures the widest date each time; a caller that already has that width passes it
    // to the form with two arguments.
    return dateColumnWidth(format, VLTaskColumns::leastDateWidth(format, VLTaskRowPainter::rowFont(viewport())));
}

int VLTaskTable::dateColumnWidth(int format, int leastWidth)
{
    // The format's own width where its widest date fits in the row font, else that date with the text's offset
    // on the left and as much room on the right (the least width): a date is never cut.
    return std::max(VLDateFormatTable::width(format), leastWidth);
}

void VLTaskTable::dateFormatWasUpdated()
{
    // A hidden column keeps its width; it shows with it.
    if (m_isDateColumnVisible) {
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        horizontalHeader()->resizeSection(Column::DateColumn, dateColumnWidth(format));
        m_columns.setDateWidths(dateColumnWidth(format),
                                VLTaskColumns::leastDateWidth(format, VLTaskRowPainter::rowFont(viewport())));
        m_columns.fitToWidth();
    }
    viewport()->update();
}

void VLTaskTable::sortDescriptorsChanged()
{
    if (!m_arrayController) {
        return;
    }
    QHeaderView* header = horizontalHeader();
    // Setting the indicator would raise sortIndicatorChanged, and the constructor's connection
    // would send the controller's own order back to it as a new request to sort.
    const QSignalBlocker blocker(header);
    header->setSortIndicator(m_arrayController->sortColumn(), m_arrayController->sortOrder());
    header->viewport()->update();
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
    // The edit in progress ends before the selection moves and before the one editor is given
    // another task, so its text is stored with the task it belongs to.
    if (editingDescription()) {
        endDescriptionEditing();
    }
    // The editor edits the task of its row, and that row alone is selected.
    if (m_arrayController &&
        (m_arrayController->selectionIndex() != row || selectionModel()->selectedRows().size() != 1)) {
        // The selection is left alone when this row is already the only one selected. The count is
        // checked as well, because with rows 2 and 5 selected the index may be 2 and the row still
        // not stand alone.
        m_arrayController->setSelectionIndex(row);
    }
    m_popUps.openDescriptionEditor(row, task);
}

void VLTaskTable::layoutEditors()
{
    // The time editor is laid out in any case, since it is separate from the description editor
    // and may be the one that is open.
    if (editingDescription()) {
        m_popUps.hugDescriptionEditor();
    }
    m_timeEditor.layout();
}

void VLTaskTable::endAllEditing()
{
    // These calls are made whether or not anything is open, so each of them has to accept being
    // called with its editor closed. They run while the model still has its old rows, so an edit
    // can still find its task.
    endDescriptionEditing();
    closeDateWindow();
    closeNoteWindow();
    m_timeEditor.endAll();
}

// ---- mouse ----------------------------------------------------------------------------------------------------

void VLTaskTable::handleMouseDown(QMouseEvent* event, bool doubleClick)
{
    // The order matters: the view handles a plain press first, so that the selection is up to
    // date; then a double click opens the editor of its cell; last, edits that the click falls
    // outside are ended. editing() speaks of the time cell alone, and the other editors have flags
    // of their own.
    const QPoint point = event->position().toPoint();
    // Notes whether the view has seen this press. Its moves and release are passed on only then,
    // or the view could start a drag or a selection from a press it never got.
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
    // startDrag takes the hot spot of the drag picture from this point.
    m_mouseDownPoint = event->position();
    const int column = columnAt(point.x());
    const int row = rowAt(point.y());

    // Only the left button opens editors, and a double click below the last row, where `row` is
    // -1, opens none.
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
    // This also catches the double click that has just opened the time editor on this row, so the
    // segment under the pointer is chosen at once. The view does not get the press, which keeps
    // the selection as it is.
    if (editing() != NoSegment && column == Column::TimeColumn && row == editingRow()) {
        m_timeEditor.chooseSegmentAt(point.x());
        return;
    }
    if (editing() != NoSegment) {
        // A click anywhere else ends the time edit and then does what it does.
        m_timeEditor.end();
        // The view was passed over at the top because a time edit was open, so it gets the press
        // here, and only once.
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
    // Back to true between presses, so that moves with no button held reach the view again.
    m_pressPassedOn = true;
}

// ---- focus, activation, size ----------------------------------------------------------------------------------

void VLTaskTable::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Focus that returns with the window or after a menu closes is no change of place within the
    // window, so the inspector is not told.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLUpdateInspectorPanelNotification(this);
    }
    viewport()->update();
}

void VLTaskTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // Whether the selection is blue or grey depends on isActive(), and so on the focus, so the
    // rows are repainted when it goes as well as when it comes.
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
    m_columns.fitToWidth();
    // The viewport's own resizes (a scroll bar coming or going) arrive here too; only the table's frame counts.
    if (size() != m_frameSize) {
        // The first size is merely recorded. Later changes end the edits, because the cells that
        // the editors lie over or hang under may have moved.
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
    // A date or note pop-up is a window of its own and takes the keyboard from the table's, so the
    // selection keeps its active colour while one is open. The description editor lies inside the
    // table and counts only while the table's window is the active one.
    return (focused && keyWindow) || editingDate() || editingNote() || (editingDescription() && keyWindow);
}

// ---- drawing --------------------------------------------------------------------------------------------------

VLTaskTable::RowContext VLTaskTable::rowContext(const QPaintDevice* device) const
{
    // Reading the defaults, making a date formatter and fetching the note image happen here once,
    // so that their cost does not grow with the number of rows painted.
    RowContext context;
    context.font = VLTaskRowPainter::rowFont(device);
    context.active = isActive();
    context.dateShown = m_isDateColumnVisible && !isColumnHidden(Column::DateColumn);
    context.noteShown = m_isNoteColumnVisible && !isColumnHidden(Column::NoteColumn);
    context.stripe = VLTaskRowPainter::stripeColour(
        VLUserDefaults::standardUserDefaults()->integerForKey(QStringLiteral("AppleAquaColorVariant")) == 6);
    context.segmentColor = VLTaskRowPainter::segmentColour(palette().color(QPalette::Active, QPalette::Highlight));
    // No row has the number -1, so without an open editor every row draws its description.
    context.descriptionEditorRow = editingDescription() ? rowOfEditingTask() : -1;
    // With the column hidden the formatter stays null, and the row painter checks for that before
    // it writes a date.
    if (context.dateShown) {
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        context.dateFormatter = std::make_shared<VLCalendarFormatter>(VLDateFormatTable::formatString(format));
    }
    if (context.noteShown) {
        // The symbol is fetched for the pixel ratio of the device painted on, so that it is sharp
        // both on screen and in a drag picture.
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        context.note = VLImages::named(QStringLiteral("note"), ratio);
    }
    return context;
}

void VLTaskTable::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    // The ground is filled first, since the rows may not reach the bottom of the area and an empty
    // table paints nothing else.
    painter.fillRect(area, Qt::white);
    m_paintedRows = 0;
    if (!m_arrayController || m_arrayController->rowCount() == 0) {
        return;
    }
    // A negative result means that the area starts below the last row, so there are no rows to
    // draw in it.
    const int first = rowAt(area.top());
    if (first >= 0) {
        int last = rowAt(area.bottom());
        // The area reaches below the last row, so painting goes on to the end of the table.
        if (last < 0) {
            last = m_arrayController->rowCount() - 1;
        }
        const RowContext context = rowContext(viewport());
        for (int row = first; row <= last; ++row) {
            drawRow(painter, row, context);
            ++m_paintedRows;
        }
    }
    // This comes after the rows, whose backgrounds would otherwise cover the line.
    m_drags.drawDropIndicator(painter);
}

void VLTaskTable::drawRow(QPainter& painter, int row) const
{
    // For a single row the context is gathered on the spot; paintEvent passes its own, so that
    // many rows share one.
    drawRow(painter, row, rowContext(painter.device()));
}

VLTaskRowPainter::Cells VLTaskTable::cellsOf(int row) const
{
    return {rowRect(row), fieldCell(row, Field::Time), fieldCell(row, Field::Date), fieldCell(row, Field::Note),
            fieldCell(row, Field::Description)};
}

void VLTaskTable::drawRow(QPainter& painter, int row, const RowContext& context) const
{
    const VLTask* task = taskAtRow(row);
    if (!task) {
        return;
    }
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
    // Only the row in time edit hands its editor to the painter; the others get nullptr and show
    // the plain time.
    const bool editingTime = editing() != NoSegment && row == editingRow();
    VLTaskRowPainter::drawRow(painter, *task, row, selected, cellsOf(row), context,
                              editingTime ? &m_timeEditor : nullptr);
}

QImage VLTaskTable::imageForRow(int row, bool selected) const
{
    const VLTask* task = taskAtRow(row);
    const QRect area = rowRect(row);
    // The image is made before the task is checked, so a row without a task still gives a clear
    // picture of the row's size.
    QImage image = VLTaskRowPainter::clearImage(area.size(), devicePixelRatioF());
    if (!task) {
        return image;
    }
    QPainter painter(&image);
    // Moving the cells by the row's top left makes the picture start at (0, 0): a row at y 40 is
    // shifted up by 40. The description is left out only for a picture asked for as selected while
    // that very row's description is being edited.
    VLTaskRowPainter::drawPicture(painter, *task, cellsOf(row).translated(-area.topLeft()), rowContext(&image),
                                  !(selected && editingDescription() && rowOfEditingTask() == row));
    return image;
}

QImage VLTaskTable::dragImageForRows(const std::vector<int>& rows, const QPoint& pointer, QPoint* hotSpot)
{
    // Only the first row is pictured, however many are dragged, so the list must not be empty
    // beyond this point.
    if (rows.empty()) {
        return {};
    }
    // The image lies exactly over the dragged row.
    const QImage image = VLTaskRowPainter::dragPicture(rowRect(rows.front()), devicePixelRatioF(),
                                                       imageForRow(rows.front(), false), pointer, hotSpot);
    m_mouseDownPoint = pointer;
    return image;
}

// ---- what the row drags ask of the controller ----------------------------------------------------------------

int VLTaskTable::taskRowCount() const
{
    return m_arrayController ? m_arrayController->rowCount() : 0;
}

std::vector<int> VLTaskTable::selectedTaskRows() const
{
    return m_arrayController ? m_arrayController->selectedRows() : std::vector<int>();
}

QMimeData* VLTaskTable::dragDataForRows(const std::vector<int>& rows) const
{
    // A nullptr from here makes startDrag give up before it creates a drag.
    if (!m_arrayController) {
        return nullptr;
    }
    QModelIndexList indexes;
    for (int row : rows) {
        // One index for each row is enough to name it, so column 0 stands for the whole row.
        indexes.append(m_arrayController->index(row, 0));
    }
    // The data is made for the caller, who owns it until the drag takes it over.
    return m_arrayController->mimeData(indexes);
}

bool VLTaskTable::carriesOwnRows(const QMimeData* data) const
{
    // Without a controller the answer is false, and dragEnter and dragMove then refuse the data.
    return m_arrayController && m_arrayController->rowsFromMimeData(data);
}

bool VLTaskTable::dropRows(const QMimeData* data, int row)
{
    // `row` is the row to land above and may equal the row count, which means the end. A false
    // result makes the drop handler ignore the event.
    return m_arrayController && m_arrayController->acceptDrop(data, row);
}
