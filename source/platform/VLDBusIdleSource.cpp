/*
 * Turns one blocking session-bus call into an idle time in milliseconds. `read` does the asking
 * and gives each kind of failure a reason in words. `idleMilliseconds` wraps it for callers that
 * need a plain number: a failure becomes 0, and the log hears of it only when the outcome changes.
 */
#include "VLDBusIdleSource.h"

#include "VLLog.h"

#include <QDBusMessage>
#include <QDBusVariant>

VLDBusIdleSource::VLDBusIdleSource(Service service, QDBusConnection connection)
    : m_service(service)
    , m_connection(std::move(connection))
{}

QString VLDBusIdleSource::backendName() const
{
    return m_service == Service::Mutter ? QStringLiteral("mutter") : QStringLiteral("screensaver");
}

std::optional<quint64> VLDBusIdleSource::read(QString* whyNot)
{
    auto fail = [whyNot](const QString& reason) {
        if (whyNot) {
            *whyNot = reason;
        }
        return std::optional<quint64>();
    };
    if (!m_connection.isConnected()) {
        return fail(QStringLiteral("no session bus"));
    }
    const QDBusMessage call = m_service == Service::Mutter
                                  ? QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                                   QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                                                   QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                                   QStringLiteral("GetIdletime"))
                                  : QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                                   QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                                   QStringLiteral("org.freedesktop.ScreenSaver"),
                                                                   QStringLiteral("GetSessionIdleTime"));
    // Block, not BlockWithGui: no events are handled while waiting, so no timer can re-enter the idle check.
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMilliseconds);
    // A call that runs into the timeout ends here too, since Qt hands it back as an error message.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return fail(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    }
    const QList<QVariant> arguments = reply.arguments();
    // Checked before `first()`, which must not be called on an empty list.
    if (arguments.size() != 1) {
        return fail(QStringLiteral("the reply holds %1 values, not one").arg(arguments.size()));
    }
    // Mutter answers a uint64 (t), the screen savers a uint32 (u); a signed or other type is not a reading.
    const QVariant value = arguments.first();
    // The type is settled before any conversion, because `toULongLong` would accept too much: an
    // int of -1 would become 18446744073709551615 milliseconds of idle time.
    switch (value.metaType().id()) {
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::UInt:
        return quint64(value.toUInt());
    default:
        return fail(QStringLiteral("the reply is of type ") + QLatin1String(value.metaType().name()) +
                    QStringLiteral(", not an unsigned number"));
    }
}

quint64 VLDBusIdleSource::idleMilliseconds()
{
    QString whyNot;
    const std::optional<quint64> reading = read(&whyNot);
    // `m_answering` holds the outcome of the previous call and starts as true, so a service that
    // fails from the first call is logged as well. Readings that go good, failed, failed, good
    // write two lines: one at the first failure, one at the recovery.
    if (reading.has_value() != m_answering) {
        m_answering = reading.has_value();
        VLLog::write(
            m_answering
                ? QStringLiteral("Idle time from %1 is read again").arg(backendName())
                : QStringLiteral("Idle time from %1 cannot be read (%2); counting 0").arg(backendName(), whyNot));
    }
    // A failure thus looks the same as input received just now; callers who must tell them apart
    // need `read`.
    return reading.value_or(0);
}
