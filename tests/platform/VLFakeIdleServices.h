#pragma once

#include <QDBusConnection>
#include <QThread>

#include <atomic>
#include <memory>

class VLFakeIdleService;

// Stand-ins for GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) and the freedesktop screen saver
// (org.freedesktop.ScreenSaver) on the session bus. They answer on a thread and a bus connection of their own, so
// that the blocking calls of the idle sources really cross the bus daemon and can be answered, refused or left
// unanswered while the caller waits.
class VLFakeIdleServices
{
public:
    enum class Behaviour
    {
        Absent,     // the name is not on the bus
        Answer,     // answers the set milliseconds, in the service's own type (t for Mutter, u for the screen saver)
        Error,      // answers an error
        NeverReply, // keeps the call and never answers
        WrongType,  // answers a string
    };

    VLFakeIdleServices();
    ~VLFakeIdleServices();
    VLFakeIdleServices(const VLFakeIdleServices&) = delete;
    VLFakeIdleServices& operator=(const VLFakeIdleServices&) = delete;

    bool isConnected() const { return m_connection.isConnected(); }
    // Each returns false when the name could not be taken or given up.
    bool setMutter(Behaviour behaviour, quint64 milliseconds = 0);
    bool setScreenSaver(Behaviour behaviour, quint64 milliseconds = 0);
    int mutterCalls() const;
    int screenSaverCalls() const;

private:
    bool set(VLFakeIdleService& service, Behaviour behaviour, quint64 milliseconds);

    QThread m_thread;
    QDBusConnection m_connection;
    std::unique_ptr<VLFakeIdleService> m_mutter;
    std::unique_ptr<VLFakeIdleService> m_screenSaver;
};
