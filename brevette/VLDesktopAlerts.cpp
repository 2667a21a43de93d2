#include "VLDesktopAlerts.h"

#include <QApplication>

void VLDesktopAlerts::beep()
{
    QApplication::beep();
}

void VLDesktopAlerts::requestAttention(QWidget* window)
{
    // No timeout: the taskbar entry keeps asking until the user comes to the window.
    QApplication::alert(window, 0);
}

void VLDesktopAlerts::setNotificationDelegate(VLNotificationDelegate* delegate)
{
    m_notifier.setDelegate(delegate);
}

void VLDesktopAlerts::postNotification(const QString& title, const QString& description,
                                       const QString& notificationName)
{
    m_notifier.notify(title, description, notificationName);
}
