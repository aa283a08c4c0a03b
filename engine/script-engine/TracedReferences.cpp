/*
 * Stores each target at a numbered index of a per-owner holder object, created on the first
 * non-null store and reused afterwards. Stores return false until initTracedReferences has made
 * the table ready.
 */
#include "engine/script-engine/TracedReferences.h"

#include "engine/foundation/Log.h"
#include "engine/script-engine/EngineWeakMap.h"

namespace se::detail {

namespace {
// Owner -> holder without prototype.
EngineWeakMap s_table;
} // namespace

bool initTracedReferences(JSContextRef ctx) {
    return s_table.init(ctx, "objects that others use are kept by roots only");
}

void forgetTracedReferences() { s_table.forget(); }

bool setTracedReference(JSContextRef ctx, JSObjectRef owner, uint32_t slot, JSObjectRef target) {
    if (!s_table.ready() || !ctx || !owner) {
        return false;
    }
    JSValueRef found = s_table.get(ctx, owner);
    JSObjectRef holder = found && JSValueIsObject(ctx, found) ? JSValueToObject(ctx, found, nullptr) : nullptr;
    if (!holder) {
        // Without a holder every slot is already empty, so clearing one succeeds without creating
        // anything.
        if (!target) {
            return true;
        }
        // No prototype: storing into it consults nothing a script defined.
        holder = JSObjectMake(ctx, nullptr, nullptr);
        JSObjectSetPrototype(ctx, holder, JSValueMakeNull(ctx));
        FAIL_IF(!s_table.set(ctx, owner, holder), false, "cannot keep a traced reference");
    }
    JSValueRef exception = nullptr;
    // Clearing overwrites the slot with undefined, which ends the tracing of the old target but
    // leaves the holder in place.
    JSObjectSetPropertyAtIndex(ctx, holder, slot, target ? JSValueRef(target) : JSValueMakeUndefined(ctx), &exception);
    FAIL_IF(exception, false, "cannot keep a traced reference");
    return true;
}

} // namespace se::detail
