/*
 * Sets glibc's trim threshold, which also stops malloc from adjusting it itself.
 */
#include "engine/webgl/DriverHeap.h"

#include "engine/foundation/Log.h"

#include <malloc.h>

bool webglKeepDriverHeap() {
    FAIL_IF(mallopt(M_TRIM_THRESHOLD, int(kDriverHeapKeptBytes)) == 0, false, "mallopt refused the trim threshold");
    return true;
}
