#pragma once

#include "VLIdleSource.h"

#include <memory>

struct _XDisplay;

// Idle time on X11: the MIT-SCREEN-SAVER extension's time since the last input of any device, read on a display
// connection of our own (not the toolkit's), so that it works whatever Qt's platform plugin does with its own.
class VLX11IdleSource final : public VLIdleSource
{
public:
    // Connects to `displayName` (as in DISPLAY) and checks for the extension; null with the reason in `whyNot` when
    // the display cannot be opened or lacks the extension.
    static std::unique_ptr<VLX11IdleSource> open(const QString& displayName, QString* whyNot = nullptr);
    ~VLX11IdleSource() override;
    VLX11IdleSource(const VLX11IdleSource&) = delete;
    VLX11IdleSource& operator=(const VLX11IdleSource&) = delete;

    quint64 idleMilliseconds() override;
    QString backendName() const override { return QStringLiteral("x11"); }

private:
    explicit VLX11IdleSource(_XDisplay* display)
        : m_display(display)
    {}

    _XDisplay* m_display = nullptr;
};
