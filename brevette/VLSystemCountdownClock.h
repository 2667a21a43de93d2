#pragma once

#include "VLCountdownClock.h"

// The system's wall clock, in UTC.
class VLSystemCountdownClock : public VLCountdownClock
{
public:
    QDateTime currentDateTime() const override { return QDateTime::currentDateTimeUtc(); }
};
