/*
 * Filters notifications by kind and sends the permitted ones to the session bus without waiting
 * for the answer. The delegate's record fills two lists, which every later call to notify is
 * checked against, so a delegate has to be set before anything can be posted. Failures before
 * sending are logged and answered with false; an error reply arrives later, through the event
 * loop, and is only logged.
 */
#include "VLDesktopNotifier.h"

#include "VLBrevetteDesktopId.h"
#include "VLNotificationDelegate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcBrevetteNotifications, "brevette.notifications")

namespace {
void logNotShown(const QString& reason)
{
    // One line, whatever the bus put into its message.
    qCWarning(lcBrevetteNotifications).noquote()
        << QStringLiteral("Desktop notification not shown:") << reason.simplified();
}
} // namespace

VLDesktopNotifier::VLDesktopNotifier(QObject* parent)
    : QObject(parent)
{}

void VLDesktopNotifier::setDelegate(VLNotificationDelegate* delegate)
{
    // With both lists empty, every kind counts as unregistered and is refused.
    if (!delegate) {
        m_registered.clear();
        m_enabled.clear();
        return;
    }
    const QVariantMap record = delegate->registrationDictionary();
    m_registered = record.value(QStringLiteral("AllNotifications")).toStringList();
    m_enabled = record.value(QStringLiteral("DefaultNotifications")).toStringList();
}

bool VLDesktopNotifier::notify(const QString& title, const QString& description, const QString& notificationName,
                               bool sticky)
{
    if (!m_registered.contains(notificationName)) {
        logNotShown(QStringLiteral("the kind \"%1\" is not registered").arg(notificationName));
        return false;
    }
    // Being turned off is a normal state, not a failure, so this leaves without a log line.
    if (!m_enabled.contains(notificationName)) {
        return false;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logNotShown(QStringLiteral("no session bus (%1)").arg(bus.lastError().message()));
        return false;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), brevetteDesktopId()},
        {QStringLiteral("x-brevette-kind"), notificationName},
    };
    // The argument types must match the service's signature, hence the explicit uint and qint32.
    // Id 0 replaces no earlier notification; a timeout of 0 never expires and -1 leaves it to the
    // server.
    call << QStringLiteral("Brevette") << uint(0) << brevetteDesktopId() << title << description << QStringList()
         << hints << qint32(sticky ? 0 : -1);

    // Owned by the notifier, so a reply still pending when it is destroyed is dropped; otherwise
    // the handler deletes the watcher.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            logNotShown(reply.error().name() % QStringLiteral(": ") % reply.error().message());
        }
        finished->deleteLater();
    });
    return true;
}
