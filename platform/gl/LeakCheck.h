#pragma once
// Mesa's software driver leaks a few blocks per draw from JIT-compiled code,
// whose stacks cannot be unwound, so no leak suppression can name them. A
// process that starts GL therefore stops leak tracking for allocations of the
// thread that drives GL from then on; memory errors are still caught.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

inline void stopLeakTrackingForGL() {
#if defined(__SANITIZE_ADDRESS__)
    static bool stopped = false;
    if (!stopped) {
        stopped = true;
        __lsan_disable();
    }
#endif
}

} // namespace platform
