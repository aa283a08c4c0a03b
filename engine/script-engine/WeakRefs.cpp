/*
 * Keeps WeakRef objects in one protected script array and hands out their slot numbers as
 * references. initWeakRefs has to succeed first: until then, and again after forgetWeakRefs,
 * s_array is null and the other functions answer 0 or false or do nothing. makeWeakRef fills a
 * slot, weakRefHolds dereferences it and compares, and releaseWeakRef only queues the number for
 * reuse.
 */
#include "engine/script-engine/WeakRefs.h"

#include "engine/foundation/Log.h"

#include <vector>

namespace se::detail {

namespace {

JSObjectRef s_constructor = nullptr;
JSObjectRef s_deref = nullptr;
// Slot i + 1 of a reference is element i.
JSObjectRef s_array = nullptr;
// Highest slot number taken so far; giving a slot up does not lower it.
uint32_t s_used = 0;
std::vector<uint32_t>& freeSlots() {
    static std::vector<uint32_t> slots;
    return slots;
}

// A missing or non-object property gives null, so initWeakRefs can chain its lookups and test the
// last one.
JSObjectRef objectProperty(JSContextRef ctx, JSObjectRef from, const char* name) {
    JSStringRef jsName = JSStringCreateWithUTF8CString(name);
    JSValueRef value = JSObjectGetProperty(ctx, from, jsName, nullptr);
    JSStringRelease(jsName);
    return value && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

} // namespace

bool initWeakRefs(JSContextRef ctx) {
    forgetWeakRefs();
    JSObjectRef ctor = objectProperty(ctx, JSContextGetGlobalObject(ctx), "WeakRef");
    JSObjectRef proto = ctor ? objectProperty(ctx, ctor, "prototype") : nullptr;
    JSObjectRef deref = proto ? objectProperty(ctx, proto, "deref") : nullptr;
    // No static is set yet, so a failure here leaves s_array null and later calls take their early
    // exits.
    FAIL_IF(!deref || !JSObjectIsConstructor(ctx, ctor) || !JSObjectIsFunction(ctx, deref), false,
            "no WeakRef: script objects of native objects cannot be checked for collection");
    JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
    FAIL_IF(!array, false, "cannot make the WeakRef array");
    // Scripts may replace the globals; these stay the engine's own. The
    // context's release frees them.
    s_constructor = ctor;
    s_deref = deref;
    s_array = array;
    // The collector does not scan these statics; without the protects it could free the objects
    // while they are still in use here.
    JSValueProtect(ctx, s_constructor);
    JSValueProtect(ctx, s_deref);
    JSValueProtect(ctx, s_array);
    return true;
}

// Only drops pointers and makes no script call, so it works with the context already gone.
// Numbering restarts at 1, so references from before must not be used again.
void forgetWeakRefs() {
    s_constructor = nullptr;
    s_deref = nullptr;
    s_array = nullptr;
    s_used = 0;
    freeSlots().clear();
}

uint32_t makeWeakRef(JSContextRef ctx, JSObjectRef obj) {
    if (!s_array || !ctx || !obj) {
        return 0;
    }
    JSValueRef arg = obj;
    JSValueRef exception = nullptr;
    JSObjectRef weak = JSObjectCallAsConstructor(ctx, s_constructor, 1, &arg, &exception);
    FAIL_IF(exception || !weak, 0, "cannot make a WeakRef");
    uint32_t slot;
    // Freed slots go first: with 1, 2 and 3 made and 2 given up, the next reference is 2 and the
    // one after it 4.
    if (!freeSlots().empty()) {
        slot = freeSlots().back();
        freeSlots().pop_back();
    } else {
        slot = ++s_used;
    }
    JSObjectSetPropertyAtIndex(ctx, s_array, slot - 1, weak, &exception);
    // The number is already taken, so it goes to the free list or it would be lost.
    if (exception) {
        freeSlots().push_back(slot);
        FAIL_IF(true, 0, "cannot keep a WeakRef");
    }
    return slot;
}

bool weakRefHolds(JSContextRef ctx, uint32_t ref, JSObjectRef obj) {
    if (!s_array || !ctx || ref == 0) {
        return false;
    }
    JSValueRef exception = nullptr;
    JSValueRef weak = JSObjectGetPropertyAtIndex(ctx, s_array, ref - 1, &exception);
    if (exception || !weak || !JSValueIsObject(ctx, weak)) {
        return false;
    }
    // A cleared WeakRef derefs to undefined, which never equals obj; a slot since reused for
    // another object fails the comparison too.
    JSValueRef target = JSObjectCallAsFunction(ctx, s_deref, JSValueToObject(ctx, weak, nullptr), 0, nullptr, &exception);
    return !exception && target == obj;
}

// Give each reference up once only: a number queued twice would be handed to two owners.
void releaseWeakRef(uint32_t ref) {
    if (ref != 0 && s_array) {
        freeSlots().push_back(ref);
    }
}

} // namespace se::detail
