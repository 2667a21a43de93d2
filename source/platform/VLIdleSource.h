#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// How long the user has been away from the keyboard and mouse, as the desktop session reports it. One backend per
// kind of session (X11, Wayland compositors, GNOME, the freedesktop screen saver); `createForSession` picks the first
// that answers for the running session. Readings are in real milliseconds; a source that cannot be read answers 0,
// so that only a sleep of the computer can then count as idle time.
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
};
