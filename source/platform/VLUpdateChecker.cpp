/*
 * Arms a single-shot timer in short hops toward a stored due time; each firing either arms the
 * next hop or runs the check, which moves the due time on.
 */
#include "VLUpdateChecker.h"

#include "VLClock.h"

#include <QCoreApplication>

#include <algorithm>

VLUpdateChecker::VLUpdateChecker(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VLUpdateChecker::timerFired);
}

VLUpdateChecker* VLUpdateChecker::sharedUpdater()
{
    static auto* updater = new VLUpdateChecker(QCoreApplication::instance());
    return updater;
}

void VLUpdateChecker::setUpdateInterval(qint64 seconds)
{
    // Ten years at most, so that the due time stays a valid date.
    m_interval = std::clamp<qint64>(seconds, 0, qint64(10) * 366 * 24 * 3600);
    if (m_interval == 0) {
        m_due = QDateTime();
        m_timer.stop();
        return;
    }
    m_due = VLClock::now().addSecs(m_interval);
    arm();
}

void VLUpdateChecker::arm()
{
    const qint64 remainingMs = std::max<qint64>(0, VLClock::now().msecsTo(m_due));
    // The cap comes before the cast because ten years in milliseconds overflows an int. With 90
    // minutes left, the timer runs 60, then 30.
    m_timer.start(int(std::min<qint64>(remainingMs, kPollMs)));
}

void VLUpdateChecker::timerFired()
{
    if (!m_due.isValid()) {
        return;
    }
    if (VLClock::now() >= m_due) {
        checkForUpdates();
    } else {
        arm();
    }
}

void VLUpdateChecker::checkForUpdates()
{
    if (!m_feed.isEmpty()) {
        Q_EMIT updateCheckDue(m_feed);
    }
    if (m_interval > 0) {
        // Counted from now, not from the old due time, so several intervals missed in a suspend
        // give one check.
        m_due = VLClock::now().addSecs(m_interval);
        arm();
    }
}
