#pragma once
// The native pointer tied to a script object. Objects of a bound class keep
// it in JavaScriptCore's private slot; other objects (plain objects, script
// subclasses) get a hidden "__PrivateData" object under the non-enumerable
// property "__cc_private_data" whose private slot holds a PrivateDataHolder.
// Main thread only.

#include <JavaScriptCore/JavaScript.h>

namespace se {

class Class;

struct PrivateDataHolder {
    void* data;
    JSObjectFinalizeCallback finalizeCb;
    // The object the holder was made for: a holder reached through a
    // prototype belongs to another object and is not ours to read or free.
    JSObjectRef owner;
};

void* getNativePrivate(JSObjectRef obj);
void setNativePrivate(JSObjectRef obj, void* data, JSObjectFinalizeCallback finalizeCb);
void clearNativePrivate(JSObjectRef obj);

namespace detail {
// The "__PrivateData" class of the running engine (null when none).
void setPrivateDataClass(Class* cls);
Class* privateDataClass();
} // namespace detail

} // namespace se
