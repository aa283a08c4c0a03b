/*
 * Keeps the context, the finalizer flag and the engine's thread id in plain statics without a
 * lock. context() hands out the pointer unchecked, while liveContext() asserts first that the flag
 * is clear.
 */
#include "engine/script-engine/JscContext.h"

#include <cassert>
#include <thread>

namespace se::detail {

namespace {
JSContextRef s_context = nullptr;
bool s_inFinalizer = false;
std::thread::id s_mainThread;
} // namespace

JSContextRef context() { return s_context; }

void setContext(JSContextRef ctx) { s_context = ctx; }

JSContextRef liveContext() {
    assert(!s_inFinalizer && "JavaScriptCore call with a context inside a finalizer");
    return s_context;
}

bool inFinalizer() { return s_inFinalizer; }

void setInFinalizer(bool value) {
    if (value) {
        assertMainThread();
    }
    s_inFinalizer = value;
}

void recordMainThread() { s_mainThread = std::this_thread::get_id(); }

void assertMainThread() {
    // A default id names no thread, so the check passes until recordMainThread() has run.
    assert((s_mainThread == std::thread::id() || s_mainThread == std::this_thread::get_id()) &&
           "script engine used off the main thread");
}

} // namespace se::detail
