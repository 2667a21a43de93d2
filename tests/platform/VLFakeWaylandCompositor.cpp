/*
 * Serves the seat and the idle notifier from one event loop on a background thread. Each
 * notification request becomes a node in the compositor's linked list, with a timer that sends
 * `idled` when it runs out. Input crosses from the test's thread as an eventfd write, which wakes
 * the loop to send `resumed` where due and restart every timer. The list has no lock: once the
 * thread runs, only handlers on it touch the list, until the destructor has joined it. The test
 * reads the atomic counters instead.
 */
#include "VLFakeWaylandCompositor.h"

#include "ext-idle-notify-v1-server-protocol.h"
#include <wayland-server.h>

#include <sys/eventfd.h>
#include <unistd.h>

// One idle notification a client asked for: its timer, and whether `idled` was sent since the last input.
struct VLFakeWaylandCompositor::Notification
{
    VLFakeWaylandCompositor* compositor = nullptr;
    wl_resource* resource = nullptr;
    wl_event_source* timer = nullptr;
    quint32 timeout = 0;
    bool idle = false;
    // Links the node into the list that starts at the compositor's `notifications`; the newest
    // request comes first.
    Notification* next = nullptr;
};

namespace {
using Compositor = VLFakeWaylandCompositor;
using Notification = VLFakeWaylandCompositor::Notification;

void restartTimer(Notification& n)
{
    // A timer of 0 would be disarmed: a zero timeout means "idle at once", i.e. after the shortest wait.
    wl_event_source_timer_update(n.timer, int(qMax<quint32>(n.timeout, 1)));
}

int timerFired(void* data)
{
    auto* n = static_cast<Notification*>(data);
    // A Wayland timer fires once per arming and is not armed again here, so `idled` goes out once
    // until input clears the flag.
    if (!n->idle) {
        n->idle = true;
        ext_idle_notification_v1_send_idled(n->resource);
        n->compositor->countIdled();
    }
    return 0;
}

// Runs however the resource ends, by the client's destroy request or by its disconnection, so the
// node is freed in one place.
void notificationGone(wl_resource* resource)
{
    auto* n = static_cast<Notification*>(wl_resource_get_user_data(resource));
    // Walking the links rather than the nodes lets the head be unlinked like any other node.
    for (Notification** link = &n->compositor->notifications; *link; link = &(*link)->next) {
        if (*link == n) {
            *link = n->next;
            break;
        }
    }
    // The timer carries `n` as its data, so it must go before the node does.
    wl_event_source_remove(n->timer);
    delete n;
}

void destroyResource(wl_client*, wl_resource* resource)
{
    wl_resource_destroy(resource);
}

const struct ext_idle_notification_v1_interface notificationImplementation = {
    .destroy = destroyResource,
};

void getIdleNotification(wl_client* client, wl_resource* notifier, quint32 id, quint32 timeout, wl_resource* seat)
{
    Q_UNUSED(seat);
    // This pointer was given to wl_global_create and handed on by bindNotifier as the resource's
    // user data.
    auto* compositor = static_cast<Compositor*>(wl_resource_get_user_data(notifier));
    wl_resource* resource =
        wl_resource_create(client, &ext_idle_notification_v1_interface, wl_resource_get_version(notifier), id);
    auto* n = new Notification;
    n->compositor = compositor;
    n->resource = resource;
    n->timeout = timeout;
    n->timer = wl_event_loop_add_timer(wl_display_get_event_loop(wl_client_get_display(client)), timerFired, n);
    n->next = compositor->notifications;
    compositor->notifications = n;
    // From here on the resource owns the node and notificationGone deletes it.
    wl_resource_set_implementation(resource, &notificationImplementation, n, notificationGone);
    restartTimer(*n);
    compositor->countRequest(timeout);
}

const struct ext_idle_notifier_v1_interface notifierImplementation = {
    .destroy = destroyResource,
    .get_idle_notification = getIdleNotification,
};

void bindNotifier(wl_client* client, void* data, quint32 version, quint32 id)
{
    wl_resource* resource = wl_resource_create(client, &ext_idle_notifier_v1_interface, int(version), id);
    wl_resource_set_implementation(resource, &notifierImplementation, data, nullptr);
}

void releaseSeat(wl_client*, wl_resource* resource)
{
    wl_resource_destroy(resource);
}

void noDevice(wl_client* client, wl_resource* seat, quint32 id)
{
    Q_UNUSED(client);
    Q_UNUSED(id);
    // A posted error is fatal to the connection, so a client that asks for a device is cut off.
    wl_resource_post_error(seat, 0, "this seat lends no devices");
}

const struct wl_seat_interface seatImplementation = {
    .get_pointer = noDevice,
    .get_keyboard = noDevice,
    .get_touch = noDevice,
    .release = releaseSeat,
};

void bindSeat(wl_client* client, void*, quint32 version, quint32 id)
{
    // The `release` request exists from seat version 5 on, the version the constructor offers.
    wl_resource* resource = wl_resource_create(client, &wl_seat_interface, int(version), id);
    wl_resource_set_implementation(resource, &seatImplementation, nullptr, nullptr);
    wl_seat_send_capabilities(resource, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD);
}

int inputArrived(int fd, quint32, void* data)
{
    eventfd_t count = 0;
    // Reading resets the counter; left unread, the descriptor would stay readable and wake the
    // loop again and again. Several inputs before one read count as one.
    eventfd_read(fd, &count);
    auto* compositor = static_cast<Compositor*>(data);
    for (Notification* n = compositor->notifications; n; n = n->next) {
        if (n->idle) {
            n->idle = false;
            ext_idle_notification_v1_send_resumed(n->resource);
            compositor->countResumed();
        }
        // Restarted for active notifications too: with a timeout of 100 ms, input after 60 ms
        // moves `idled` to 160 ms.
        restartTimer(*n);
    }
    return 0;
}
} // namespace

VLFakeWaylandCompositor::VLFakeWaylandCompositor(const QString& socketName, bool offerIdleNotifier)
    : m_socketName(socketName)
{
    m_display = wl_display_create();
    m_listening = wl_display_add_socket(m_display, socketName.toLocal8Bit().constData()) == 0;
    wl_global_create(m_display, &wl_seat_interface, 5, this, bindSeat);
    if (offerIdleNotifier) {
        wl_global_create(m_display, &ext_idle_notifier_v1_interface, 1, this, bindNotifier);
    }
    m_inputFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_inputSource =
        wl_event_loop_add_fd(wl_display_get_event_loop(m_display), m_inputFd, WL_EVENT_READABLE, inputArrived, this);
    // Started last, so that the display, the globals and the input source are complete before the
    // loop uses them.
    m_thread = std::thread([this]() { run(); });
}

VLFakeWaylandCompositor::~VLFakeWaylandCompositor()
{
    m_stop = true;
    // After the join no handler can run at the same time, so the display may be taken apart from
    // this thread.
    m_thread.join();
    // Destroying the clients runs notificationGone for their notifications, which still needs the
    // event loop and the list.
    wl_display_destroy_clients(m_display);
    wl_event_source_remove(m_inputSource);
    wl_display_destroy(m_display);
    ::close(m_inputFd);
}

QString VLFakeWaylandCompositor::socketPath() const
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + m_socketName;
}

void VLFakeWaylandCompositor::simulateInput()
{
    eventfd_write(m_inputFd, 1);
}

void VLFakeWaylandCompositor::countRequest(quint32 timeout)
{
    // Stored before the count goes up, so a test that sees the new count does not read an older
    // request's timeout.
    m_lastTimeout = timeout;
    ++m_requested;
}

void VLFakeWaylandCompositor::run()
{
    wl_event_loop* loop = wl_display_get_event_loop(m_display);
    while (!m_stop) {
        wl_display_flush_clients(m_display);
        // Waits 20 ms at most, so that `m_stop` is noticed even when nothing happens.
        wl_event_loop_dispatch(loop, 20);
    }
    wl_display_flush_clients(m_display);
}
