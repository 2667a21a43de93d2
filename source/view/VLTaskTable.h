#pragma once

#include "VLEditWindow.h"
#include "VLFieldEditorTextView.h"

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
// Space posts VLToggleTimerNotification; Delete removes the selected tasks through the controller.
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

    explicit VLTaskTable(QWidget* parent = nullptr);
    ~VLTaskTable() override;

    VLTaskTableModel* arrayController() const { return m_arrayController; }
    // Shows the controller's rows and shares its selection.
    void setArrayController(VLTaskTableModel* controller);
    VLTask* taskAtRow(int row) const;

    // Editing state.
    int editing() const { return m_editing; }
    int editingRow() const { return m_editingRow; }
    bool editingDate() const { return m_editingDate; }
    bool editingNote() const { return m_editingNote; }
    bool editingDescription() const { return m_editingDescription; }
    VLTask* editingTask() const { return m_editingTask; }
    QPointF mouseDownPoint() const { return m_mouseDownPoint; }
    // Made on first use and kept.
    VLStepper* stepper() const { return m_stepper; }
    VLFieldEditorTextView* descriptionEditor() const;
    VLEditWindow* dateWindow() const;
    VLEditWindow* noteWindow() const;
    VLDatePickerView* datePicker() const;
    VLNoteEditView* noteView() const;
    QPlainTextEdit* noteTextView() const;
    QMenu* columnMenu() const;

    void startEditingDescriptionForRow(int row);
    void endDescriptionEditing() override;
    void endAllEditing();
    void closeDateWindow();
    void closeNoteWindow();
    void stepperAction();

    // Keys of the table and of the pop-up windows.
    void keyDown(QKeyEvent* event) override;
    void windowDidResignKey(VLEditWindow* window) override;

    // Redraws.
    void redrawCurrentRow();
    void setCurrentDateNeedsDisplay();
    void setCurrentNoteNeedsDisplay();
    void setCurrentDescriptionNeedsDisplay();
    void dateFormatWasUpdated();
    // The date column's width for format `format`: the format's own, or more where the row font needs it.
    int dateColumnWidth(int format) const;

    // The optional columns.
    void toggleDateColumn();
    void toggleNoteColumn();
    bool isDateColumnVisible() const { return m_isDateColumnVisible; }
    void setIsDateColumnVisible(bool visible) { m_isDateColumnVisible = visible; }
    bool isNoteColumnVisible() const { return m_isNoteColumnVisible; }
    void setIsNoteColumnVisible(bool visible) { m_isNoteColumnVisible = visible; }

    // Drawing. The rows' font is the system font at 11.5 points for `device`.
    static QFont rowFont(const QPaintDevice* device);
    // A description fitted to a cell of `cellWidth`: unchanged, tightened (negative letter spacing, never below
    // -0.25) or cut and ended with "..." ("..." alone when even that does not fit).
    struct FittedText
    {
        QString text;
        qreal spacing = 0.0;
    };
    static FittedText fitDescription(const QString& description, const QFont& font, int cellWidth);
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
    // The row a drop at `point` (viewport coordinates) lands above; the row count below the last row.
    int dropRowAt(const QPoint& point) const;
    int dropIndicatorRow() const { return m_dropRow; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    struct RowContext;
    RowContext rowContext(const QPaintDevice* device) const;
    void drawRow(QPainter& painter, int row, const RowContext& context) const;
    QRect cellRect(int row, int column) const;
    QRect rowRect(int row) const;
    void updateCell(int row, int column);
    void updateRow(int row);
    int rowOfEditingTask() const;
    void handleMouseDown(QMouseEvent* event, bool doubleClick);
    void openTimeEditor(int row);
    void openDateWindow(int row);
    void openNoteWindow(int row);
    void endTimeEditing();
    void typeDigit(int digit);
    void cycleSegment(bool backwards);
    void hugDescriptionEditor();
    void cancelDescriptionEditing();
    // Takes the description editor away without storing its text (its focus loss stores it, when it had the focus).
    void removeDescriptionEditor();
    void layoutEditors();
    void updateColumnMenu() const;
    void sortDescriptorsChanged();

    VLTaskTableModel* m_arrayController = nullptr;
    int m_editing = NoSegment;
    int m_editingRow = -1;
    VLStepper* m_stepper = nullptr;
    bool m_editingDate = false;
    bool m_editingNote = false;
    bool m_editingDescription = false;
    VLTask* m_editingTask = nullptr;
    QPointF m_mouseDownPoint;
    bool m_isDateColumnVisible = true;
    bool m_isNoteColumnVisible = true;
    // Whether the toolkit saw the last press (a click that chooses a time segment is kept from it).
    bool m_pressPassedOn = true;
    QSize m_frameSize;
    int m_dropRow = -1;
    mutable int m_paintedRows = 0;
    mutable VLFieldEditorTextView* m_descriptionEditor = nullptr;
    mutable VLEditWindow* m_dateWindow = nullptr;
    mutable VLEditWindow* m_noteWindow = nullptr;
    mutable QMenu* m_columnMenu = nullptr;
};
