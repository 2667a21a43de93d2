#pragma once

#include "VLSleepWatcher.h"

#include <QDBusConnection>
#include <QString>

class QDBusError;
class QDBusMessage;

// Sleep and wake as systemd-logind announces them on the system bus (PrepareForSleep on
// org.freedesktop.login1.Manager). While `setHoldsSleep(true)` is in force the watcher holds a delay inhibitor: logind
// then waits for its descriptor to close before it suspends, and the watcher closes it only after every observer of
// `computerWillSleep` has returned. The lock is asked for asynchronously, so the window never waits on logind; a lock
// that logind refuses is logged once and the notices still come.
//
// Notices are paired: `computerDidWake` only ever follows a `computerWillSleep`, and a doubled sleep notice is not
// passed on twice. Observers of `computerWillSleep` must do their work before they return (no deferred calls, no
// dialogs): the suspend may begin as soon as they have.
class VLLogindSleepWatcher : public VLSleepWatcher
{
    Q_OBJECT

public:
    explicit VLLogindSleepWatcher(QObject* parent = nullptr);
    ~VLLogindSleepWatcher() override;

    void setHoldsSleep(bool hold) override;

    // True while the watcher has an inhibitor descriptor open.
    bool isHoldingSleep() const { return m_lockFd >= 0; }
    // True when the subscription to logind's notices is in place.
    bool isWatching() const { return m_watching; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
    void inhibitGranted(const QDBusMessage& reply);
    void inhibitFailed(const QDBusError& error);

private:
    void takeLock();
    void releaseLock();
    void logFailure(const QString& why);

    QDBusConnection m_bus;
    int m_lockFd = -1;
    bool m_wanted = false;
    bool m_requestPending = false;
    bool m_asleep = false;
    bool m_watching = false;
    QString m_lastFailure;
};
