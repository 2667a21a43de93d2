#pragma once

#include "VLIdleSource.h"

#include <memory>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;

// Idle time on Wayland compositors that offer ext-idle-notify-v1 (KWin, sway, Hyprland and others). Wayland gives no
// counter to read: the compositor says when the seat has been idle for a requested time (`idled`) and when input
// came again (`resumed`). The source asks for a short timeout on a connection of its own, keeps the moment `idled`
// arrived, and answers the time since then plus the timeout while idle, 0 after `resumed`.
//
// Events are read whenever the connection's socket has data (a socket notifier on the main event loop), and once more
// before every reading. Time is measured on the monotonic clock: a sleep of the computer is not idle time here.
class VLWaylandIdleSource final : public VLIdleSource
{
public:
    static constexpr quint32 notificationTimeoutMilliseconds = 1000;

    // Connects to `waylandDisplay` (a socket name in XDG_RUNTIME_DIR, an absolute path, or empty for "wayland-0") and
    // binds the seat and the idle notifier; null with the reason in `whyNot` when either is missing.
    static std::unique_ptr<VLWaylandIdleSource> connect(const QString& waylandDisplay, QString* whyNot = nullptr);
    ~VLWaylandIdleSource() override;
    VLWaylandIdleSource(const VLWaylandIdleSource&) = delete;
    VLWaylandIdleSource& operator=(const VLWaylandIdleSource&) = delete;

    quint64 idleMilliseconds() override;
    QString backendName() const override { return QStringLiteral("wayland"); }

private:
    VLWaylandIdleSource() = default;
    // Reads and handles whatever the compositor sent, without waiting; on a broken connection stops listening.
    void dispatch();
    void disconnect(const QString& reason);

    static void registryGlobal(void* data, wl_registry* registry, quint32 name, const char* interface, quint32 version);
    static void registryGlobalRemove(void* data, wl_registry* registry, quint32 name);
    static void idled(void* data, ext_idle_notification_v1* notification);
    static void resumed(void* data, ext_idle_notification_v1* notification);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
    std::unique_ptr<QSocketNotifier> m_socketNotifier;
    bool m_idle = false;
    double m_idledAt = 0.0;
};
