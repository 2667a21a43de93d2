/*
 * Chooses the sleep detector once, at creation: logind if its name is registered and its watcher
 * is watching, else the clock-jump one.
 */
#include "VLSleepWatcher.h"

#include "VLClockJumpSleepWatcher.h"
#include "VLLog.h"
#include "VLLogindSleepWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

std::unique_ptr<VLSleepWatcher> VLSleepWatcher::createForSystem(QObject* parent)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    // The bus daemon answers this itself, at once; logind is not asked anything here.
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value()) {
        auto watcher = std::make_unique<VLLogindSleepWatcher>(parent);
        // A registered name is not enough: a watcher that is not watching is destroyed on leaving
        // this block.
        if (watcher->isWatching()) {
            return watcher;
        }
    }
    VLLog::write(
        QStringLiteral("logind is not on the system bus: a sleep of the computer is seen only after the wake"));
    return std::make_unique<VLClockJumpSleepWatcher>(parent);
}
