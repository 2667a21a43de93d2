/*
 * Reads the process's memory figures from /proc and getrusage. Both resident-size readers share
 * one line parser, and a figure that cannot be obtained is answered as -1. To measure one step, a
 * caller resets the peak, notes the resident size, does the work and then reads the peak.
 */
#include "VLBenchMemory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// A "Name:   1234 kB" line of /proc/self/status, in bytes.
qint64 statusField(const char* name)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) {
        return -1;
    }
    const size_t nameLength = std::strlen(name);
    char line[256];
    qint64 bytes = -1;
    while (std::fgets(line, sizeof line, file)) {
        // The colon must follow directly, so a name that is merely the beginning of a longer field
        // name does not match.
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
            // The kernel's kB are units of 1024 bytes: 1234 kB becomes 1,263,616.
            bytes = std::strtoll(line + nameLength + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(file);
    return bytes;
}
} // namespace

qint64 VLBenchMemory::residentBytes()
{
    return statusField("VmRSS");
}

qint64 VLBenchMemory::peakResidentBytes()
{
    const qint64 peak = statusField("VmHWM");
    if (peak >= 0) {
        return peak;
    }
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return -1;
    }
    return qint64(usage.ru_maxrss) * 1024;
}

bool VLBenchMemory::resetPeak()
{
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file) {
        return false;
    }
    const bool written = std::fputs("5", file) >= 0;
    // fputs may only fill the buffer, so a refusal by the kernel can first show in fclose. fclose
    // stands first so that the file is closed even when the write failed.
    return std::fclose(file) == 0 && written;
}

qint64 VLBenchMemory::minorFaults()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return -1;
    }
    return qint64(usage.ru_minflt);
}
