#pragma once

#include "VLIdleSource.h"

#include <QDBusConnection>

#include <optional>

// Idle time from a desktop service on the session bus: GNOME's idle monitor (org.gnome.Mutter.IdleMonitor,
// GetIdletime) or the freedesktop screen saver (org.freedesktop.ScreenSaver, GetSessionIdleTime); both answer in
// milliseconds. Every reading is one blocking call cut off after `callTimeoutMilliseconds`, so that a hung service
// costs the window a fraction of a second, never a freeze.
class VLDBusIdleSource final : public VLIdleSource
{
public:
    enum class Service
    {
        Mutter,
        ScreenSaver,
    };

    static constexpr int callTimeoutMilliseconds = 300;

    explicit VLDBusIdleSource(Service service, QDBusConnection connection = QDBusConnection::sessionBus());

    // One reading; empty (with the reason in `whyNot`) when the service did not answer with a number of
    // milliseconds in time.
    std::optional<quint64> read(QString* whyNot = nullptr);

    // The reading, or 0. The first failure after a reading (and the first reading after failures) is logged once.
    quint64 idleMilliseconds() override;
    QString backendName() const override;

private:
    Service m_service;
    QDBusConnection m_connection;
    bool m_answering = true;
};
