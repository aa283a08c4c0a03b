#pragma once
// Elements the engine puts into script arrays (touch lists, DragonBones
// lists, string lists, WebGL answers, value trees) are defined on the array
// itself, as a browser builds such arrays (CreateDataProperty): a [[Set]]
// (JSObjectSetPropertyAtIndex) would consult Array.prototype, where an index
// accessor a script or library defined takes the element, and the script
// gets a hole. The definition goes through Reflect.defineProperty, captured
// with a descriptor without prototype when the engine starts, before any
// script runs: nothing a script changes later reaches it.
// Main thread only; not inside finalizers.

#include <JavaScriptCore/JavaScript.h>

namespace se::detail {

// At every engine start, before any script runs. False (one line) when the
// definer cannot be made; elements are then set with [[Set]].
bool initArrayElements(JSContextRef ctx);
// Once the context is released.
void forgetArrayElements();

// array[index] = value as an own data property (writable, enumerable,
// configurable). False with *exception set when the definition threw, or
// false alone when the array refused it (frozen, not extensible).
bool defineArrayElement(JSContextRef ctx, JSObjectRef array, unsigned index, JSValueRef value, JSValueRef* exception);

} // namespace se::detail
