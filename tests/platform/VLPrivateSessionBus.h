#pragma once

#include <QString>

// A session bus of the test's own, started before anything connects to one: `start` runs a dbus-daemon with
// `configFile` and points DBUS_SESSION_BUS_ADDRESS at it, so that no test ever reaches the user's bus. Call it from
// initMain (before the application object exists). The daemon is stopped when the process ends.
namespace VLPrivateSessionBus {
// False with the reason in `error` when no daemon could be started; DBUS_SESSION_BUS_ADDRESS then names a bus that
// does not exist, never the user's.
bool start(const QString& configFile, QString* error);
} // namespace VLPrivateSessionBus
