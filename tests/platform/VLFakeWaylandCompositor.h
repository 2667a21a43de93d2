#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

struct wl_display;
struct wl_event_source;

// A Wayland server of the test's own, speaking the real wire protocol through libwayland-server: it offers a seat
// and, unless told not to, ext_idle_notifier_v1, whose notifications behave as a compositor's do: `idled` once the
// requested timeout has passed without input, `resumed` at the next input (`simulateInput`). It runs on a thread of
// its own, because the client's set-up waits for its answers. The socket is `socketName` in XDG_RUNTIME_DIR.
class VLFakeWaylandCompositor
{
public:
    explicit VLFakeWaylandCompositor(const QString& socketName, bool offerIdleNotifier = true);
    ~VLFakeWaylandCompositor();
    VLFakeWaylandCompositor(const VLFakeWaylandCompositor&) = delete;
    VLFakeWaylandCompositor& operator=(const VLFakeWaylandCompositor&) = delete;

    bool isListening() const { return m_listening; }
    QString socketPath() const;
    // Thread-safe: a key press on the seat.
    void simulateInput();

    int notificationsRequested() const { return m_requested; }
    quint32 lastTimeout() const { return m_lastTimeout; }
    int idledSent() const { return m_idled; }
    int resumedSent() const { return m_resumed; }

    // Used by the protocol handlers on the server's thread.
    struct Notification;
    void countRequest(quint32 timeout);
    void countIdled() { ++m_idled; }
    void countResumed() { ++m_resumed; }
    Notification* notifications = nullptr;

private:
    void run();
    void deliverInput();

    QString m_socketName;
    wl_display* m_display = nullptr;
    wl_event_source* m_inputSource = nullptr;
    int m_inputFd = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requested{0};
    std::atomic<quint32> m_lastTimeout{0};
    std::atomic<int> m_idled{0};
    std::atomic<int> m_resumed{0};
    std::thread m_thread;
};
