#include "VLClockJumpSleepWatcher.h"

#include "VLClock.h"

VLClockJumpSleepWatcher::VLClockJumpSleepWatcher(QObject* parent, std::chrono::milliseconds interval)
    : VLSleepWatcher(parent)
    , m_lastGap(sleepGap())
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &VLClockJumpSleepWatcher::checkForSuspend);
    m_timer.start();
}

void VLClockJumpSleepWatcher::setHoldsSleep(bool)
{
    // The suspend is only seen after it happened: there is nothing to hold off.
}

void VLClockJumpSleepWatcher::checkForSuspend()
{
    const double gap = sleepGap();
    const double slept = gap - m_lastGap;
    // The reading moves on every time, so that noise never adds up into a suspend that did not happen.
    m_lastGap = gap;
    if (slept > threshold) {
        Q_EMIT computerSlept(slept);
    }
}

double VLClockJumpSleepWatcher::sleepGap()
{
    return VLClock::elapsed() - VLClock::monotonic();
}
