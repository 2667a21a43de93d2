// bench_first_map [--runs N] [--name TEXT] [--goal RATIO] -- COMMAND_A... -- COMMAND_B...
// How long two programs take from their start to their first window on the screen, side by side (VLBenchPairedRuns:
// paired runs in alternating order, medians), on the X server of $DISPLAY; each program is killed once its window
// is up. Their standard output and error are thrown away.
//
// The moment is the X server's MapNotify of the program's first top-level window, seen by this client, which asks
// for the root window's substructure events before it starts the program: a window of the program's own that the
// server reports mapped, whatever the program does meanwhile. A top-level counts when it is not override-redirect (a
// pop-up or a tooltip) and its _NET_WM_PID, where it has one, is the program's.

#include "VLBenchPairedRuns.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
constexpr double kTimeoutMs = 120'000;

class Watcher
{
public:
    bool connect()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            return false;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
            &std::free);
        m_pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        sync();
        return true;
    }
    ~Watcher()
    {
        if (m_connection) {
            xcb_disconnect(m_connection);
        }
    }

    VLBenchPairedRuns::Sample measure(const VLBenchPairedRuns::Command& command)
    {
        VLBenchPairedRuns::Sample sample;
        sync();
        std::vector<char*> argv;
        for (const std::string& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        std::fflush(nullptr);
        const double start = VLBenchPairedRuns::nowMs();
        const pid_t child = fork();
        if (child < 0) {
            return sample;
        }
        if (child == 0) {
            // What a program says on its way up is no part of the figure.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                close(null);
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
        sample.ok = waitForMap(child, start, sample.ms);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        sync();
        if (!sample.ok) {
            std::fprintf(stderr, "bench_first_map: %s showed no window\n", command.front().c_str());
        }
        return sample;
    }

private:
    // A round trip, then every event so far is dropped: what the previous program's windows did is past.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            std::free(event);
        }
    }

    bool isProgramsWindow(xcb_window_t window, pid_t child)
    {
        if (m_pidAtom == XCB_ATOM_NONE) {
            return true;
        }
        const auto cookie = xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
            return true;
        }
        uint32_t pid = 0;
        std::memcpy(&pid, xcb_get_property_value(reply.get()), sizeof pid);
        return pid_t(pid) == child;
    }

    bool waitForMap(pid_t child, double start, double& ms)
    {
        const int fd = xcb_get_file_descriptor(m_connection);
        while (VLBenchPairedRuns::nowMs() - start < kTimeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const double at = VLBenchPairedRuns::nowMs();
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
                    continue;
                }
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == m_root && !map->override_redirect && isProgramsWindow(map->window, child)) {
                    ms = at - start;
                    return true;
                }
            }
            if (xcb_connection_has_error(m_connection) || waitpid(child, nullptr, WNOHANG) == child) {
                return false;
            }
            pollfd ready{fd, POLLIN, 0};
            poll(&ready, 1, 100);
        }
        return false;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};
} // namespace

int main(int argc, char** argv)
{
    VLBenchPairedRuns::Options options;
    if (!VLBenchPairedRuns::parseArguments(argc, argv, "bench_first_map", options)) {
        return 2;
    }
    Watcher watcher;
    if (!watcher.connect()) {
        std::fprintf(stderr, "bench_first_map: no X server at DISPLAY\n");
        return 2;
    }
    const VLBenchPairedRuns::Summary summary = VLBenchPairedRuns::run(
        options.pairs, options.a, options.b,
        [&watcher](const VLBenchPairedRuns::Command& command) { return watcher.measure(command); });
    if (!summary.ok) {
        std::fprintf(stderr, "bench_first_map: %s: a run failed\n", options.name.c_str());
        return 1;
    }
    std::printf("%-28s %9.1f ms %9.1f ms   ratio %.2f", options.name.c_str(), summary.medianA, summary.medianB,
                summary.medianRatio);
    if (options.goal > 0.0) {
        std::printf(" (goal <= %.1f: %s)", options.goal, summary.medianRatio <= options.goal ? "met" : "not met");
    }
    std::printf("   [%d pairs]\n", options.pairs);
    return 0;
}
