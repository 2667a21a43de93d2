#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// How long the user has been away from the keyboard and mouse, as the desktop session reports it. One backend per
// kind of session (X11, Wayland compositors, GNOME, the freedesktop screen saver); `createForSession` picks the first
// that answers for the running session. Readings are in real milliseconds; a source that cannot be read answers 0,
// so that only a sleep of the computer can then count as idle time.
//
// No backend counts the time the computer slept: whoever asks adds the sleep itself.
class VLIdleSource
{
public:
    virtual ~VLIdleSource() = default;

    // Milliseconds since the last user input, or 0 when the session does not tell.
    virtual quint64 idleMilliseconds() = 0;
    // A short name of the backend, for the log ("x11", "wayland", "mutter", "screensaver", "none").
    virtual QString backendName() const = 0;

    // The source for the running session, chosen by its type (XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY), falling
    // back through the others; never null (a source that always answers 0 when none works).
    static std::unique_ptr<VLIdleSource> createForSession();

    // What the choice depends on: the session's type and its display variables, as the environment gives them.
    struct Session
    {
        QString type;           // XDG_SESSION_TYPE: "x11", "wayland", "tty", … or empty
        QString display;        // DISPLAY
        QString waylandDisplay; // WAYLAND_DISPLAY: a socket name in XDG_RUNTIME_DIR or an absolute path

        static Session fromEnvironment();
    };

    // The backends worth trying in `session`, best first, by their `backendName`. A Wayland session never tries X11:
    // an X server under Wayland sees only the input of X programs.
    static QStringList backendOrder(const Session& session);
    // The first backend of `backendOrder(session)` that answers, else the source that answers 0. Writes the choice
    // to the log category "tarnwick.idle", once per call.
    static std::unique_ptr<VLIdleSource> createForSession(const Session& session);
};
