/*
 * Plays the GNOME Mutter and freedesktop screen saver idle counters on the session bus, so that
 * code asking for the idle time can be tested against chosen answers, errors and silence. A call
 * reaches a VirtualObject on the fakes' own thread, which passes it to its VLFakeIdleService, and
 * the behaviour set last decides the reply. The test's thread steers through set(), which stores
 * the behaviour and claims or gives up the bus name. The two threads share just the atomic fields.
 */
#include "VLFakeIdleServices.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

// One service: its name, object path and interface, and what it does when called. Lives on the fakes' thread.
class VLFakeIdleService : public QObject
{
public:
    VLFakeIdleService(QString service, QString path, QString interface, QString method, bool wide)
        : m_service(std::move(service))
        , m_path(std::move(path))
        , m_interface(std::move(interface))
        , m_method(std::move(method))
        , m_wide(wide)
    {}

    const QString m_service;
    const QString m_path;
    const QString m_interface;
    const QString m_method;
    const bool m_wide;
    // Atomic because set() writes these from the caller's thread while handle() reads them on the
    // fakes' thread.
    std::atomic<VLFakeIdleServices::Behaviour> m_behaviour{VLFakeIdleServices::Behaviour::Absent};
    std::atomic<quint64> m_milliseconds{0};
    std::atomic<int> m_calls{0};
    // Whether the bus name is claimed; a plain bool will do, as set() alone uses it and handle()
    // never does.
    bool m_registered = false;

    // Every call on the path comes here (registered as a virtual object), so one class serves both services.
    bool handle(const QDBusMessage& call, const QDBusConnection& connection)
    {
        if (call.interface() != m_interface || call.member() != m_method) {
            connection.send(call.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
            return true;
        }
        // Counted before the behaviour is looked at, so calls that get an error or no reply count
        // too; calls to another method do not.
        ++m_calls;
        switch (m_behaviour.load()) {
        case VLFakeIdleServices::Behaviour::Answer:
            // The reply's D-Bus type follows m_wide: 64 bits unsigned for Mutter, 32 for the
            // screen saver. The narrow one wraps, so 4294967297 ms would go out as 1.
            connection.send(m_wide ? call.createReply(QVariant::fromValue(qulonglong(m_milliseconds.load())))
                                   : call.createReply(QVariant::fromValue(uint(m_milliseconds.load()))));
            break;
        case VLFakeIdleServices::Behaviour::Error:
            connection.send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                  QStringLiteral("the idle counter is not available")));
            break;
        case VLFakeIdleServices::Behaviour::WrongType:
            connection.send(call.createReply(QVariant::fromValue(QStringLiteral("soon"))));
            break;
        case VLFakeIdleServices::Behaviour::NeverReply:
        case VLFakeIdleServices::Behaviour::Absent:
            break;
        }
        // True tells QtDBus that the call is dealt with, even when nothing was sent; with false it
        // would reply with an error itself, and NeverReply would not leave the caller waiting.
        return true;
    }
};

namespace {
// QtDBus hands calls on a virtual object to this adaptor, on the thread the object lives in.
class VirtualObject : public QDBusVirtualObject
{
public:
    VirtualObject(VLFakeIdleService& service, QDBusConnection connection)
        : m_service(service)
        , m_connection(std::move(connection))
    {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        return m_service.handle(message, m_connection);
    }

private:
    VLFakeIdleService& m_service;
    QDBusConnection m_connection;
};
} // namespace

VLFakeIdleServices::VLFakeIdleServices()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tarnwick-fake-idle")))
    , m_mutter(std::make_unique<VLFakeIdleService>(
          QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
          QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), true))
    , m_screenSaver(std::make_unique<VLFakeIdleService>(
          QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
          QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"), false))
{
    m_thread.start();
    for (VLFakeIdleService* service : {m_mutter.get(), m_screenSaver.get()}) {
        auto* object = new VirtualObject(*service, m_connection);
        // Parented before the move: moveToThread takes children along, and the service then
        // deletes the adaptor with itself.
        object->setParent(service);
        service->moveToThread(&m_thread);
        m_connection.registerVirtualObject(service->m_path, object);
    }
}

VLFakeIdleServices::~VLFakeIdleServices()
{
    setMutter(Behaviour::Absent);
    setScreenSaver(Behaviour::Absent);
    for (VLFakeIdleService* service : {m_mutter.get(), m_screenSaver.get()}) {
        m_connection.unregisterObject(service->m_path);
    }
    // The thread has to end before the services are deleted, as they live in it and could still be
    // handling a call.
    m_thread.quit();
    m_thread.wait();
    m_mutter.reset();
    m_screenSaver.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-fake-idle"));
}

bool VLFakeIdleServices::set(VLFakeIdleService& service, Behaviour behaviour, quint64 milliseconds)
{
    // The time goes first, so a call that already sees a switch from Error to Answer also finds
    // the new time.
    service.m_milliseconds = milliseconds;
    service.m_behaviour = behaviour;
    const bool wanted = behaviour != Behaviour::Absent;
    // The bus is asked only when the name comes or goes: Answer to Error keeps it, and Absent
    // twice does nothing.
    if (wanted == service.m_registered) {
        return true;
    }
    service.m_registered = wanted;
    return wanted ? m_connection.registerService(service.m_service) : m_connection.unregisterService(service.m_service);
}

bool VLFakeIdleServices::setMutter(Behaviour behaviour, quint64 milliseconds)
{
    return set(*m_mutter, behaviour, milliseconds);
}

bool VLFakeIdleServices::setScreenSaver(Behaviour behaviour, quint64 milliseconds)
{
    return set(*m_screenSaver, behaviour, milliseconds);
}

int VLFakeIdleServices::mutterCalls() const
{
    return m_mutter->m_calls;
}

int VLFakeIdleServices::screenSaverCalls() const
{
    return m_screenSaver->m_calls;
}
