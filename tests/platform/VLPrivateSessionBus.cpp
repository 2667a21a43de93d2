/*
 * Forks a dbus-daemon and waits on a pipe for the address it prints, which then becomes the
 * session bus of this process. The daemon's process id is kept for an exit handler, which stops
 * and reaps it.
 */
#include "VLPrivateSessionBus.h"

#include <QByteArray>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
pid_t g_daemon = 0;

// Clearing the id makes a second call harmless, as when a failed start is followed by the exit
// handler.
void stopDaemon()
{
    if (g_daemon > 0) {
        ::kill(g_daemon, SIGTERM);
        ::waitpid(g_daemon, nullptr, 0);
        g_daemon = 0;
    }
}
} // namespace

bool VLPrivateSessionBus::start(const QString& configFile, QString* error)
{
    // Set before anything can fail, so that each early return leaves this address in place.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-no-bus");
    const QByteArray config = "--config-file=" + configFile.toLocal8Bit();
    int address[2];
    if (::pipe2(address, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe for dbus-daemon");
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        *error = QStringLiteral("cannot fork for dbus-daemon");
        return false;
    }
    if (child == 0) {
        // The daemon goes with the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(address[1], 3);
        ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=3", config.constData(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(address[1]);
    g_daemon = child;
    std::atexit(&stopDaemon);
    QByteArray line;
    char c = 0;
    // Blocks until the daemon prints its line. If exec fails, the child's exit closes the pipe,
    // the read returns 0 and `line` stays empty.
    while (::read(address[0], &c, 1) == 1 && c != '\n') {
        line.append(c);
    }
    ::close(address[0]);
    if (!line.startsWith("unix:")) {
        *error = QStringLiteral("dbus-daemon did not start");
        stopDaemon();
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", line);
    return true;
}
