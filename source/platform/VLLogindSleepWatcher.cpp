#include "VLLogindSleepWatcher.h"

#include "VLLog.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
QString login1Service()
{
    return QStringLiteral("org.freedesktop.login1");
}
QString login1Path()
{
    return QStringLiteral("/org/freedesktop/login1");
}
QString managerInterface()
{
    return QStringLiteral("org.freedesktop.login1.Manager");
}
} // namespace

VLLogindSleepWatcher::VLLogindSleepWatcher(QObject* parent)
    : VLSleepWatcher(parent)
    , m_bus(QDBusConnection::systemBus())
{
    if (!m_bus.isConnected()) {
        VLLog::write(
            QStringLiteral("Cannot watch logind for sleep: no system bus (%1)").arg(m_bus.lastError().message()));
        return;
    }
    m_watching = m_bus.connect(login1Service(), login1Path(), managerInterface(), QStringLiteral("PrepareForSleep"),
                               this, SLOT(prepareForSleep(bool)));
    if (!m_watching) {
        VLLog::write(QStringLiteral("Cannot watch logind for sleep: %1").arg(m_bus.lastError().message()));
    }
}

VLLogindSleepWatcher::~VLLogindSleepWatcher()
{
    releaseLock();
    if (m_watching) {
        m_bus.disconnect(login1Service(), login1Path(), managerInterface(), QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)));
    }
}

void VLLogindSleepWatcher::setHoldsSleep(bool hold)
{
    m_wanted = hold;
    if (!hold) {
        releaseLock();
    } else if (!m_asleep) {
        // Between the sleep notice and the wake a new lock would only hold up the suspend that is under way: it is
        // taken at the wake.
        takeLock();
    }
}

void VLLogindSleepWatcher::prepareForSleep(bool sleeping)
{
    if (sleeping) {
        if (m_asleep) {
            return; // a doubled notice: the observers already had theirs
        }
        m_asleep = true;
        Q_EMIT computerWillSleep();
        // Only now may the suspend go ahead: the observers have added up and saved the time.
        releaseLock();
        return;
    }
    const bool wasAsleep = m_asleep;
    m_asleep = false;
    if (wasAsleep) {
        Q_EMIT computerDidWake();
    }
    if (m_wanted) {
        takeLock();
    }
}

void VLLogindSleepWatcher::takeLock()
{
    if (m_lockFd >= 0 || m_requestPending || !m_watching) {
        return;
    }
    if (!(m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        logFailure(QStringLiteral("the system bus connection cannot pass file descriptors"));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(login1Service(), login1Path(), managerInterface(), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Tarnwick") << QStringLiteral("Saving the timed task")
         << QStringLiteral("delay");
    // The reply comes to a slot: neither the window nor a tick waits for logind. The slot takes the whole message:
    // Qt checks a typed slot's parameters when the call is sent, and it does not know the descriptor type by name
    // until something has used it, so the reply to the first call would never be delivered.
    m_requestPending =
        m_bus.callWithCallback(call, this, SLOT(inhibitGranted(QDBusMessage)), SLOT(inhibitFailed(QDBusError)));
    if (!m_requestPending) {
        logFailure(m_bus.lastError().message());
    }
}

void VLLogindSleepWatcher::inhibitGranted(const QDBusMessage& reply)
{
    m_requestPending = false;
    const QDBusUnixFileDescriptor descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) {
        logFailure(QStringLiteral("logind answered without a descriptor"));
        return;
    }
    if (!m_wanted || m_asleep) {
        // Not wanted any more, or the suspend began while we waited: the reply's copy of the descriptor closes when
        // the reply goes, which releases the lock at once. At the wake it is asked for again if still wanted.
        return;
    }
    // Our own copy, closed exactly when we decide; the reply's copy goes with the reply.
    m_lockFd = fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (m_lockFd < 0) {
        logFailure(
            QStringLiteral("cannot keep the inhibitor descriptor: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    m_lastFailure.clear();
}

void VLLogindSleepWatcher::inhibitFailed(const QDBusError& error)
{
    m_requestPending = false;
    logFailure(QStringLiteral("%1 (%2)").arg(error.message(), error.name()));
}

void VLLogindSleepWatcher::releaseLock()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void VLLogindSleepWatcher::logFailure(const QString& why)
{
    // A refusal is usually a standing policy: one line for it, not one at every wake.
    if (why == m_lastFailure) {
        return;
    }
    m_lastFailure = why;
    QString line = QStringLiteral("Cannot hold off sleep to save the timed task, going on without: %1").arg(why);
    line.replace(u'\n', u' ');
    VLLog::write(line);
}
