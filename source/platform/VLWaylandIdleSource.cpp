/*
 * Turns the compositor's idle and resume events into a number of milliseconds that can be asked
 * for at any time. Connecting opens a private socket, binds the seat and the notifier during a
 * first round trip, and requests the notification before a second one. After that both the socket
 * notifier and every reading go through the same non-blocking dispatch, whose callbacks only set
 * the idle flag and its start time. A connection that breaks later turns the source into one that
 * answers 0, while its protocol objects live on until the destructor.
 */
#include "VLWaylandIdleSource.h"

#include "VLClock.h"
#include "VLLog.h"

#include <QSocketNotifier>

#include "ext-idle-notify-v1-client-protocol.h"
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The compositor's socket for `name`, as libwayland would find it, but without looking at WAYLAND_SOCKET: that one
// was handed to the toolkit's connection, and taking it would steal that connection.
int connectSocket(const QString& name, QString* whyNot)
{
    // An absolute name is used as it stands; any other is looked up in the runtime directory, so
    // "wayland-1" with XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/wayland-1.
    QByteArray path;
    const QString socketName = name.isEmpty() ? QStringLiteral("wayland-0") : name;
    if (socketName.startsWith(u'/')) {
        path = socketName.toLocal8Bit();
    } else {
        const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
        if (runtimeDir.isEmpty()) {
            *whyNot = QStringLiteral("XDG_RUNTIME_DIR is not set");
            return -1;
        }
        path = runtimeDir + '/' + socketName.toLocal8Bit();
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as the array is refused too: the zeroed structure must keep one byte
    // to end the string. With Linux's 108-byte array the longest accepted path has 107 bytes.
    if (size_t(path.size()) >= sizeof(address.sun_path)) {
        *whyNot = QStringLiteral("the Wayland socket path is too long");
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *whyNot = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        *whyNot = QStringLiteral("cannot connect to ") + QString::fromLocal8Bit(path) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

std::unique_ptr<VLWaylandIdleSource> VLWaylandIdleSource::connect(const QString& waylandDisplay, QString* whyNot)
{
    QString reason;
    // The helpers write a reason unconditionally, so they get the local string; it is copied out
    // only when the caller passed somewhere to put it.
    auto fail = [&]() {
        if (whyNot) {
            *whyNot = reason;
        }
        return std::unique_ptr<VLWaylandIdleSource>();
    };
    const int fd = connectSocket(waylandDisplay, &reason);
    if (fd < 0) {
        return fail();
    }
    // From here each early return destroys the source, and its destructor releases whatever had
    // been created by then.
    std::unique_ptr<VLWaylandIdleSource> source(new VLWaylandIdleSource);
    source->m_display = wl_display_connect_to_fd(fd);
    if (!source->m_display) {
        ::close(fd);
        reason = QStringLiteral("the Wayland connection failed");
        return fail();
    }
    // Static because libwayland keeps the pointer to the listener instead of copying it.
    static const wl_registry_listener listener = {
        .global = &VLWaylandIdleSource::registryGlobal,
        .global_remove = &VLWaylandIdleSource::registryGlobalRemove,
    };
    source->m_registry = wl_display_get_registry(source->m_display);
    wl_registry_add_listener(source->m_registry, &listener, source.get());
    // The globals are announced during this round trip, so registryGlobal has filled in the seat
    // and the notifier, if offered, by the time it returns.
    if (wl_display_roundtrip(source->m_display) < 0) {
        reason = QStringLiteral("the Wayland compositor did not answer");
        return fail();
    }
    // Both are needed for the request below. When both are missing, the reason names the notifier.
    if (!source->m_notifier || !source->m_seat) {
        reason = source->m_notifier ? QStringLiteral("the Wayland compositor has no seat")
                                    : QStringLiteral("the Wayland compositor offers no ext_idle_notifier_v1");
        return fail();
    }
    static const ext_idle_notification_v1_listener notificationListener = {
        .idled = &VLWaylandIdleSource::idled,
        .resumed = &VLWaylandIdleSource::resumed,
    };
    source->m_notification =
        ext_idle_notifier_v1_get_idle_notification(source->m_notifier, notificationTimeoutMilliseconds, source->m_seat);
    ext_idle_notification_v1_add_listener(source->m_notification, &notificationListener, source.get());
    // One more round trip: a compositor that refuses the request (a protocol error) is found now, not at a reading.
    if (wl_display_roundtrip(source->m_display) < 0) {
        reason = QStringLiteral("the Wayland compositor refused the idle notification");
        return fail();
    }
    // The raw pointer stays valid when the unique_ptr is moved to the caller, as the object itself
    // does not move. The notifier is also the connection's context, so the handler cannot run
    // after the notifier is gone.
    VLWaylandIdleSource* self = source.get();
    source->m_socketNotifier =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(source->m_display), QSocketNotifier::Read);
    QObject::connect(source->m_socketNotifier.get(), &QSocketNotifier::activated, source->m_socketNotifier.get(),
                     [self]() { self->dispatch(); });
    return source;
}

VLWaylandIdleSource::~VLWaylandIdleSource()
{
    // The socket notifier goes first: its handler reads from the display that is torn down below.
    m_socketNotifier.reset();
    if (!m_display) {
        return;
    }
    // Objects are destroyed before the connection they live on, and each may be null when
    // connecting stopped halfway.
    if (m_notification) {
        ext_idle_notification_v1_destroy(m_notification);
    }
    if (m_notifier) {
        ext_idle_notifier_v1_destroy(m_notifier);
    }
    if (m_seat) {
        wl_seat_destroy(m_seat);
    }
    if (m_registry) {
        wl_registry_destroy(m_registry);
    }
    // The destroy requests are only buffered until now; the flush tries to send them before the
    // connection closes.
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

void VLWaylandIdleSource::registryGlobal(void* data, wl_registry* registry, quint32 name, const char* interface,
                                         quint32 version)
{
    Q_UNUSED(version);
    auto* self = static_cast<VLWaylandIdleSource*>(data);
    // Version 1 of both is all that is used; the first seat is the user's (a desktop has one).
    if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!self->m_notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        self->m_notifier =
            static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
}

// Has nothing to do, but must exist: libwayland aborts when an event arrives for a listener entry
// that is null.
void VLWaylandIdleSource::registryGlobalRemove(void* data, wl_registry* registry, quint32 name)
{
    Q_UNUSED(data);
    Q_UNUSED(registry);
    Q_UNUSED(name);
}

// Only the change to idle records the time; a repeated event while already idle would otherwise
// restart the count.
void VLWaylandIdleSource::idled(void* data, ext_idle_notification_v1* notification)
{
    Q_UNUSED(notification);
    auto* self = static_cast<VLWaylandIdleSource*>(data);
    if (!self->m_idle) {
        self->m_idle = true;
        self->m_idledAt = VLClock::monotonic();
    }
}

// The recorded time may stay, since it is read only while the idle flag is set.
void VLWaylandIdleSource::resumed(void* data, ext_idle_notification_v1* notification)
{
    Q_UNUSED(notification);
    static_cast<VLWaylandIdleSource*>(data)->m_idle = false;
}

void VLWaylandIdleSource::dispatch()
{
    // After a disconnect there is no notifier, which makes this return at once and keeps the
    // failure from being logged again at every reading.
    if (!m_socketNotifier) {
        return;
    }
    // libwayland refuses to prepare a read while events are still queued, so the queue is emptied
    // until it agrees.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            disconnect(QString::fromLocal8Bit(std::strerror(wl_display_get_error(m_display))));
            return;
        }
    }
    wl_display_flush(m_display);
    pollfd ready{wl_display_get_fd(m_display), POLLIN, 0};
    // The zero timeout makes this a mere look at the socket. A prepared read must be finished
    // either by reading or by cancelling, hence the cancel when nothing is there or the poll
    // fails.
    if (poll(&ready, 1, 0) > 0) {
        if (wl_display_read_events(m_display) < 0) {
            disconnect(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    } else {
        wl_display_cancel_read(m_display);
    }
    // Reading only queues the events; idled and resumed are called from here.
    if (wl_display_dispatch_pending(m_display) < 0) {
        disconnect(QString::fromLocal8Bit(std::strerror(wl_display_get_error(m_display))));
    }
}

void VLWaylandIdleSource::disconnect(const QString& reason)
{
    // The compositor went away or refused us: say so once, answer 0 from now on. The connection is kept (and freed
    // at the end) because the objects on it may only be destroyed while it exists.
    VLLog::write(QStringLiteral("Idle time from the Wayland compositor cannot be read (%1); counting 0").arg(reason));
    // Called from the notifier's own signal: it goes once that signal has returned.
    m_socketNotifier->setEnabled(false);
    // Releasing the pointer also marks the source as disconnected for dispatch. A reading can lead
    // here as well, outside the notifier's signal, and the deferred deletion suits both.
    m_socketNotifier.release()->deleteLater();
    m_idle = false;
}

quint64 VLWaylandIdleSource::idleMilliseconds()
{
    // Handles events that the event loop has not got to yet, so that a resume already received
    // counts in this reading.
    dispatch();
    if (!m_idle) {
        return 0;
    }
    const double since = VLClock::monotonic() - m_idledAt;
    // The event comes only after the timeout has passed, so the timeout is added back: 2.5 s after
    // `idled` gives 2500 + 1000 = 3500. Adding 0.5 rounds to the nearest millisecond, and the
    // lower bound keeps a negative difference out of the unsigned conversion.
    return quint64(qMax(0.0, since) * 1000.0 + 0.5) + notificationTimeoutMilliseconds;
}
