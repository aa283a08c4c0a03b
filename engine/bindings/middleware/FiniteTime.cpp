/*
 * Passes finite times through and replaces NaN and either infinity with 0 after logging the
 * caller.
 */
#include "engine/bindings/middleware/FiniteTime.h"

#include "engine/foundation/Log.h"

#include <cmath>

float jsb_finite_time(float time, const char* function) {
    if (std::isfinite(time)) {
        return time;
    }
    engine::log("%s: the time %g is not finite; 0 is used", function, double(time));
    return 0.0f;
}
