/*
 * Runs a two-minute countdown from one button and shows it in the window's time field. A press
 * reaches startButtonAction, which records the start moment and makes a repeating timer; each tick
 * derives the remaining time from that moment and hands it to setSeconds, which writes the field
 * and emits the change signal. The tick that reaches zero goes on to timeIsUp. m_timer and
 * m_startDate are set and cleared together, and a non-null m_timer is what marks a countdown as
 * running.
 */
#include "VLTwoMinuteController.h"

#include "VLCountdownAlerts.h"
#include "VLCountdownClock.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLTwoMinuteWindow.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
QString notificationName()
{
    return QStringLiteral("Two Minutes Have Elapsed");
}
} // namespace

void VLTwoMinuteController::initialize()
{
    VLValueTransformer::setValueTransformer(std::make_unique<VLSecondsToTimeCodeValueTransformer>(),
                                            VLSecondsToTimeCodeValueTransformer::registeredName());
}

VLTwoMinuteController::VLTwoMinuteController(VLTwoMinuteWindow& window, VLCountdownClock& clock,
                                             VLCountdownAlerts& alerts, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_clock(clock)
    , m_alerts(alerts)
    , m_timerTextField(window.timerTextField())
    , m_startButton(window.startButton())
{
    // The static's initializer runs once per process, so later controllers do not register again;
    // the comma expression gives the void call a value to store.
    [[maybe_unused]] static const bool initialized = (initialize(), true);
    connect(m_startButton, &QPushButton::clicked, this, [this] { startButtonAction(m_startButton); });
}

VLTwoMinuteController::~VLTwoMinuteController()
{
    // The alerts outlive this object, so the pointer they got in awakeFromNib must not be left
    // dangling.
    m_alerts.setNotificationDelegate(nullptr);
}

void VLTwoMinuteController::awakeFromNib()
{
    setSeconds(countdownSeconds);
    m_window.setBackgroundTile(QPixmap::fromImage(backgroundTile(m_window.devicePixelRatioF())));
    m_window.setFrameAutosaveName(QStringLiteral("mainWindow"));
    m_alerts.setNotificationDelegate(this);
}

void VLTwoMinuteController::setSeconds(qint32 seconds)
{
    m_seconds = seconds;
    const VLValueTransformer* transformer =
        VLValueTransformer::valueTransformerForName(VLSecondsToTimeCodeValueTransformer::registeredName());
    const QVariant value = QVariant::fromValue<qint32>(seconds);
    // With no transformer registered, the field shows the plain number, such as 120.
    m_timerTextField->setText(transformer ? transformer->transformedValue(value).toString() : QString::number(seconds));
    Q_EMIT secondsChanged(seconds);
}

void VLTwoMinuteController::startButtonAction(QPushButton* sender)
{
    QPushButton* button = sender ? sender : m_startButton;
    if (m_timer) {
        setSeconds(countdownSeconds);
        button->setText(QStringLiteral("Start"));
        forgetTimer();
        return;
    }
    // After a finished countdown the field is still red, so a restart has to put the colour back.
    setTimeColor(countingColor());
    setSeconds(countdownSeconds);
    button->setText(QStringLiteral("Stop"));
    m_startDate = m_clock.currentDateTime();
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(tickMilliseconds);
    connect(timer, &QTimer::timeout, this, [this, timer] { timerFired(timer); });
    m_timer = timer;
    timer->start();
}

void VLTwoMinuteController::timerFired(QTimer* timer)
{
    // A stopped timer exists until its deferred deletion, so a tick counts only if it comes from
    // the current timer.
    if (!m_timer || timer != m_timer || !m_startDate) {
        return;
    }
    // Whole seconds since the start, truncated toward zero; the remaining time is never counted down step by step.
    const qint64 elapsed = m_startDate->msecsTo(m_clock.currentDateTime()) / 1000;
    // At 119,900 ms elapsed is 119 and one second remains; from 120,000 ms on this is 0 or less
    // and the countdown ends.
    const qint64 remaining = qint64(countdownSeconds) - elapsed;
    // A tick that comes very late (after a sleep) would give a negative count; the display stops at 0:00.
    setSeconds(qint32(std::clamp<qint64>(remaining, 0, std::numeric_limits<qint32>::max())));
    if (remaining > 0) {
        return;
    }
    timeIsUp();
}

void VLTwoMinuteController::timeIsUp()
{
    m_alerts.beep();
    m_alerts.requestAttention(&m_window);
    setTimeColor(finishedColor());
    // With m_timer cleared, the next press takes the start branch instead of the stop branch.
    forgetTimer();
    m_startButton->setText(QStringLiteral("Restart"));
    m_alerts.postNotification(QStringLiteral("Time's up!"), QStringLiteral("Two minutes have elapsed."),
                              notificationName());
}

void VLTwoMinuteController::forgetTimer()
{
    if (m_timer) {
        // The timer may be the one whose tick is running now: it goes once that tick has returned.
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    m_startDate.reset();
}

void VLTwoMinuteController::setTimeColor(const QColor& color)
{
    // Works on a copy of the field's palette, so its other colours are kept.
    QPalette palette = m_timerTextField->palette();
    palette.setColor(QPalette::WindowText, color);
    m_timerTextField->setPalette(palette);
}

QVariantMap VLTwoMinuteController::registrationDictionary() const
{
    // timeIsUp posts under this same name, so the two must stay equal.
    const QStringList names{notificationName()};
    return {{QStringLiteral("AllNotifications"), names}, {QStringLiteral("DefaultNotifications"), names}};
}

QImage VLTwoMinuteController::backgroundTile(qreal devicePixelRatio)
{
    constexpr int width = 8;
    constexpr int height = 154;
    // Ratios below 1 count as 1. At 2 the image has 16 x 308 pixels, while the painter still works
    // in 8 x 154 logical units.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    QImage tile(qRound(width * ratio), qRound(height * ratio), QImage::Format_RGB32);
    tile.setDevicePixelRatio(ratio);
    QPainter painter(&tile);
    // Parameter 0 at the bottom edge (dark), 1 at the top (light).
    QLinearGradient gradient(QPointF(0, height), QPointF(0, 0));
    gradient.setColorAt(0.0, QColor::fromRgbF(0.8431f, 0.8431f, 0.8431f));
    gradient.setColorAt(1.0, QColor::fromRgbF(0.9216f, 0.9216f, 0.9216f));
    painter.fillRect(QRectF(0, 0, width, height), gradient);
    return tile;
}

QColor VLTwoMinuteController::countingColor()
{
    return QColor::fromRgbF(0.1412f, 0.1412f, 0.1412f);
}

QColor VLTwoMinuteController::finishedColor()
{
    return QColor::fromRgbF(0.698f, 0.0314f, 0.0784f);
}
