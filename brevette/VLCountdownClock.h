#pragma once

#include <QDateTime>

// The wall clock the countdown reads at every tick. Wall time, not a monotonic clock, so that the time the
// computer spends asleep counts toward the two minutes.
class VLCountdownClock
{
public:
    virtual ~VLCountdownClock() = default;
    virtual QDateTime currentDateTime() const = 0;
};
