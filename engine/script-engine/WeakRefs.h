#pragma once
// Weak references to script objects, made with the script's own WeakRef:
// the collector clears one in the collection that finds its object dead,
// before that object is finalized. A handle asks its reference whether the
// script object may still be handed to a script (Object::isAlive).
// The references live in one protected script array, so making and giving
// them up changes no protect count; a reference is a slot number (0: none).
// Giving one up makes no script call, so finalizers may do it: the slot is
// reused, its old WeakRef overwritten, by the next reference made.
// Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

namespace se::detail {

// At every engine start: finds WeakRef and its deref and makes the array.
// False (one line) when the script engine has no WeakRef; every reference
// is then 0.
bool initWeakRefs(JSContextRef ctx);
// At engine cleanup, once the context is released (it frees the array).
void forgetWeakRefs();

// A reference to obj, or 0. Not inside finalizers.
uint32_t makeWeakRef(JSContextRef ctx, JSObjectRef obj);
// Whether the reference still holds obj (false once the collector found it
// dead, and for 0). Not inside finalizers.
bool weakRefHolds(JSContextRef ctx, uint32_t ref, JSObjectRef obj);
// Gives a reference up (no script call).
void releaseWeakRef(uint32_t ref);

} // namespace se::detail
