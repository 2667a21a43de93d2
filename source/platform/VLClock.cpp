/*
 * Serves each time query from the installed clock, or from the system's while none is installed.
 */
#include "VLClock.h"

#include <time.h>

namespace {
// Every reading dereferences this, so a clock must be uninstalled before it is destroyed.
VLClock* g_current = nullptr;

double readClock(clockid_t id)
{
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) {
        return 0.0;
    }
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
} // namespace

QDateTime VLClock::now()
{
    return g_current ? g_current->currentDateTime().toUTC() : QDateTime::currentDateTimeUtc();
}

double VLClock::elapsed()
{
    return g_current ? g_current->elapsedSeconds() : readClock(CLOCK_BOOTTIME);
}

double VLClock::monotonic()
{
    return g_current ? g_current->monotonicSeconds() : readClock(CLOCK_MONOTONIC);
}

void VLClock::setCurrent(VLClock* clock)
{
    g_current = clock;
}
