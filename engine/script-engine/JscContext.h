#pragma once
// The one JavaScriptCore context shared by handles, classes and the value
// bridge, and the guard in front of every call that takes it. Main thread only.
//
// JavaScriptCore forbids calls with a context inside a finalizer, and after
// JSGlobalContextRelease every old JSObjectRef dangles. So the context is
// cleared the moment it is released, operations that find no context do
// nothing, and debug builds assert that no finalizer asks for it.

#include <JavaScriptCore/JavaScript.h>

namespace se::detail {

// Null while no engine runs and from the release of the context on.
JSContextRef context();
void setContext(JSContextRef ctx);

// The context for a call into JavaScriptCore; null means "do nothing".
// Debug builds assert that no finalizer is running.
JSContextRef liveContext();

// A finalizer of ours is running (set with the engine's garbage-collecting flag).
bool inFinalizer();
void setInFinalizer(bool value);

// Finalizers must run on the thread that started the engine.
void recordMainThread();
void assertMainThread();

} // namespace se::detail
