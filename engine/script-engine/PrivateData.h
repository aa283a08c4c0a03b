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
    // The class whose constructor tied the data (null when made classless);
    // bound functions compare it with the class they expect.
    Class* cls;
};

void* getNativePrivate(JSObjectRef obj);
void setNativePrivate(JSObjectRef obj, void* data, JSObjectFinalizeCallback finalizeCb, Class* cls = nullptr);
void clearNativePrivate(JSObjectRef obj);
// The holder made for obj itself (not one reached through its prototype), or null.
PrivateDataHolder* findPrivateDataHolder(JSObjectRef obj);

namespace detail {
// The "__PrivateData" class of the running engine (null when none).
void setPrivateDataClass(Class* cls);
Class* privateDataClass();
// While a holder's finalizer callback runs: the object the holder was made
// for, so that a finalizer called with the hidden object can tell whose
// handle is whose. Otherwise obj itself.
JSObjectRef finalizedOwner(JSObjectRef obj);
void setFinalizingHolder(JSObjectRef hidden, JSObjectRef owner);
} // namespace detail

} // namespace se
