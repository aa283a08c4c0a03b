#pragma once
// The process's peak virtual size, for tests that bound what a call may
// allocate.

#include <cstdio>

namespace testsupport {

// VmPeak of /proc/self/status in KiB; -1 when unreadable.
inline long vmPeakKiB() {
    FILE* f = fopen("/proc/self/status", "r");
    long peak = -1;
    char line[256];
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "VmPeak: %ld kB", &peak) == 1) break;
    if (f) fclose(f);
    return peak;
}

} // namespace testsupport
