#pragma once

#include "VLCountdownAlerts.h"
#include "VLDesktopNotifier.h"

// The desktop's ways to reach the user: the system beep, the window manager's urgency hint (kept until the window
// is brought forward) and a desktop notification.
class VLDesktopAlerts : public VLCountdownAlerts
{
public:
    void beep() override;
    void requestAttention(QWidget* window) override;
    void setNotificationDelegate(VLNotificationDelegate* delegate) override;
    void postNotification(const QString& title, const QString& description, const QString& notificationName) override;

private:
    VLDesktopNotifier m_notifier;
};
