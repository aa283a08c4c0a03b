#pragma once
// What the engine puts into script objects and arrays (touches and the touch
// list, socket events, image records, WebGL answers, value trees, skeletal
// records, DragonBones lists and points) is defined on the object itself, as
// a browser builds what it hands to scripts (CreateDataProperty). A [[Set]]
// (JSObjectSetProperty, JSObjectSetPropertyAtIndex) consults the prototype
// chain: an accessor a script or library defined on Object.prototype or
// Array.prototype takes the value and the script gets a hole, and a key
// "__proto__" replaces the object's prototype. JavaScriptCore's C API has no
// call that defines a property (its attribute forms still [[Set]] a name the
// chain holds), so the definition goes through Reflect.defineProperty,
// captured with a descriptor without prototype when the engine starts,
// before any script runs: nothing a script changes later reaches it.
// Main thread only; not inside finalizers.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se::detail {

// At every engine start, before any script runs. False (one line) when the
// definer cannot be made; values are then set with [[Set]].
bool initOwnProperties(JSContextRef ctx);
// Once the context is released.
void forgetOwnProperties();

// object[name] = value as an own data property (writable, configurable, and
// enumerable unless hidden). False with *exception set when the definition
// threw, or false alone when the object refused it (frozen, not extensible,
// a non-configurable property of that name). An object whose prototype is
// Object.prototype and that has no property of that name anywhere takes a
// [[Set]], which then consults nothing a script defined and costs less.
bool defineOwnProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                       JSValueRef* exception, bool hidden = false);
// The most names one defineOwnProperties call takes.
constexpr size_t kMostOwnPropertiesAtOnce = 16;
// object[names[i]] = values[i] for each i < count (at most
// kMostOwnPropertiesAtOnce), each as defineOwnProperty defines it (not
// hidden), in one call of the definer: an object refilled many times (a
// pooled touch) pays the call into the script engine once, not per name.
// False when one was refused or the definition threw (*exception); the
// names before it are defined.
bool defineOwnProperties(JSContextRef ctx, JSObjectRef object, size_t count, const JSStringRef names[],
                         const JSValueRef values[], JSValueRef* exception);
// array[index] = value, the same way (always through the definer).
bool defineArrayElement(JSContextRef ctx, JSObjectRef array, unsigned index, JSValueRef value, JSValueRef* exception);

} // namespace se::detail
