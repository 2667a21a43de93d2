#pragma once

class QString;
class QWidget;
class VLNotificationDelegate;

// What the countdown does to reach the user when the time is up: the beep, the request for attention and the
// desktop notification. The program uses the desktop's; tests record the calls.
class VLCountdownAlerts
{
public:
    virtual ~VLCountdownAlerts() = default;

    virtual void beep() = 0;
    // Asks for attention until the user brings `window` forward.
    virtual void requestAttention(QWidget* window) = 0;
    // The notification kinds are the ones `delegate` registers (not owned; nullptr unregisters).
    virtual void setNotificationDelegate(VLNotificationDelegate* delegate) = 0;
    // Posts a notification of the registered kind `notificationName`, not sticky, without click context.
    virtual void postNotification(const QString& title, const QString& description,
                                  const QString& notificationName) = 0;
};
