/*
 * Interposes on a handful of JavaScriptCore C functions by defining them under their own names,
 * then forwards to the library's versions, which real() looks up by name. Protect and unprotect
 * calls are tallied, and s_released, switched by context creation and release, decides whether a
 * call also counts as made after release. Both pieces of state are plain globals without a lock.
 */
#include "JscSpy.h"

#include "tests/support/RealSymbol.h"

#include <cstdlib>

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace jscspy {

namespace {
Counts s_counts;
bool s_released = false;

using testsupport::real;

// Adds to the tally solely while s_released is set, so property and function calls made on a live
// context leave no trace in Counts.
void noteCall() {
    if (s_released) {
        ++s_counts.callsAfterRelease;
    }
}
} // namespace

Counts& counts() { return s_counts; }
// Clears the tallies but not s_released, which follows the context's life and not the test's.
void reset() { s_counts = Counts(); }
bool contextReleased() { return s_released; }

void collectGarbageNow(JSContextRef ctx) { JSSynchronousGarbageCollectForDebugging(ctx); }

} // namespace jscspy

extern "C" {

JSGlobalContextRef JSGlobalContextCreate(JSClassRef globalObjectClass) {
    // The function-local static does the lookup once, on the first call; later calls reuse the
    // pointer.
    static auto fn = jscspy::real<JSGlobalContextRef (*)(JSClassRef)>("JSGlobalContextCreate");
    jscspy::s_released = false;
    return fn(globalObjectClass);
}

void JSGlobalContextRelease(JSGlobalContextRef ctx) {
    static auto fn = jscspy::real<void (*)(JSGlobalContextRef)>("JSGlobalContextRelease");
    fn(ctx);
    // Set after the real release returns, so calls made from inside it, by finalizers for
    // instance, do not count as late.
    jscspy::s_released = true;
}

void JSValueProtect(JSContextRef ctx, JSValueRef value) {
    static auto fn = jscspy::real<void (*)(JSContextRef, JSValueRef)>("JSValueProtect");
    jscspy::noteCall();
    ++jscspy::s_counts.protect;
    fn(ctx, value);
}

void JSValueUnprotect(JSContextRef ctx, JSValueRef value) {
    static auto fn = jscspy::real<void (*)(JSContextRef, JSValueRef)>("JSValueUnprotect");
    jscspy::noteCall();
    ++jscspy::s_counts.unprotect;
    fn(ctx, value);
}

JSValueRef JSObjectGetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception) {
    static auto fn = jscspy::real<JSValueRef (*)(JSContextRef, JSObjectRef, JSStringRef, JSValueRef*)>(
        "JSObjectGetProperty");
    jscspy::noteCall();
    return fn(ctx, object, name, exception);
}

void JSObjectSetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                         JSPropertyAttributes attributes, JSValueRef* exception) {
    static auto fn = jscspy::real<void (*)(JSContextRef, JSObjectRef, JSStringRef, JSValueRef, JSPropertyAttributes,
                                           JSValueRef*)>("JSObjectSetProperty");
    jscspy::noteCall();
    fn(ctx, object, name, value, attributes, exception);
}

bool JSObjectDeleteProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception) {
    static auto fn =
        jscspy::real<bool (*)(JSContextRef, JSObjectRef, JSStringRef, JSValueRef*)>("JSObjectDeleteProperty");
    jscspy::noteCall();
    return fn(ctx, object, name, exception);
}

JSValueRef JSObjectCallAsFunction(JSContextRef ctx, JSObjectRef object, JSObjectRef thisObject, size_t argc,
                                  const JSValueRef argv[], JSValueRef* exception) {
    static auto fn = jscspy::real<JSValueRef (*)(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                                                 JSValueRef*)>("JSObjectCallAsFunction");
    jscspy::noteCall();
    return fn(ctx, object, thisObject, argc, argv, exception);
}

} // extern "C"
