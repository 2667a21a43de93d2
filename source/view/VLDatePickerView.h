#pragma once

#include "VLAccessibleView.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QWidget>

#include <array>

class VLTask;
class VLTaskTable;

// The month calendar of the date window: the month and year between two arrows, a row of weekday headings, and
// five or six week rows of day numbers with the task's day highlighted. A click on a day, a drag across days or a
// month step writes the task's date at once (the time of day stays); a double click chooses the day under the
// pointer, then asks the table to close the window. 150 points wide, 150 high, 168 when the month needs six rows.
//
// From the keyboard: the arrows move the chosen day (Up and Down by a week, into the next month where it runs out),
// Page Up and Page Down step the month, each written to the task at once as a click is; Return or Enter chooses and
// closes; Escape closes and gives the task back the date it had when the window opened. Other keys go on to the
// window (and its delegate, the table). A screen reader reads the chosen date as the calendar's name.
//
// The layout is kept in the calendar's own y-up terms (rectangles as left, bottom, width, height in a view of
// height H) and turned into widget coordinates in one place, `widgetRect`.
class VLDatePickerView : public QWidget, public VLAccessibleView
{
    Q_OBJECT

public:
    explicit VLDatePickerView(QWidget* parent = nullptr);

    VLTaskTable* taskTable() const { return m_taskTable; }
    void setTaskTable(VLTaskTable* table) { m_taskTable = table; }
    VLTask* task() const { return m_task; }
    // Re-targets the view and shows the task's month (resizing the window to it).
    void setReferencedTask(VLTask* task);

    // Shows the month of `date` with its day chosen; an invalid date changes nothing.
    void setDate(const QDateTime& date);
    // The chosen date, in local time.
    QDateTime date() const { return m_currentDate; }
    void addMonths(int months, int years);
    // One month back or forward, written to the task. The day of the month is kept where the month has it, else
    // it becomes the month's last day.
    void decreaseMonth();
    void increaseMonth();

    // The day number under `point` (widget coordinates), or 0 for the title, the headings and empty positions.
    int dayAtPoint(const QPointF& point) const;

    int firstday() const { return m_firstday; }
    const std::array<int, 42>& monthday() const { return m_monthday; }
    int firstDayOfWeek() const { return m_firstDayOfWeek; }
    void setFirstDayOfWeek(int weekday);
    // 6 when day 1's position plus the month's length passes five rows, else 5.
    int weekRows() const { return m_firstday + daysInShownMonth() > 35 ? 6 : 5; }
    // The height the current month needs: 150 or 168.
    int neededHeight() const { return weekRows() == 6 ? 168 : 150; }
    QRectF previousMonthRect() const { return m_previousMonthRect; }
    QRectF nextMonthRect() const { return m_nextMonthRect; }
    bool mouseInPrevious() const { return m_mouseInPrevious; }
    bool mouseInNext() const { return m_mouseInNext; }
    // Recomputes the arrows from the current height and the hover state from where the pointer is.
    void resetTrackingRects();

    // Days of month 0 (January) to 11 of `year` in the Gregorian calendar; 0 outside that range.
    static int numberofDayInMonthForYear(int month, int year);
    // An entry of the "VLCalendar" strings for `locale` (its own entries, then its language's, then English); a
    // missing entry yields its key.
    static QString calendarString(const QString& key, const QLocale& locale = QLocale());

    // A rectangle given as (left, bottom, width, height) with y up, in widget coordinates.
    QRectF widgetRect(qreal left, qreal bottom, qreal width, qreal height) const;

    QAccessible::Role accessibleRole() const override;
    QString accessibleText(QAccessible::Text kind) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int daysInShownMonth() const;
    void chooseDay(int day);
    // Moves the chosen day by `days`, across months, and writes it to the task.
    void moveDays(int days);
    // Return: the day stays chosen; Escape: the task gets its date back. Then the window closes.
    void closeWindow(bool keep);
    void writeDateToTask();
    void drawday(QPainter& painter, int position) const;
    void updateHover(const QPointF& point);

    QDateTime m_currentDate;
    // The task's date when it was handed over, for Escape.
    QDateTime m_originalDate;
    bool m_newdate = false;
    int m_firstday = 0;
    std::array<int, 42> m_monthday{};
    int m_firstDayOfWeek = 0;
    QFont m_normalFont;
    QFont m_monthFont;
    // The weekday headings (0 Sunday … 6 Saturday) as the strings give them when the view is made, and their font.
    std::array<QString, 7> m_headings;
    QFont m_headingFont;
    QRectF m_previousMonthRect;
    QRectF m_nextMonthRect;
    bool m_mouseInPrevious = false;
    bool m_mouseInNext = false;
    VLTask* m_task = nullptr;
    VLTaskTable* m_taskTable = nullptr;
};
