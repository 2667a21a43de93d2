#pragma once

#include "VLNotificationDelegate.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>

#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class VLCountdownAlerts;
class VLCountdownClock;
class VLTwoMinuteWindow;

// Controller of Brevette's window: the two-minute countdown.
//
// States: ready (2:00, "Start"), counting (grey, "Stop", a 0.25-second tick) and finished (0:00 in red,
// "Restart"). The button starts a countdown from ready or finished and stops a running one back to 2:00. Each tick
// computes the remaining time from the start moment, so late or missed ticks never delay the end; when it reaches 0
// the user is told once: beep, request for attention, red display, "Restart", desktop notification.
//
// The window, clock and alerts are not owned and must outlive the controller.
class VLTwoMinuteController : public QObject, public VLNotificationDelegate
{
    Q_OBJECT
    Q_PROPERTY(qint32 seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
public:
    static constexpr qint32 countdownSeconds = 120;
    static constexpr int tickMilliseconds = 250;

    // Class initialisation: registers this program's time-code transformer under
    // "SecondsToTimeCodeValueTransformer". Runs before the first controller is made; calling it again re-registers.
    static void initialize();

    // Connects the controller to the window's time field and button, as loading the window does.
    VLTwoMinuteController(VLTwoMinuteWindow& window, VLCountdownClock& clock, VLCountdownAlerts& alerts,
                          QObject* parent = nullptr);
    ~VLTwoMinuteController() override;

    // After the window is loaded: 2:00, the background tile, the frame kept under "mainWindow", and registration
    // with the desktop-notification service.
    void awakeFromNib();

    QLabel* timerTextField() const { return m_timerTextField; }
    QPushButton* startButton() const { return m_startButton; }

    // Remaining seconds, never below 0; the time field shows every change through the registered transformer.
    qint32 seconds() const { return m_seconds; }
    void setSeconds(qint32 seconds);

    // Starts a countdown, or stops the running one. `sender` is the pressed button; its title follows the state.
    void startButtonAction(QPushButton* sender);
    // The countdown tick; only ticks of the running countdown's timer count.
    void timerFired(QTimer* timer);

    // Present exactly while counting down.
    QTimer* timer() const { return m_timer; }
    std::optional<QDateTime> startDate() const { return m_startDate; }

    // The notification kinds the program posts: "Two Minutes Have Elapsed", on by default.
    QVariantMap registrationDictionary() const override;

    // The 8 x 154 background tile: a vertical gradient from grey 0.8431 at the bottom to grey 0.9216 at the top,
    // drawn at `devicePixelRatio` device pixels per point.
    static QImage backgroundTile(qreal devicePixelRatio = 1.0);
    static QColor countingColor();
    static QColor finishedColor();

Q_SIGNALS:
    void secondsChanged(qint32 seconds);

private:
    void setTimeColor(const QColor& color);
    void forgetTimer();
    void timeIsUp();

    VLTwoMinuteWindow& m_window;
    VLCountdownClock& m_clock;
    VLCountdownAlerts& m_alerts;
    QLabel* m_timerTextField = nullptr;
    QPushButton* m_startButton = nullptr;
    qint32 m_seconds = countdownSeconds;
    QTimer* m_timer = nullptr;
    std::optional<QDateTime> m_startDate;
};
