/*
 * Uses one static EngineWeakMap as a set of objects: tracking enters a key, and the liveness check
 * asks whether the key is still there.
 */
#include "engine/script-engine/LiveObjects.h"

#include "engine/script-engine/EngineWeakMap.h"

namespace se::detail {

namespace {
EngineWeakMap s_live;
} // namespace

bool initLiveObjects(JSContextRef ctx) {
    return s_live.init(ctx, "script objects of native objects cannot be checked for collection");
}

void forgetLiveObjects() { s_live.forget(); }

// The value true is only a filler.
bool trackLiveObject(JSContextRef ctx, JSObjectRef obj) { return s_live.set(ctx, obj, JSValueMakeBoolean(ctx, true)); }

bool isLiveObject(JSContextRef ctx, JSObjectRef obj) { return s_live.has(ctx, obj); }

} // namespace se::detail
