/*
 * A left press picks the direction from the half it hits, steps once and starts a timer that
 * repeats the step until the button is released or the widget is hidden. The direction (1, -1, or
 * 0 at rest) drives both the stepping and the darkened half in the painting.
 */
#include "VLStepper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {
// The first repeat waits 400 ms, the later ones 80 ms: a button held for one second steps at 0,
// 400, 480 and so on up to 960 ms, nine times in all.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 80;
} // namespace

VLStepper::VLStepper(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_repeat.setSingleShot(false);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        m_repeat.setInterval(kRepeatIntervalMs);
        step();
    });
}

void VLStepper::setValue(int value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
}

void VLStepper::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // Keeps the bounds in order, as std::clamp requires: setRange(5, 2) gives the range 5 to 5.
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
}

QRect VLStepper::upRect() const
{
    return QRect(0, 0, width(), height() / 2);
}

QRect VLStepper::downRect() const
{
    // The lower half takes the odd pixel: a height of 15 splits into 7 and 8.
    return QRect(0, height() / 2, width(), height() - height() / 2);
}

void VLStepper::step()
{
    setValue(m_value + m_direction);
    Q_EMIT stepped();
}

void VLStepper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    event->accept();
    m_direction = upRect().contains(event->position().toPoint()) ? 1 : -1;
    step();
    m_repeat.start(kRepeatDelayMs);
    update();
}

void VLStepper::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_repeat.stop();
    m_direction = 0;
    update();
}

void VLStepper::hideEvent(QHideEvent* event)
{
    // The release may never reach a hidden widget, so the repeat has to end here.
    m_repeat.stop();
    m_direction = 0;
    QWidget::hideEvent(event);
}

void VLStepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(120, 120, 120));
    painter.setBrush(palette().button());
    painter.drawRoundedRect(frame, 3, 3);
    painter.drawLine(QPointF(frame.left(), height() / 2.0), QPointF(frame.right(), height() / 2.0));
    for (int half = 0; half < 2; ++half) {
        const QRect area = half == 0 ? upRect() : downRect();
        if ((half == 0 && m_direction > 0) || (half == 1 && m_direction < 0)) {
            painter.fillRect(area.adjusted(1, 1, -1, -1), palette().dark());
        }
        QStyleOption option;
        option.initFrom(this);
        option.rect = area.adjusted(3, 2, -3, -2);
        style()->drawPrimitive(half == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option,
                               &painter, this);
    }
}
