#pragma once

#include "VLEditWindow.h"
#include "VLFieldEditorTextView.h"
#include "VLTaskColumns.h"
#include "VLTaskPopUps.h"
#include "VLTaskRowDrags.h"
#include "VLTaskRowPainter.h"
#include "VLTaskTableMenu.h"
#include "VLTaskTimeEditor.h"

#include <QPointer>
#include <QTableView>

#include <vector>

class QMenu;
class QPlainTextEdit;
class VLDatePickerView;
class VLNoteEditView;
class VLStepper;
class VLTask;
class VLTaskTableModel;

// The table of the current job's tasks: columns time, date, note and description (date and note can be hidden
// through the header's "Columns" menu), every row drawn by this class, every field edited in place:
//
// - time: a double click opens a stepper beside the cell with the segment under the pointer (hours, minutes,
//   seconds) chosen; clicks on the cell choose a segment, Tab and Backtab cycle it, digits type into it (the old last
//   digit moves to the tens place, capped at 5 for minutes and seconds, 9 for hours); Return, Enter or a click
//   elsewhere ends the edit;
// - date: a month calendar in a pop-up under the cell, writing the task's date at once;
// - note: a text editor in a pop-up under the cell, stored when the pop-up closes;
// - description: a one-line editor over the cell that hugs its text; an empty text keeps the old description.
//
// Every ended edit posts VLSaveJobDataNotification. A change of the table's size, of the rows (a removal, a sort,
// a move) or of the selection ends every edit first, so no editor ever writes into a task it no longer shows.
// Space posts VLToggleTimerNotification; Delete removes the selected tasks through the controller; F2 edits the
// selected task's description, Escape cancels a time edit. The context menu (the context menu key, Shift+F10 or a
// right click) adds and deletes tasks and opens each editor of the selected row from the keyboard.
//
// The table draws, selects and takes the keys; the time editor (VLTaskTimeEditor) and the editors over and under the
// cells (VLTaskPopUps) are classes of their own that it owns and passes the edits on to.
class VLTaskTable : public QTableView, public VLFieldEditorClient, public VLEditWindowDelegate
{
    Q_OBJECT

public:
    // The segments of the time editor.
    enum Segment
    {
        NoSegment = 0,
        Hours = 1,
        Minutes = 2,
        Seconds = 3
    };
    static constexpr int kRowHeight = 22;
    // The fields of a row, by what their editors edit.
    enum class Field
    {
        Time,
        Date,
        Note,
        Description
    };
    // The column that shows `field`.
    static int columnOf(Field field);

    explicit VLTaskTable(QWidget* parent = nullptr);
    ~VLTaskTable() override;

    VLTaskTableModel* arrayController() const { return m_arrayController; }
    // Shows the controller's rows and shares its selection.
    void setArrayController(VLTaskTableModel* controller);
    VLTask* taskAtRow(int row) const;

    // Editing state.
    int editing() const { return m_timeEditor.segment(); }
    int editingRow() const { return m_timeEditor.row(); }
    bool editingDate() const { return m_popUps.editingDate(); }
    bool editingNote() const { return m_popUps.editingNote(); }
    bool editingDescription() const { return m_popUps.editingDescription(); }
    VLTask* editingTask() const { return m_popUps.editingTask(); }
    QPointF mouseDownPoint() const { return m_mouseDownPoint; }
    // Made on first use and kept.
    VLStepper* stepper() const { return m_timeEditor.stepper(); }
    VLFieldEditorTextView* descriptionEditor() const { return m_popUps.descriptionEditor(); }
    VLEditWindow* dateWindow() const { return m_popUps.dateWindow(); }
    VLEditWindow* noteWindow() const { return m_popUps.noteWindow(); }
    VLDatePickerView* datePicker() const { return m_popUps.datePicker(); }
    VLNoteEditView* noteView() const { return m_popUps.noteView(); }
    QPlainTextEdit* noteTextView() const { return m_popUps.noteTextView(); }
    QMenu* columnMenu() const { return m_columns.columnMenu(); }

    void startEditingDescriptionForRow(int row);
    // Opens the editor of `field` on the selected row, as a double click on its cell does (the date and note only
    // while their columns show); nothing without a selected row.
    void editSelectedField(Field field);
    // The context menu of the rows.
    QMenu* taskMenu() const { return m_menu.menu(); }
    const VLTaskTableMenu& taskMenuItems() const { return m_menu; }
    void endDescriptionEditing() override { m_popUps.endDescriptionEditing(); }
    void endAllEditing();
    void closeDateWindow() { m_popUps.closeDateWindow(); }
    void closeNoteWindow() { m_popUps.closeNoteWindow(); }
    void stepperAction() { m_timeEditor.stepperAction(); }

    // Keys of the table and of the pop-up windows.
    void keyDown(QKeyEvent* event) override;
    void windowDidResignKey(VLEditWindow* window) override { m_popUps.windowDidResignKey(window); }

    // Redraws.
    void redrawCurrentRow();
    void setCurrentDateNeedsDisplay() { updateField(rowToRedraw(), Field::Date); }
    void setCurrentNoteNeedsDisplay() { updateField(rowToRedraw(), Field::Note); }
    void setCurrentDescriptionNeedsDisplay() { updateField(rowToRedraw(), Field::Description); }
    void dateFormatWasUpdated();
    // The date column's width for format `format`: the format's own, or more where the row font needs it.
    int dateColumnWidth(int format) const;
    // The same from the least width the format's dates need in the row font (VLTaskColumns::leastDateWidth).
    static int dateColumnWidth(int format, int leastWidth);

    // The optional columns.
    void toggleDateColumn() { m_columns.toggleDateColumn(); }
    void toggleNoteColumn() { m_columns.toggleNoteColumn(); }
    bool isDateColumnVisible() const { return m_isDateColumnVisible; }
    void setIsDateColumnVisible(bool visible) { m_isDateColumnVisible = visible; }
    bool isNoteColumnVisible() const { return m_isNoteColumnVisible; }
    void setIsNoteColumnVisible(bool visible) { m_isNoteColumnVisible = visible; }

    // Drawing, as VLTaskRowPainter draws a row.
    void drawRow(QPainter& painter, int row) const;
    QImage imageForRow(int row, bool selected) const;
    // The drag picture of the first of `rows`, centred over that row; `hotSpot` is where `pointer` (viewport
    // coordinates) lies in it.
    QImage dragImageForRows(const std::vector<int>& rows, const QPoint& pointer, QPoint* hotSpot);
    // The table counts as active for the selection colour: it (or its editor) has the focus in the active window,
    // or a pop-up of it is open.
    bool isActive() const;
    // How many rows the last paint drew.
    int paintedRowCount() const { return m_paintedRows; }
    // Row drags, as VLTaskRowDrags carries them out.
    int dropRowAt(const QPoint& point) const { return m_drags.dropRowAt(point); }
    int dropIndicatorRow() const { return m_drags.dropIndicatorRow(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions) override { m_drags.startDrag(); }
    void dragEnterEvent(QDragEnterEvent* event) override { m_drags.dragEnter(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { m_drags.dragMove(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override { m_drags.dragLeave(event); }
    void dropEvent(QDropEvent* event) override { m_drags.drop(event); }
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    friend class VLTaskTimeEditor;
    friend class VLTaskPopUps;
    friend class VLTaskRowDrags;

    // The cells the editors work in (viewport coordinates).
    QRect fieldCell(int row, Field field) const { return cellRect(row, columnOf(field)); }
    void updateField(int row, Field field);
    // The row that shows `task`; -1 for none.
    int rowOfTask(const VLTask* task) const;
    // The row of the edited task, else the selected one.
    int rowToRedraw() const;
    // What the row drags ask of the controller: the rows, the selected ones, the drag data of rows, whether data
    // carries rows of this very table, and the drop above `row`.
    int taskRowCount() const;
    std::vector<int> selectedTaskRows() const;
    QMimeData* dragDataForRows(const std::vector<int>& rows) const;
    bool carriesOwnRows(const QMimeData* data) const;
    bool dropRows(const QMimeData* data, int row);

    using RowContext = VLTaskRowPainter::Context;
    RowContext rowContext(const QPaintDevice* device) const;
    VLTaskRowPainter::Cells cellsOf(int row) const;
    void drawRow(QPainter& painter, int row, const RowContext& context) const;
    QRect cellRect(int row, int column) const;
    QRect rowRect(int row) const;
    void updateRow(int row);
    int rowOfEditingTask() const { return rowOfTask(editingTask()); }
    void handleMouseDown(QMouseEvent* event, bool doubleClick);
    void openTimeEditor(int row);
    void layoutEditors();
    void sortDescriptorsChanged();

    VLTaskTableModel* m_arrayController = nullptr;
    VLTaskTimeEditor m_timeEditor{*this};
    VLTaskPopUps m_popUps{*this};
    QPointF m_mouseDownPoint;
    bool m_isDateColumnVisible = true;
    bool m_isNoteColumnVisible = true;
    // Whether the toolkit saw the last press (a click that chooses a time segment is kept from it).
    bool m_pressPassedOn = true;
    QSize m_frameSize;
    VLTaskRowDrags m_drags{*this};
    mutable int m_paintedRows = 0;
    VLTaskColumns m_columns{*this};
    VLTaskTableMenu m_menu{*this};
};
