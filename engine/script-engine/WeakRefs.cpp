#include "engine/script-engine/WeakRefs.h"

#include "engine/foundation/Log.h"
#include "engine/script-engine/JscContext.h"

#include <vector>

namespace se::detail {

namespace {

JSObjectRef s_constructor = nullptr;
JSObjectRef s_deref = nullptr;
std::vector<JSObjectRef>& queued() {
    static std::vector<JSObjectRef> weakRefs;
    return weakRefs;
}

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
    FAIL_IF(!deref || !JSObjectIsConstructor(ctx, ctor) || !JSObjectIsFunction(ctx, deref), false,
            "no WeakRef: script objects of native objects cannot be checked for collection");
    s_constructor = ctor;
    s_deref = deref;
    // Scripts may replace the globals; these stay the engine's own.
    JSValueProtect(ctx, s_constructor);
    JSValueProtect(ctx, s_deref);
    return true;
}

void forgetWeakRefs() {
    s_constructor = nullptr;
    s_deref = nullptr;
    queued().clear();
}

JSObjectRef makeWeakRef(JSContextRef ctx, JSObjectRef obj) {
    if (!s_constructor || !ctx || !obj) {
        return nullptr;
    }
    JSValueRef arg = obj;
    JSValueRef exception = nullptr;
    JSObjectRef weak = JSObjectCallAsConstructor(ctx, s_constructor, 1, &arg, &exception);
    FAIL_IF(exception || !weak, nullptr, "cannot make a WeakRef");
    JSValueProtect(ctx, weak);
    return weak;
}

bool weakRefHolds(JSContextRef ctx, JSObjectRef weak, JSObjectRef obj) {
    if (!s_deref || !ctx || !weak) {
        return false;
    }
    JSValueRef exception = nullptr;
    JSValueRef target = JSObjectCallAsFunction(ctx, s_deref, weak, 0, nullptr, &exception);
    return !exception && target == obj;
}

void releaseWeakRef(JSObjectRef weak) {
    if (!weak || !s_constructor) {
        return;
    }
    JSContextRef ctx = inFinalizer() ? nullptr : context();
    if (!ctx) {
        queued().push_back(weak);
        return;
    }
    JSValueUnprotect(ctx, weak);
}

void drainReleasedWeakRefs(JSContextRef ctx) {
    if (!ctx || inFinalizer() || queued().empty()) {
        return;
    }
    std::vector<JSObjectRef> weakRefs;
    weakRefs.swap(queued());
    for (JSObjectRef weak : weakRefs) {
        JSValueUnprotect(ctx, weak);
    }
}

} // namespace se::detail
