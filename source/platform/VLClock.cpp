#include "VLClock.h"

namespace {
VLClock* g_current = nullptr;
}

QDateTime VLClock::now()
{
    return g_current ? g_current->currentDateTime().toUTC() : QDateTime::currentDateTimeUtc();
}

void VLClock::setCurrent(VLClock* clock)
{
    g_current = clock;
}
