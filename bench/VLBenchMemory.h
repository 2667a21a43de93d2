#pragma once

#include <QtGlobal>

// The process's resident memory as Linux reports it in /proc/self/status, for peak-memory figures.
class VLBenchMemory
{
public:
    VLBenchMemory() = delete;

    // VmRSS: resident now, in bytes; -1 when it cannot be read.
    static qint64 residentBytes();
    // VmHWM: the peak resident size since the start or the last `resetPeak`, in bytes; falls back to getrusage's
    // ru_maxrss (peak since the start) when /proc cannot be read.
    static qint64 peakResidentBytes();
    // Sets the peak back to the current resident size (writes "5" to /proc/self/clear_refs, Linux 4.0 and later);
    // false when the kernel refused, and the peak then still counts from the start.
    static bool resetPeak();
    // Minor page faults of the process so far (getrusage ru_minflt): each is a page of memory touched for the first
    // time, which on some machines costs as much as the work done in it.
    static qint64 minorFaults();
};
