/*
 * Turns stepper clicks and typed digits into second deltas on the task in one row of the table.
 * Both inputs go through `change()`, which sums what the task really took, so that `cancel()` can
 * take back that sum and nothing else. `m_segment` and `m_row` are the edit's state: `open()` sets
 * them, and `end()`, `cancel()` and `endAll()` put them back to NoSegment and -1. The input
 * methods rely on that state, so `open()` has to come first.
 */
#include "VLTaskTimeEditor.h"
#include "VLBuildFlavour.h"

#include "KRBezierPathCategory.h"
#include "KRUtility.h"
#include "VLNotificationCenter.h"
#include "VLStepper.h"
#include "VLTask.h"
#include "VLTaskRowPainter.h"
#include "VLTaskTable.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
using Field = VLTaskTable::Field;
} // namespace

VLTaskTimeEditor::VLTaskTimeEditor(VLTaskTable& table)
    : m_table(table)
{}

void VLTaskTimeEditor::open(int row)
{
    // The viewport is the stepper's parent: Qt deletes it with the viewport, and `move()` takes
    // the same coordinates as `fieldCell()`. Its signal goes to the table because this class is no
    // QObject and has no slots.
    if (!m_stepper) {
        m_stepper = new VLStepper(m_table.viewport());
        m_stepper->setObjectName(QStringLiteral("timeStepper"));
        m_stepper->resize(15, 22);
        m_stepper->setRange(-100, 100);
        QObject::connect(m_stepper, &VLStepper::stepped, &m_table, &VLTaskTable::stepperAction);
        m_segment = VLTaskTable::NoSegment;
        m_row = -1;
    }
    m_stepper->setValue(0);
    // The sum starts afresh with the edit; `end()` leaves the old one standing, and a later
    // `cancel()` would otherwise take back the previous edit too.
    m_changed = 0;
    const QRect cell = m_table.fieldCell(row, Field::Time);
    // The stepper stands flush with the right edge of the drawn box. It is 22 high and the box 20,
    // so one pixel up centres it.
    m_stepper->move(cell.left() + boxWidth(VLTaskRowPainter::rowFont(m_table.viewport())), cell.top() - 1);
    m_stepper->show();
    m_stepper->raise();
    m_row = row;
    m_segment = VLTaskTable::Minutes;
    // Digits and Tab come here while the time is edited.
    m_table.setFocus(Qt::OtherFocusReason);
    m_table.updateField(row, Field::Time);
}

void VLTaskTimeEditor::end()
{
    // The row is kept aside because the state is cleared before the update, which then finds the
    // cell no longer edited.
    const int row = m_row;
    if (m_stepper) {
        m_stepper->hide();
    }
    m_segment = VLTaskTable::NoSegment;
    m_row = -1;
    m_table.updateField(row, Field::Time);
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskTimeEditor::cancel()
{
    // A cancel after the edit has ended does nothing: no second subtraction and no save.
    if (m_segment == VLTaskTable::NoSegment) {
        return;
    }
    const double changed = m_changed;
    m_changed = 0;
    VLTask* task = m_table.taskAtRow(m_row);
    if (m_stepper) {
        m_stepper->hide();
    }
    const int row = m_row;
    m_segment = VLTaskTable::NoSegment;
    m_row = -1;
    // With 100 s at the start, 60 s stepped and 5 s added by the timer, the task holds 165 s, and
    // adding -60 leaves 105 s.
    if (task && changed != 0) {
        // Only this edit's own steps are taken back: seconds the timer added meanwhile stay.
        task->addSecondsToTime(-changed);
        if constexpr (!kSecondBuild) {
            // A periodic save during the edit may have written the typed time.
            Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
        }
    }
    m_table.updateField(row, Field::Time);
}

// The difference is measured, not assumed: a step of -60 on a task of 30 s stops at 0, so -30 is
// recorded and a cancel gives back 30, not 60.
void VLTaskTimeEditor::change(VLTask* task, double seconds)
{
    const double before = task->seconds();
    task->addSecondsToTime(seconds);
    m_changed += task->seconds() - before;
}

void VLTaskTimeEditor::endAll()
{
    if (m_stepper && m_stepper->isVisible()) {
        m_stepper->hide();
        if constexpr (!kSecondBuild) {
            Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
        }
    }
    // The state is reset whether or not the stepper showed; with no edit open, `updateField()`
    // gets -1.
    const int row = m_row;
    m_segment = VLTaskTable::NoSegment;
    m_row = -1;
    m_table.updateField(row, Field::Time);
}

void VLTaskTimeEditor::stepperAction()
{
    if (!m_stepper || m_segment == VLTaskTable::NoSegment) {
        return;
    }
    // The value is a signed count of steps since the last reset to 0: -1 with minutes chosen gives
    // -60 seconds. It goes back to 0 below even without a task, so that old steps are not applied
    // again with the next click.
    const int value = m_stepper->value();
    VLTask* task = m_table.taskAtRow(m_row);
    if (task) {
        const double unit = m_segment == VLTaskTable::Hours ? 3600.0 : m_segment == VLTaskTable::Minutes ? 60.0 : 1.0;
        change(task, value * unit);
    }
    m_stepper->setValue(0);
    if (task) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLTaskTimeChangedByStepper(task);
    }
    m_table.updateField(m_row, Field::Time);
}

// Expects a digit from 0 to 9 and applies only the difference, so the other segments keep their
// values. At 12:34:56 with minutes chosen, a 7 makes min(40, 50) + 7 = 47, which adds 13 * 60 =
// 780 seconds. At 38 minutes a 2 makes min(80, 50) + 2 = 52.
void VLTaskTimeEditor::typeDigit(int digit)
{
    VLTask* task = m_table.taskAtRow(m_row);
    if (!task) {
        return;
    }
    const qint64 s = KRUtility::wholeSeconds(task->seconds());
    qint64 value = 0;
    qint64 cap = 50;
    qint64 unit = 1;
    switch (m_segment) {
    case VLTaskTable::Seconds:
        value = s % 60;
        break;
    case VLTaskTable::Minutes:
        value = (s / 60) % 60;
        unit = 60;
        break;
    case VLTaskTable::Hours:
        // Hours are not wrapped, so all of them are replaced: 123 hours and a typed 4 give 34, a
        // change of -89 hours.
        value = s / 3600;
        cap = 90;
        unit = 3600;
        break;
    default:
        return;
    }
    // The last digit moves to the tens place (capped), the typed one becomes the units.
    const qint64 typed = std::min(10 * (value % 10), cap) + digit;
    change(task, double((typed - value) * unit));
}

// With no segment chosen, the last branch applies: forwards starts at hours, backwards at seconds.
void VLTaskTimeEditor::cycleSegment(bool backwards)
{
    using enum VLTaskTable::Segment;
    if (backwards) {
        m_segment = m_segment == Seconds ? Minutes : m_segment == Minutes ? Hours : Seconds;
    } else {
        m_segment = m_segment == Hours ? Minutes : m_segment == Minutes ? Seconds : Hours;
    }
    m_table.updateField(m_row, Field::Time);
}

void VLTaskTimeEditor::chooseSegmentAt(int x)
{
    const int x0 = m_table.fieldCell(m_row, Field::Time).left();
    if (x <= x0 + 19) {
        m_segment = VLTaskTable::Hours;
    } else if (x <= x0 + 38) {
        m_segment = VLTaskTable::Minutes;
    } else if (x <= x0 + 72) {
        m_segment = VLTaskTable::Seconds;
    }
    m_table.updateField(m_row, Field::Time);
}

void VLTaskTimeEditor::layout()
{
    if (m_stepper && m_stepper->isVisible() && m_row >= 0) {
        const QRect cell = m_table.fieldCell(m_row, Field::Time);
        m_stepper->move(cell.left() + boxWidth(VLTaskRowPainter::rowFont(m_table.viewport())), cell.top() - 1);
    }
}

// `open()`, `layout()` and `drawCell()` share this width, which keeps the stepper at the frame's
// edge. A text 47.2 wide gives 54 and so 56; one 60.5 wide gives 67.
int VLTaskTimeEditor::boxWidth(const QFont& font)
{
    // Digits are as wide as each other in the fonts that matter; the text sits 3 in from the left, as wide again on
    // the right keeps the last digit clear of the frame.
    const qreal text = QFontMetricsF(font).horizontalAdvance(QStringLiteral("00:00:00"));
    return std::max(56, int(std::ceil(3 + text + 3)));
}

void VLTaskTimeEditor::drawCell(QPainter& painter, const QRect& cell, const QFont& font, const QString& text,
                                const QColor& segmentColour) const
{
    const int width = boxWidth(font);
    painter.fillRect(QRect(cell.left(), cell.top(), width, 20), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    // The half pixel puts the one-pixel pen on whole pixels; width - 1 and 19 keep the right and
    // bottom lines inside the filled box.
    painter.drawRect(QRectF(cell.left() + 0.5, cell.top() + 0.5, width - 1, 19));
    QRectF segment;
    switch (m_segment) {
    case VLTaskTable::Hours:
        segment = QRectF(cell.left() + 2, cell.top() + 2, 17, 16);
        break;
    case VLTaskTable::Minutes:
        segment = QRectF(cell.left() + 20, cell.top() + 2, 17, 16);
        break;
    default:
        segment = QRectF(cell.left() + 38, cell.top() + 2, 16, 16);
        break;
    }
    // Where the font's digits stand elsewhere than the box's marks, the mark grows to cover its two digits.
    const QFontMetricsF metrics(font);
    // Index of the segment's first digit in "00:00:00". If digits are 8 wide and colons 4, minutes
    // run from 3 + 20 - 1 = 22 to 3 + 36 + 1 = 40, so the mark from 20 to 37 grows to 40.
    const int first = m_segment == VLTaskTable::Hours ? 0 : m_segment == VLTaskTable::Minutes ? 3 : 6;
    const qreal glyphLeft = cell.left() + 3 + metrics.horizontalAdvance(text.left(first)) - 1;
    const qreal glyphRight = cell.left() + 3 + metrics.horizontalAdvance(text.left(first + 2)) + 1;
    segment.setLeft(std::min(segment.left(), glyphLeft));
    segment.setRight(std::min(std::max(segment.right(), glyphRight), qreal(cell.left() + width - 2)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(KRBezierPathCategory::bezierPathWithRoundRectInRect(segment, 3), segmentColour);
    painter.restore();
    painter.setPen(Qt::black);
    painter.setFont(font);
    // `drawText()` with a point takes the baseline, hence the ascent: the line's top lies 4 below
    // the cell's.
    painter.drawText(QPointF(cell.left() + 3, cell.top() + 4 + metrics.ascent()), text);
}
