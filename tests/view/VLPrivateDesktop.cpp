/*
 * Starts a D-Bus session bus, then an X server, as child processes and points this process's
 * environment at them. spawn() runs each one and hands back the line it writes to a pipe, which
 * the constructor uses as bus address or display number. The pids collect in m_children, from
 * which the destructor stops them.
 */
#include "VLPrivateDesktop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

VLPrivateDesktop::VLPrivateDesktop(const std::string& busConfigFile)
{
    std::string address;
    if (spawn({"dbus-daemon", "--nofork", "--config-file=" + busConfigFile, "--print-address={fd}"}, address) < 0) {
        m_error = "could not start dbus-daemon: " + m_error;
        return;
    }
    std::string display;
    if (spawn({"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, display) < 0) {
        m_error = "could not start Xvfb: " + m_error;
        return;
    }
    // Reached only when both servers have answered, so a failed start leaves the environment
    // untouched.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No desktop's own platform theme: the generic one, which looks for a tray on the session bus.
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("DESKTOP_SESSION");
    unsetenv("WAYLAND_DISPLAY");
}

VLPrivateDesktop::~VLPrivateDesktop()
{
    // Newest first, so the X server goes before the bus; waitpid reaps each child.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        kill(*it, SIGTERM);
        int status = 0;
        waitpid(*it, &status, 0);
    }
}

pid_t VLPrivateDesktop::spawn(std::vector<std::string> arguments, std::string& line)
{
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = std::strerror(errno);
        return -1;
    }
    // The read end stays here; the write end is the child's to inherit.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    for (std::string& argument : arguments) {
        // With write end 6, "--print-address={fd}" becomes "--print-address=6".
        const auto at = argument.find("{fd}");
        if (at != std::string::npos) {
            argument.replace(at, 4, std::to_string(fds[1]));
        }
    }
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDERR_FILENO); // the X server's start-up chatter
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While this process held a write end, a child that exits without a word would give no end of
    // file, and the loop below would wait out its timeout.
    close(fds[1]);
    m_children.push_back(pid);

    line.clear();
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // The 20 seconds apply to each byte, not to the whole line.
    while (poll(&p, 1, 20000) > 0) {
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        line.push_back(c);
    }
    close(fds[0]);
    if (line.empty()) {
        m_error = arguments.front() + " told no address";
        return -1;
    }
    return pid;
}
