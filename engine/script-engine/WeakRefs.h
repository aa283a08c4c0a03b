#pragma once
// Weak references to script objects, made with the script's own WeakRef:
// the collector clears one in the collection that finds its object dead,
// before that object is finalized. A handle asks its reference whether the
// script object may still be handed to a script (Object::isAlive).
// Main thread only. References are made and read outside finalizers; one
// released inside a finalizer waits in a queue for the next safe moment.

#include <JavaScriptCore/JavaScript.h>

namespace se::detail {

// At every engine start: finds WeakRef and its deref. False (one line) when
// the script engine has none; every reference is then null.
bool initWeakRefs(JSContextRef ctx);
// At engine cleanup, before the context is released: forgets everything
// (the release of the context frees the references themselves).
void forgetWeakRefs();

// A protected reference to obj, or null.
JSObjectRef makeWeakRef(JSContextRef ctx, JSObjectRef obj);
// Whether the reference still holds obj (false once the collector found it dead).
bool weakRefHolds(JSContextRef ctx, JSObjectRef weak, JSObjectRef obj);
// Gives up a reference: at once, or queued while a finalizer runs.
void releaseWeakRef(JSObjectRef weak);
// Gives up the queued ones (outside finalizers).
void drainReleasedWeakRefs(JSContextRef ctx);

} // namespace se::detail
