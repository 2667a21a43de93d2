#include "VLTaskTimeEditor.h"
#include "VLBuildFlavour.h"

#include "KRBezierPathCategory.h"
#include "KRUtility.h"
#include "VLNotificationCenter.h"
#include "VLStepper.h"
#include "VLTask.h"
#include "VLTaskTable.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
using Field = VLTaskTable::Field;
} // namespace

VLTaskTimeEditor::VLTaskTimeEditor(VLTaskTable& table)
    : m_table(table)
{}

void VLTaskTimeEditor::open(int row)
{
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
    const QRect cell = m_table.fieldCell(row, Field::Time);
    m_stepper->move(cell.left() + 56, cell.top() - 1);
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

void VLTaskTimeEditor::endAll()
{
    if (m_stepper && m_stepper->isVisible()) {
        m_stepper->hide();
        if constexpr (!kSecondBuild) {
            Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
        }
    }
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
    const int value = m_stepper->value();
    VLTask* task = m_table.taskAtRow(m_row);
    if (task) {
        const double unit = m_segment == VLTaskTable::Hours ? 3600.0 : m_segment == VLTaskTable::Minutes ? 60.0 : 1.0;
        task->addSecondsToTime(value * unit);
    }
    m_stepper->setValue(0);
    if (task) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLTaskTimeChangedByStepper(task);
    }
    m_table.updateField(m_row, Field::Time);
}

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
        m_stepper->move(cell.left() + 56, cell.top() - 1);
    }
}

void VLTaskTimeEditor::drawCell(QPainter& painter, const QRect& cell, const QFont& font, const QString& text,
                                const QColor& segmentColour) const
{
    painter.fillRect(QRect(cell.left(), cell.top(), 56, 20), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(QRectF(cell.left() + 0.5, cell.top() + 0.5, 55, 19));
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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(KRBezierPathCategory::bezierPathWithRoundRectInRect(segment, 3), segmentColour);
    painter.restore();
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(QPointF(cell.left() + 3, cell.top() + 4 + QFontMetricsF(font).ascent()), text);
}
