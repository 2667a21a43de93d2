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
    // The pop-ups are ours; they must not call back into a half-destroyed table when they go.
    for (VLEditWindow* window : {m_dateWindow, m_noteWindow}) {
        if (window) {
            window->setDelegate(nullptr);
        }
    }
    if (m_descriptionEditor) {
        m_descriptionEditor->setNotifyObject(nullptr);
    }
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
    if (own && own != controller->selectionModel() && own->parent() == this) {
        delete own;
    }
    controller->setTableView(this);
    // Rows that go, move or are replaced take their editors with them; the edit in progress is kept first.
    connect(controller, &QAbstractItemModel::rowsAboutToBeRemoved, this, &VLTaskTable::endAllEditing);
    connect(controller, &QAbstractItemModel::modelAboutToBeReset, this, &VLTaskTable::endAllEditing);
    connect(controller, &QAbstractItemModel::layoutAboutToBeChanged, this, &VLTaskTable::endAllEditing);
    connect(controller, &VLTaskTableModel::sortDescriptorsChanged, this, &VLTaskTable::sortDescriptorsChanged);

    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    header->setSectionResizeMode(Column::TimeColumn, QHeaderView::Interactive);
    header->resizeSection(Column::TimeColumn, kTimeColumnWidth);
    header->setSectionResizeMode(Column::DateColumn, QHeaderView::Fixed);
    const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
        QStringLiteral("values.dateFormat")));
    header->resizeSection(Column::DateColumn, dateColumnWidth(format));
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

int VLTaskTable::rowOfEditingTask() const
{
    return m_arrayController && m_editingTask ? m_arrayController->rowOfTask(m_editingTask) : -1;
}

void VLTaskTable::redrawCurrentRow()
{
    if (m_arrayController) {
        updateRow(m_arrayController->selectionIndex());
    }
}

void VLTaskTable::setCurrentDateNeedsDisplay()
{
    const int row = m_editingTask ? rowOfEditingTask() : (m_arrayController ? m_arrayController->selectionIndex() : -1);
    updateCell(row, Column::DateColumn);
}

void VLTaskTable::setCurrentNoteNeedsDisplay()
{
    const int row = m_editingTask ? rowOfEditingTask() : (m_arrayController ? m_arrayController->selectionIndex() : -1);
    updateCell(row, Column::NoteColumn);
}

void VLTaskTable::setCurrentDescriptionNeedsDisplay()
{
    const int row = m_editingTask ? rowOfEditingTask() : (m_arrayController ? m_arrayController->selectionIndex() : -1);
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

int VLTaskTable::dateColumnWidth(int format) const
{
    // The format's own width where its widest date fits in the row font, else that date with the text's offset
    // on the left and as much room on the right: a date is never cut.
    const qreal widest = VLDateFormatTable::widestDateWidth(format, QFontMetricsF(rowFont(viewport())));
    return std::max(VLDateFormatTable::width(format), int(std::ceil(widest)) + 4);
}

void VLTaskTable::dateFormatWasUpdated()
{
    // A hidden column keeps its width; it shows with it.
    if (m_isDateColumnVisible) {
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        horizontalHeader()->resizeSection(Column::DateColumn, dateColumnWidth(format));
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

// ---- the shared editors ---------------------------------------------------------------------------------------

VLFieldEditorTextView* VLTaskTable::descriptionEditor() const
{
    if (!m_descriptionEditor) {
        auto* self = const_cast<VLTaskTable*>(this);
        m_descriptionEditor = new VLFieldEditorTextView(viewport());
        m_descriptionEditor->setObjectName(QStringLiteral("descriptionEditor"));
        m_descriptionEditor->setFont(rowFont(viewport()));
        m_descriptionEditor->setNotifyObject(self);
        m_descriptionEditor->hide();
        connect(m_descriptionEditor, &VLFieldEditorTextView::textChanged, self, &VLTaskTable::hugDescriptionEditor);
        // Return or Tab: the table takes the focus back, which ends the edit through the focus loss.
        connect(m_descriptionEditor, &VLFieldEditorTextView::returnPressed, self,
                [self] { self->setFocus(Qt::OtherFocusReason); });
        connect(m_descriptionEditor, &VLFieldEditorTextView::tabPressed, self,
                [self](bool) { self->setFocus(Qt::OtherFocusReason); });
        connect(m_descriptionEditor, &VLFieldEditorTextView::cancelled, self, &VLTaskTable::cancelDescriptionEditing);
    }
    return m_descriptionEditor;
}

VLEditWindow* VLTaskTable::dateWindow() const
{
    if (!m_dateWindow) {
        auto* self = const_cast<VLTaskTable*>(this);
        m_dateWindow = new VLEditWindow(self);
        m_dateWindow->setObjectName(QStringLiteral("dateWindow"));
        m_dateWindow->resize(150, 150);
        auto* picker = new VLDatePickerView(m_dateWindow);
        picker->setTaskTable(self);
        m_dateWindow->setContentView(picker);
        m_dateWindow->setDelegate(self);
    }
    return m_dateWindow;
}

VLEditWindow* VLTaskTable::noteWindow() const
{
    if (!m_noteWindow) {
        auto* self = const_cast<VLTaskTable*>(this);
        m_noteWindow = new VLEditWindow(self);
        m_noteWindow->setObjectName(QStringLiteral("noteWindow"));
        m_noteWindow->resize(300, 120);
        auto* view = new VLNoteEditView(m_noteWindow);
        view->setTaskTable(self);
        m_noteWindow->setContentView(view);
        m_noteWindow->setDelegate(self);
    }
    return m_noteWindow;
}

VLDatePickerView* VLTaskTable::datePicker() const
{
    return static_cast<VLDatePickerView*>(dateWindow()->contentView());
}

VLNoteEditView* VLTaskTable::noteView() const
{
    return static_cast<VLNoteEditView*>(noteWindow()->contentView());
}

QPlainTextEdit* VLTaskTable::noteTextView() const
{
    return noteView()->textView();
}

// ---- time editing ---------------------------------------------------------------------------------------------

void VLTaskTable::openTimeEditor(int row)
{
    if (!m_stepper) {
        m_stepper = new VLStepper(viewport());
        m_stepper->setObjectName(QStringLiteral("timeStepper"));
        m_stepper->resize(15, 22);
        m_stepper->setRange(-100, 100);
        connect(m_stepper, &VLStepper::stepped, this, &VLTaskTable::stepperAction);
        m_editing = NoSegment;
        m_editingRow = -1;
        m_editingDate = m_editingNote = m_editingDescription = false;
    }
    m_stepper->setValue(0);
    const QRect cell = cellRect(row, Column::TimeColumn);
    m_stepper->move(cell.left() + 56, cell.top() - 1);
    m_stepper->show();
    m_stepper->raise();
    m_editingRow = row;
    m_editing = Minutes;
    // Digits and Tab come here while the time is edited.
    setFocus(Qt::OtherFocusReason);
    updateCell(row, Column::TimeColumn);
}

void VLTaskTable::endTimeEditing()
{
    const int row = m_editingRow;
    if (m_stepper) {
        m_stepper->hide();
    }
    m_editing = NoSegment;
    m_editingRow = -1;
    updateCell(row, Column::TimeColumn);
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskTable::stepperAction()
{
    if (!m_stepper || m_editing == NoSegment) {
        return;
    }
    const int value = m_stepper->value();
    VLTask* task = taskAtRow(m_editingRow);
    if (task) {
        const double unit = m_editing == Hours ? 3600.0 : m_editing == Minutes ? 60.0 : 1.0;
        task->addSecondsToTime(value * unit);
    }
    m_stepper->setValue(0);
    if (task) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLTaskTimeChangedByStepper(task);
    }
    updateCell(m_editingRow, Column::TimeColumn);
}

void VLTaskTable::typeDigit(int digit)
{
    VLTask* task = taskAtRow(m_editingRow);
    if (!task) {
        return;
    }
    const qint64 s = KRUtility::wholeSeconds(task->seconds());
    qint64 value = 0;
    qint64 cap = 50;
    qint64 unit = 1;
    switch (m_editing) {
    case Seconds:
        value = s % 60;
        break;
    case Minutes:
        value = (s / 60) % 60;
        unit = 60;
        break;
    case Hours:
        value = s / 3600;
        cap = 90;
        unit = 3600;
        break;
    default:
        return;
    }
    // The last digit moves to the tens place (capped), the typed one becomes the units.
    const qint64 typed = std::min(10 * (value % 10), cap) + digit;
    task->addSecondsToTime(double((typed - value) * unit));
}

void VLTaskTable::cycleSegment(bool backwards)
{
    if (backwards) {
        m_editing = m_editing == Seconds ? Minutes : m_editing == Minutes ? Hours : Seconds;
    } else {
        m_editing = m_editing == Hours ? Minutes : m_editing == Minutes ? Seconds : Hours;
    }
    updateCell(m_editingRow, Column::TimeColumn);
}

// ---- description editing --------------------------------------------------------------------------------------

void VLTaskTable::startEditingDescriptionForRow(int row)
{
    VLTask* task = taskAtRow(row);
    if (!task) {
        return;
    }
    if (m_editingDescription) {
        endDescriptionEditing();
    }
    // The editor edits the task of its row, and that row alone is selected.
    if (m_arrayController &&
        (m_arrayController->selectionIndex() != row || selectionModel()->selectedRows().size() != 1)) {
        m_arrayController->setSelectionIndex(row);
    }
    VLFieldEditorTextView* editor = descriptionEditor();
    m_editingTask = task;
    m_editingDescription = true;
    editor->setGeometry(cellRect(row, Column::DescriptionColumn).translated(-2, 0));
    editor->setText(task->VL_TASK_DESCRIPTION());
    hugDescriptionEditor();
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
}

void VLTaskTable::hugDescriptionEditor()
{
    if (!m_editingDescription || !m_descriptionEditor) {
        return;
    }
    const int row = rowOfEditingTask();
    if (row < 0) {
        return;
    }
    const QRect cell = cellRect(row, Column::DescriptionColumn);
    const QString text = m_descriptionEditor->toPlainText();
    // Measuring stops mattering once the text is wider than the cell.
    const int width = text.size() > cell.width() ? cell.width() : truncatedWidth(m_descriptionEditor->font(), text);
    m_descriptionEditor->setGeometry(cell.left() - 2, cell.top(), std::min(width + 9, cell.width()), cell.height());
}

void VLTaskTable::endDescriptionEditing()
{
    if (!m_editingDescription) {
        return;
    }
    m_editingDescription = false;
    VLTask* task = m_editingTask;
    m_editingTask = nullptr;
    const QString text = m_descriptionEditor->toPlainText();
    // An emptied field keeps the old description.
    if (task && !text.isEmpty()) {
        task->VL_SET_TASK_DESCRIPTION(text);
    }
    const int row = m_arrayController && task ? m_arrayController->rowOfTask(task) : -1;
    if (m_descriptionEditor->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    m_descriptionEditor->hide();
    updateRow(row);
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskTable::removeDescriptionEditor()
{
    m_descriptionEditor->hide();
    if (m_editingDescription) {
        // No focus loss ended the edit (the editor did not have the focus): nothing reaches the task.
        cancelDescriptionEditing();
    }
}

void VLTaskTable::cancelDescriptionEditing()
{
    if (!m_editingDescription) {
        return;
    }
    m_editingDescription = false;
    const int row = rowOfEditingTask();
    m_editingTask = nullptr;
    setFocus(Qt::OtherFocusReason);
    m_descriptionEditor->hide();
    updateRow(row);
}

void VLTaskTable::layoutEditors()
{
    if (m_editingDescription) {
        hugDescriptionEditor();
    }
    if (m_stepper && m_stepper->isVisible() && m_editingRow >= 0) {
        const QRect cell = cellRect(m_editingRow, Column::TimeColumn);
        m_stepper->move(cell.left() + 56, cell.top() - 1);
    }
}

// ---- pop-ups --------------------------------------------------------------------------------------------------

void VLTaskTable::openDateWindow(int row)
{
    VLTask* task = taskAtRow(row);
    if (!task) {
        return;
    }
    VLEditWindow* window = dateWindow();
    const QRect cell = cellRect(row, Column::DateColumn);
    const QPoint corner = viewport()->mapToGlobal(cell.topLeft());
    const int inset = std::abs(150 - cell.width()) / 2;
    m_editingTask = task;
    m_editingDate = true;
    datePicker()->setReferencedTask(task);
    window->popUp(QPoint(corner.x() - inset, corner.y() + cell.height()));
    datePicker()->setFocus(Qt::PopupFocusReason);
    viewport()->update();
}

void VLTaskTable::openNoteWindow(int row)
{
    VLTask* task = taskAtRow(row);
    if (!task) {
        return;
    }
    VLEditWindow* window = noteWindow();
    const QRect cell = cellRect(row, Column::NoteColumn);
    const QPoint corner = viewport()->mapToGlobal(cell.topLeft());
    noteView()->setReferencedTask(task);
    QPlainTextEdit* text = noteTextView();
    text->setPlainText(task->note());
    text->selectAll();
    m_editingTask = task;
    m_editingNote = true;
    window->popUp(QPoint(corner.x() - 40, corner.y() + cell.height()));
    text->setFocus(Qt::PopupFocusReason);
    viewport()->update();
}

void VLTaskTable::closeDateWindow()
{
    if (!m_editingDate) {
        return;
    }
    m_editingDate = false;
    const int row = rowOfEditingTask();
    m_editingTask = nullptr;
    datePicker()->setReferencedTask(nullptr);
    m_dateWindow->hide();
    updateRow(row);
    viewport()->update();
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskTable::closeNoteWindow()
{
    if (!m_editingNote) {
        return;
    }
    m_editingNote = false;
    VLNoteEditView* view = noteView();
    VLTask* task = view->task();
    // An emptied note is stored too: the user cleared it.
    if (task) {
        task->setNote(view->textView()->toPlainText());
    }
    const int row = rowOfEditingTask();
    view->setReferencedTask(nullptr);
    m_editingTask = nullptr;
    m_noteWindow->hide();
    updateRow(row);
    viewport()->update();
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskTable::windowDidResignKey(VLEditWindow* window)
{
    if (window == m_dateWindow) {
        closeDateWindow();
    } else if (window == m_noteWindow) {
        closeNoteWindow();
    }
}

void VLTaskTable::endAllEditing()
{
    endDescriptionEditing();
    closeDateWindow();
    closeNoteWindow();
    if (m_stepper && m_stepper->isVisible()) {
        m_stepper->hide();
        if constexpr (!kSecondBuild) {
            Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
        }
    }
    const int row = m_editingRow;
    m_editing = NoSegment;
    m_editingRow = -1;
    updateCell(row, Column::TimeColumn);
}

// ---- mouse ----------------------------------------------------------------------------------------------------

void VLTaskTable::handleMouseDown(QMouseEvent* event, bool doubleClick)
{
    const QPoint point = event->position().toPoint();
    m_pressPassedOn = false;
    if (m_editing == NoSegment) {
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
            openDateWindow(row);
            break;
        case Column::NoteColumn:
            openNoteWindow(row);
            break;
        case Column::DescriptionColumn:
            startEditingDescriptionForRow(row);
            break;
        default:
            break;
        }
    }
    if (m_editingDescription && m_arrayController && m_arrayController->selectionIndex() != row) {
        if constexpr (kSecondBuild) {
            // The editor is only taken away; its loss of the focus is what stores the text.
            removeDescriptionEditor();
        } else {
            endDescriptionEditing();
        }
    }
    if (m_editing != NoSegment && column == Column::TimeColumn && row == m_editingRow) {
        const int x0 = columnViewportPosition(Column::TimeColumn);
        if (point.x() <= x0 + 19) {
            m_editing = Hours;
        } else if (point.x() <= x0 + 38) {
            m_editing = Minutes;
        } else if (point.x() <= x0 + 72) {
            m_editing = Seconds;
        }
        updateCell(row, Column::TimeColumn);
        return;
    }
    if (m_editing != NoSegment) {
        // A click anywhere else ends the time edit and then does what it does.
        endTimeEditing();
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
    if (event->type() == QEvent::KeyPress && m_editing != NoSegment && !kSecondBuild) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            cycleSegment(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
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
        if (m_editing != NoSegment) {
            endTimeEditing();
        } else if (m_editingDate) {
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
    if (m_editing != NoSegment) {
        const QString text = event->text();
        if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')) {
            // Consumed: type-ahead would move the selection and end the edit.
            typeDigit(text.at(0).unicode() - '0');
            event->accept();
            return;
        }
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !kSecondBuild) {
            cycleSegment(key == Qt::Key_Backtab);
            event->accept();
            return;
        }
    }
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && m_arrayController && m_editing == NoSegment) {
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
    return (focused && keyWindow) || m_editingDate || m_editingNote || (m_editingDescription && keyWindow);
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
    context.descriptionEditorRow = m_editingDescription ? rowOfEditingTask() : -1;
    if (context.dateShown) {
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        context.dateFormatter = std::make_shared<VLCalendarFormatter>(VLDateFormatTable::formatString(format));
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

    if (m_editing != NoSegment && row == m_editingRow) {
        painter.fillRect(QRect(time.left(), time.top(), 56, 20), Qt::white);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(QRectF(time.left() + 0.5, time.top() + 0.5, 55, 19));
        QRectF segment;
        switch (m_editing) {
        case Hours:
            segment = QRectF(time.left() + 2, time.top() + 2, 17, 16);
            break;
        case Minutes:
            segment = QRectF(time.left() + 20, time.top() + 2, 17, 16);
            break;
        default:
            segment = QRectF(time.left() + 38, time.top() + 2, 16, 16);
            break;
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(KRBezierPathCategory::bezierPathWithRoundRectInRect(segment, 3), context.segmentColor);
        painter.restore();
        painter.setPen(Qt::black);
        drawTextAt(painter, context.font, time.left() + 3, time.top() + 4, timeText(*task));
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
    if (!(selected && m_editingDescription && rowOfEditingTask() == row)) {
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
