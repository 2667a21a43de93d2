#include "VLIdleSource.h"

#include "VLDBusIdleSource.h"
#include "VLX11IdleSource.h"
#if TARNWICK_HAVE_WAYLAND_IDLE
#include "VLWaylandIdleSource.h"
#endif

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTarnwickIdle, "tarnwick.idle", QtInfoMsg)

namespace {
// The session tells nothing: only a sleep of the computer counts as idle time.
class VLNoIdleSource final : public VLIdleSource
{
public:
    quint64 idleMilliseconds() override { return 0; }
    QString backendName() const override { return QStringLiteral("none"); }
};

std::unique_ptr<VLIdleSource> tryBackend(const QString& name, const VLIdleSource::Session& session, QString* whyNot)
{
    if (name == QLatin1String("x11")) {
        return VLX11IdleSource::open(session.display, whyNot);
    }
    if (name == QLatin1String("wayland")) {
#if TARNWICK_HAVE_WAYLAND_IDLE
        return VLWaylandIdleSource::connect(session.waylandDisplay, whyNot);
#else
        *whyNot = QStringLiteral("built without Wayland support");
        return nullptr;
#endif
    }
    const auto service =
        name == QLatin1String("mutter") ? VLDBusIdleSource::Service::Mutter : VLDBusIdleSource::Service::ScreenSaver;
    auto source = std::make_unique<VLDBusIdleSource>(service);
    if (!source->read(whyNot)) {
        return nullptr;
    }
    return source;
}
} // namespace

VLIdleSource::Session VLIdleSource::Session::fromEnvironment()
{
    return {qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY")};
}

QStringList VLIdleSource::backendOrder(const Session& session)
{
    const QStringList desktopServices{QStringLiteral("mutter"), QStringLiteral("screensaver")};
    const QString type = session.type.toLower();
    bool wayland = type == QLatin1String("wayland");
    bool x11 = type == QLatin1String("x11");
    // A session type that names neither (tty, unspecified, unset: a program started from a terminal or by hand) is
    // judged by the display variables; WAYLAND_DISPLAY wins because under Wayland DISPLAY names XWayland.
    if (!wayland && !x11) {
        wayland = !session.waylandDisplay.isEmpty();
        x11 = !wayland && !session.display.isEmpty();
    }
    if (wayland) {
        return QStringList{QStringLiteral("wayland")} + desktopServices;
    }
    if (x11) {
        return QStringList{QStringLiteral("x11")} + desktopServices;
    }
    return desktopServices;
}

std::unique_ptr<VLIdleSource> VLIdleSource::createForSession()
{
    return createForSession(Session::fromEnvironment());
}

std::unique_ptr<VLIdleSource> VLIdleSource::createForSession(const Session& session)
{
    // One line names the choice and why the better ones were passed over, for whoever wonders why idle time is 0.
    QStringList refusals;
    auto logChoice = [&refusals](const QString& name) {
        QString line = QStringLiteral("Idle time from ") + name;
        if (!refusals.isEmpty()) {
            line += QStringLiteral(" (") + refusals.join(QStringLiteral("; ")) + u')';
        }
        qCInfo(lcTarnwickIdle).noquote() << line;
    };
    for (const QString& name : backendOrder(session)) {
        QString whyNot;
        if (std::unique_ptr<VLIdleSource> source = tryBackend(name, session, &whyNot)) {
            logChoice(name);
            return source;
        }
        refusals.append(name + QStringLiteral(": ") + whyNot);
    }
    logChoice(QStringLiteral("none"));
    return std::make_unique<VLNoIdleSource>();
}
