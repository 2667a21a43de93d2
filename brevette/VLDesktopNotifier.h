#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>

class VLNotificationDelegate;

Q_DECLARE_LOGGING_CATEGORY(lcBrevetteNotifications)

// Posts desktop notifications through org.freedesktop.Notifications on the session bus.
//
// The kinds it posts are the ones its delegate registered: a kind missing from "AllNotifications" is refused with a
// log line, a kind missing from "DefaultNotifications" is off and not shown. The call is asynchronous, so a slow or
// missing notification service never holds up the caller; when no service answers (no bus, nobody owns the name,
// an error reply) one line goes to the log and nothing else happens.
class VLDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit VLDesktopNotifier(QObject* parent = nullptr);

    // Registering: reads `delegate`'s registration record once (the delegate is not kept); nullptr unregisters.
    void setDelegate(VLNotificationDelegate* delegate);
    QStringList registeredNotifications() const { return m_registered; }
    QStringList enabledNotifications() const { return m_enabled; }

    // Sends the notification; answers whether it went out to the bus (the service's answer comes later). Not
    // sticky means the server's own timeout applies; sticky ones stay until dismissed.
    bool notify(const QString& title, const QString& description, const QString& notificationName, bool sticky = false);

private:
    QStringList m_registered;
    QStringList m_enabled;
};
