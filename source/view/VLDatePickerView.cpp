/*
 * Draws a month grid and turns clicks, drags and keys into a date for the task. The other state
 * follows from m_currentDate, kept in local time: setDate rebuilds m_monthday, the 42 positions
 * that drawday paints and dayAtPoint looks up, and fits the window to the number of week rows.
 * chooseDay moves within the shown month and leaves the grid alone, so a step that may cross into
 * another month has to use setDate. Neither of the two writes to the task; writeDateToTask does
 * that afterwards.
 */
#include "VLDatePickerView.h"

#include "KRBezierPathCategory.h"
#include "VLCalendarFormatter.h"
#include "VLClock.h"
#include "VLImages.h"
#include "VLTask.h"
#include "VLTaskTable.h"

#include <QFile>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor kChosenDayColor = QColor::fromRgbF(0.2392f, 0.502f, 0.9137f);
// The widest a weekday heading may be in its 18-point column: 3 points stay free between neighbours.
constexpr qreal kHeadingRoom = 15;
// Index 0 is Sunday, matching dayOfWeek() % 7 and m_firstDayOfWeek; the order must stay in step
// with them.
constexpr std::array<const char*, 7> kWeekdayKeys = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};

// The resource is read once, on first use. If it cannot be opened or parsed the table is empty,
// and calendarString then hands back its keys.
const QJsonObject& calendarTable()
{
    static const QJsonObject table = [] {
        QFile file(QStringLiteral(":/VLCalendar.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return QJsonObject();
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return table;
}

// Draws `text` with the bottom of its line box at `bottom`, horizontally centred in [left, left + width] and moved
// right by `shift`.
void drawCentred(QPainter& painter, const QFont& font, const QString& text, qreal left, qreal width, qreal bottom,
                 qreal shift)
{
    const QFontMetricsF metrics(font);
    const qreal x = left + (width - metrics.horizontalAdvance(text)) / 2.0 + shift;
    painter.setFont(font);
    // drawText takes the baseline, so the descent is subtracted to rest the line box on `bottom`.
    painter.drawText(QPointF(x, bottom - metrics.descent()), text);
}
} // namespace

VLDatePickerView::VLDatePickerView(QWidget* parent)
    : QWidget(parent)
{
    resize(150, 150);
    setWindowTitle(tr("Date"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    bool ok = false;
    // A missing entry comes back as the text "FirstDay", which fails to convert, so the week then
    // starts on Sunday. This has to be settled before setDate below, which lays out the grid from
    // it.
    const int first = calendarString(QStringLiteral("FirstDay")).toInt(&ok);
    m_firstDayOfWeek = ok && first >= 0 && first <= 6 ? first : 0;
    m_normalFont = font();
    m_normalFont.setPixelSize(10);
    m_monthFont = font();
    m_monthFont.setPixelSize(11);
    m_monthFont.setBold(true);
    // The headings in the month font where they fit their 18-point columns with a gap, else in that font made just
    // small enough: two-letter headings in a wide font (the fallback of a system without the narrow one) would run
    // together.
    qreal widest = 0;
    for (size_t weekday = 0; weekday < 7; ++weekday) {
        m_headings[weekday] = calendarString(QLatin1String(kWeekdayKeys[weekday]));
    }
    m_headingFont = m_monthFont;
    // Tries 11, 10, 9 and 8 pixels and stops at the first size whose widest heading fits; 8 is
    // kept even if it is still too wide.
    for (int size = m_headingFont.pixelSize(); size > 7; --size) {
        m_headingFont.setPixelSize(size);
        const QFontMetricsF metrics(m_headingFont);
        widest = 0;
        for (const QString& heading : m_headings) {
            widest = std::max(widest, metrics.horizontalAdvance(heading));
        }
        if (widest <= kHeadingRoom) {
            break;
        }
    }
    setDate(VLClock::now());
    resetTrackingRects();
    VLAccessibleView::installFactory();
}

QAccessible::Role VLDatePickerView::accessibleRole() const
{
    return QAccessible::Table;
}

QString VLDatePickerView::accessibleText(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return QLocale().toString(m_currentDate.date(), QLocale::LongFormat);
    case QAccessible::Description:
        return tr("Calendar: the arrow keys choose the day, Page Up and Page Down the month, Return closes, Escape "
                  "cancels");
    default:
        return QString();
    }
}

QString VLDatePickerView::calendarString(const QString& key, const QLocale& locale)
{
    const QJsonObject& table = calendarTable();
    const QString name = locale.name();
    // For de_CH the order is "de_CH", "de", "en". Each key is looked up separately, so a locale
    // may define some entries and inherit the rest. Values that are not JSON strings are passed
    // over.
    for (const QString& entry : {name, name.section(QLatin1Char('_'), 0, 0), QStringLiteral("en")}) {
        const QJsonValue value = table.value(entry).toObject().value(key);
        if (value.isString()) {
            return value.toString();
        }
    }
    return key;
}

// Months count from 0 here but from 1 in QDate, so callers subtract one. February has 29 days in
// 2000 and 2024 but 28 in 1900.
int VLDatePickerView::numberofDayInMonthForYear(int month, int year)
{
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 11) {
        return 0;
    }
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 1 && leap ? 29 : days[size_t(month)];
}

int VLDatePickerView::daysInShownMonth() const
{
    const QDate day = m_currentDate.date();
    return numberofDayInMonthForYear(day.month() - 1, day.year());
}

QRectF VLDatePickerView::widgetRect(qreal left, qreal bottom, qreal width, qreal height) const
{
    // With a height of 150, a rectangle at bottom 129 and 11 high gets its top at 150 - 129 - 11 =
    // 10.
    return QRectF(left, this->height() - bottom - height, width, height);
}

void VLDatePickerView::setFirstDayOfWeek(int weekday)
{
    // The double modulo also brings negative values into 0 to 6: -1 becomes 6 and 8 becomes 1.
    // setDate then rebuilds the grid for the new first column.
    m_firstDayOfWeek = ((weekday % 7) + 7) % 7;
    setDate(m_currentDate);
}

void VLDatePickerView::setReferencedTask(VLTask* task)
{
    // The view does not own the task but writes through this pointer later, so the task must
    // outlive its use here or be replaced by null. Null also clears the date kept for Escape and
    // leaves the shown month as it is.
    m_task = task;
    m_originalDate = task ? task->date() : QDateTime();
    if (task) {
        setDate(task->date());
    }
}

void VLDatePickerView::setDate(const QDateTime& date)
{
    if (!date.isValid()) {
        return;
    }
    // Compared as local days, before m_currentDate is overwritten; a change of the time alone is
    // stored but not announced.
    const bool otherDay = date.toLocalTime().date() != m_currentDate.date();
    m_currentDate = date.toLocalTime();
    if (otherDay) {
        VLAccessibleView::notifyNameChanged(this);
    }
    const QDate day = m_currentDate.date();
    const int length = numberofDayInMonthForYear(day.month() - 1, day.year());
    const int weekday = day.dayOfWeek() % 7; // 0 Sunday .. 6 Saturday
    // Counts back from the chosen day to the 1st. Wednesday 15 May 2024 gives 3 - 15 + 1 = -11,
    // which wraps to 3, so the 1st is a Wednesday too. With weeks starting on Monday, m_firstday
    // then becomes 2.
    const int weekdayOfFirst = (((weekday - day.day() + 1) % 7) + 7) % 7;
    m_firstday = (((weekdayOfFirst - m_firstDayOfWeek) % 7) + 7) % 7;
    // Clearing first removes the previous month's numbers; 0 marks an empty position. At most 6 +
    // 31 = 37 of the 42 positions are reached.
    m_monthday.fill(0);
    for (int d = 1; d <= length; ++d) {
        m_monthday[size_t(m_firstday + d - 1)] = d;
    }
    // The window grows or shrinks by one week row; its top edge stays where it is.
    QWidget* top = window();
    // June 2024 with Sunday first starts at position 6, and 6 + 30 = 36 passes 35, so it needs six
    // rows and 168 points. A view inside another window is resized along with it.
    if (top->height() != neededHeight()) {
        top->resize(top->width(), neededHeight());
        if (top != this) {
            resize(width(), neededHeight());
        }
        resetTrackingRects();
    }
    update();
}

void VLDatePickerView::addMonths(int months, int years)
{
    // Qt's calendar arithmetic keeps the day and the time; a day the month lacks becomes its last day.
    setDate(m_currentDate.addMonths(months).addYears(years));
}

void VLDatePickerView::decreaseMonth()
{
    // Goes around the year in two steps that cannot shorten the day, as January and December both
    // have 31: 31 January 2024 becomes 31 December 2024, then 31 December 2023. Elsewhere a
    // shortened day is not remembered: 31 March back to 29 February and forward again gives 29
    // March.
    if (m_currentDate.date().month() == 1) {
        addMonths(11, -1);
    } else {
        addMonths(-1, 0);
    }
    writeDateToTask();
}

void VLDatePickerView::increaseMonth()
{
    if (m_currentDate.date().month() == 12) {
        addMonths(-11, 1);
    } else {
        addMonths(1, 0);
    }
    writeDateToTask();
}

void VLDatePickerView::writeDateToTask()
{
    if (m_task) {
        // The view works in local time while the task is handed UTC, so the conversion belongs
        // here, at the one place where the edited date leaves the view.
        m_task->setDate(m_currentDate.toUTC());
    }
    if (m_taskTable) {
        m_taskTable->setCurrentDateNeedsDisplay();
    }
}

int VLDatePickerView::dayAtPoint(const QPointF& point) const
{
    // In the calendar's y-up terms: the title and heading rows are the top 43 points.
    const qreal y = height() - point.y();
    if (y > height() - 43) {
        return 0;
    }
    // Uses the same 19 by 18 cells as drawday. The point (70, 90) gives row 47 / 19 = 2 and column
    // 58 / 18 = 3, so position 17. Clamping assigns points in the side margins to the nearest
    // column, and points below the last row to a position that may be empty and yield 0.
    const int row = std::clamp(int((height() - y - 43) / 19), 0, 5);
    const int column = std::clamp(int((point.x() - 12) / 18), 0, 6);
    return m_monthday[size_t(row * 7 + column)];
}

// Expects a day of the shown month. The month cannot change, so the grid and the window height
// stay valid and a repaint is enough.
void VLDatePickerView::chooseDay(int day)
{
    const int chosen = m_currentDate.date().day();
    if (day != chosen) {
        m_currentDate = m_currentDate.addDays(day - chosen);
        VLAccessibleView::notifyNameChanged(this);
        update();
    }
}

void VLDatePickerView::moveDays(int days)
{
    // Through setDate: a step into another month shows that month (and may resize the window).
    setDate(m_currentDate.addDays(days));
    writeDateToTask();
}

void VLDatePickerView::closeWindow(bool keep)
{
    // The original date goes to the task first and then to the view, so both agree again, and the
    // table is redrawn before the window closes. An unchanged date is not written again.
    if (!keep && m_task && m_originalDate.isValid() && m_task->date() != m_originalDate) {
        m_task->setDate(m_originalDate);
        setDate(m_originalDate);
        if (m_taskTable) {
            m_taskTable->setCurrentDateNeedsDisplay();
        }
    }
    if (m_taskTable) {
        m_taskTable->closeDateWindow();
    } else if (window() != this) {
        window()->hide();
    }
}

void VLDatePickerView::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad modifier are not in this mask, so keypad arrows still move the day.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event); // shortcuts and the like go on to the window
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        moveDays(-1);
        break;
    case Qt::Key_Right:
        moveDays(1);
        break;
    case Qt::Key_Up:
        moveDays(-7);
        break;
    case Qt::Key_Down:
        moveDays(7);
        break;
    case Qt::Key_PageUp:
        decreaseMonth();
        break;
    case Qt::Key_PageDown:
        increaseMonth();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        closeWindow(true);
        break;
    case Qt::Key_Escape:
        closeWindow(false);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void VLDatePickerView::resetTrackingRects()
{
    m_previousMonthRect = widgetRect(10, height() - 21, 11, 11);
    m_nextMonthRect = widgetRect(129, height() - 21, 11, 11);
    // A resize or month change can move the view under a resting pointer without any mouse move,
    // so the hover state is taken from the real cursor position.
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    m_mouseInPrevious = underMouse() && m_previousMonthRect.contains(pointer);
    m_mouseInNext = underMouse() && m_nextMonthRect.contains(pointer);
    update();
}

void VLDatePickerView::updateHover(const QPointF& point)
{
    const bool inPrevious = m_previousMonthRect.contains(point);
    const bool inNext = m_nextMonthRect.contains(point);
    // Only the arrow whose state changed is repainted, not the whole calendar.
    if (inPrevious != m_mouseInPrevious) {
        m_mouseInPrevious = inPrevious;
        update(m_previousMonthRect.toAlignedRect());
    }
    if (inNext != m_mouseInNext) {
        m_mouseInNext = inNext;
        update(m_nextMonthRect.toAlignedRect());
    }
}

void VLDatePickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF p = event->position();
    if (m_previousMonthRect.contains(p)) {
        decreaseMonth();
        return;
    }
    if (m_nextMonthRect.contains(p)) {
        increaseMonth();
        return;
    }
    const int day = dayAtPoint(p);
    if (day == 0) {
        return;
    }
    chooseDay(day);
    writeDateToTask();
}

void VLDatePickerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF p = event->position();
    // The second press of a quick pair comes as this event alone: on an arrow it is one more step, and an arrow
    // never chooses a day.
    if (m_previousMonthRect.contains(p)) {
        decreaseMonth();
        return;
    }
    if (m_nextMonthRect.contains(p)) {
        increaseMonth();
        return;
    }
    // The day under the pointer is written first, then the window closes and saves.
    if (const int day = dayAtPoint(p)) {
        chooseDay(day);
        writeDateToTask();
    }
    if (m_taskTable) {
        m_taskTable->closeDateWindow();
    }
}

void VLDatePickerView::mouseMoveEvent(QMouseEvent* event)
{
    updateHover(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // The drag writes only when it reaches another day; the title area, the headings and empty
    // positions leave the last day chosen.
    const int day = dayAtPoint(event->position());
    if (day == 0 || day == m_currentDate.date().day()) {
        return;
    }
    m_newdate = true;
    chooseDay(day);
    writeDateToTask();
}

void VLDatePickerView::mouseReleaseEvent(QMouseEvent*)
{
    // Set only by a drag that changed the day, so a plain click, already written on press, is not
    // written a second time.
    if (m_newdate) {
        writeDateToTask();
    }
    m_newdate = false;
}

void VLDatePickerView::leaveEvent(QEvent* event)
{
    // A point outside both arrows clears their hover state.
    updateHover(QPointF(-1, -1));
    QWidget::leaveEvent(event);
}

void VLDatePickerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resetTrackingRects();
}

void VLDatePickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal H = height();
    painter.fillPath(KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(rect()), 8),
                     QColor::fromRgbF(0.96f, 0.96f, 0.96f));

    const qreal ratio = devicePixelRatioF();
    painter.drawImage(
        m_previousMonthRect,
        VLImages::named(m_mouseInPrevious ? QStringLiteral("leftCalArrow_O") : QStringLiteral("leftCalArrow"), ratio));
    painter.drawImage(
        m_nextMonthRect,
        VLImages::named(m_mouseInNext ? QStringLiteral("rightCalArrow_O") : QStringLiteral("rightCalArrow"), ratio));

    // The bands are painted before the numbers, which would otherwise be covered. Row 0 spans 47
    // to 64 from the top, and each further row lies 19 lower.
    for (int row = 0; row < weekRows(); ++row) {
        painter.fillPath(
            KRBezierPathCategory::bezierPathWithRoundRectInRect(widgetRect(6, H - 64 - 19 * row, 138, 17), 12),
            QColor::fromRgbF(0.91f, 0.91f, 0.91f));
    }

    painter.setPen(Qt::black);
    const QString title = VLCalendarFormatter(QStringLiteral("%B %Y")).stringFromDate(m_currentDate);
    // The bottom works out to 22 from the top whatever the height, so the title stays put when a
    // sixth row is added.
    drawCentred(painter, m_monthFont, title, 0, width(), H - (H - 22), 1);

    for (int column = 0; column < 7; ++column) {
        // The array starts at Sunday, so the index is rotated: with Monday first, column 0 takes
        // entry 1 and column 6 wraps to entry 0.
        const QString& heading = m_headings[size_t((m_firstDayOfWeek + column) % 7)];
        drawCentred(painter, m_headingFont, heading, 12 + 18 * column, 18, 41, 2);
    }
    for (int position = 0; position < 42; ++position) {
        if (m_monthday[size_t(position)] > 0) {
            drawday(painter, position);
        }
    }
}

void VLDatePickerView::drawday(QPainter& painter, int position) const
{
    const int row = position / 7;
    const int column = position % 7;
    // Cells of row 0 span 43 to 62 from the top, where dayAtPoint also begins its rows; changing
    // one means changing the other.
    const QRectF cell = widgetRect(12 + 18 * column, height() - 62 - 19 * row, 18, 19);
    const int day = m_monthday[size_t(position)];
    const bool chosen = day == m_currentDate.date().day();
    if (chosen) {
        // Shifted 2 below the cell and 17 high, the highlight covers 47 to 64 in row 0, exactly
        // the height of the band behind it.
        painter.fillPath(
            KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(cell.left(), cell.bottom() + 2 - 17, 18, 17), 3),
            kChosenDayColor);
    }
    painter.setPen(Qt::black);
    drawCentred(painter, m_normalFont, QString::number(day), cell.left(), cell.width(), cell.bottom(), 1);
}
