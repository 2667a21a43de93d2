#pragma once

#include "VLSleepWatcher.h"

#include <QTimer>

#include <chrono>

// Sees a suspend after the fact, for systems without logind: CLOCK_BOOTTIME counts the time asleep and
// CLOCK_MONOTONIC does not, so the gap between them (read through `VLClock`) grows by exactly the length of every
// suspend and stays put while the computer is awake. A timer compares the gap with the previous reading and reports
// a growth above `threshold` through `computerSlept`, once. Nothing can be held off or announced beforehand: this
// watcher never emits `computerWillSleep` or `computerDidWake`, and `setHoldsSleep` has nothing to hold.
class VLClockJumpSleepWatcher : public VLSleepWatcher
{
    Q_OBJECT

public:
    // Growths of the gap up to this many seconds are reading noise (the two clocks are read one after the other), not
    // a suspend.
    static constexpr double threshold = 1.5;

    explicit VLClockJumpSleepWatcher(QObject* parent = nullptr,
                                     std::chrono::milliseconds interval = std::chrono::seconds(2));

    void setHoldsSleep(bool hold) override;

    // Compares the clocks now; the timer calls it, and so may anyone who wants the answer before the next check.
    void checkForSuspend();

private:
    static double sleepGap();

    QTimer m_timer;
    double m_lastGap = 0.0;
};
