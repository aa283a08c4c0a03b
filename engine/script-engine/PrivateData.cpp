/*
 * Ties a native pointer to a script object, trying JavaScriptCore's private slot first and falling
 * back to a malloc'ed holder kept in the slot of a hidden object. Reading and clearing follow the
 * same two steps. The holder path needs a live context and the class that the engine registers
 * during init.
 */
#include "engine/script-engine/PrivateData.h"

#include "engine/foundation/Log.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/OwnProperties.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/ValueBridge.h"

#include <cstdlib>

namespace se {

namespace {

Class* s_privateDataClass = nullptr;
// Both are set only while a holder's callback runs; otherwise they are null and finalizedOwner
// returns its argument unchanged.
JSObjectRef s_finalizingHidden = nullptr;
JSObjectRef s_finalizingOwner = nullptr;

JSStringRef holderPropertyName() {
    // Shared for the life of the process; JavaScriptCore strings need no context.
    static JSStringRef name = JSStringCreateWithUTF8CString("__cc_private_data");
    return name;
}

// The holder made for obj itself, or null.
PrivateDataHolder* ownHolder(JSContextRef ctx, JSObjectRef obj, JSObjectRef* hiddenOut) {
    if (!s_privateDataClass) {
        return nullptr;
    }
    JSValueRef exception = nullptr;
    JSValueRef hidden = JSObjectGetProperty(ctx, obj, holderPropertyName(), &exception);
    if (exception) {
        ScriptEngine::getInstance()->reportException(exception);
        return nullptr;
    }
    // Most objects have no holder: their answer is undefined.
    if (detail::isImmediateUndefined(hidden) || !JSValueIsObjectOfClass(ctx, hidden, s_privateDataClass->getJSClass())) {
        return nullptr;
    }
    // The class check above proves the value an object, and JavaScriptCore uses the same pointer
    // for both kinds of reference.
    auto hiddenObj = const_cast<JSObjectRef>(reinterpret_cast<const struct OpaqueJSValue*>(hidden));
    auto* holder = static_cast<PrivateDataHolder*>(JSObjectGetPrivate(hiddenObj));
    // The property read walks the prototype chain: for Object.create(base) it finds the holder of
    // base, whose owner differs.
    if (!holder || holder->owner != obj) {
        return nullptr;
    }
    if (hiddenOut) {
        *hiddenOut = hiddenObj;
    }
    return holder;
}

} // namespace

void detail::setPrivateDataClass(Class* cls) { s_privateDataClass = cls; }
Class* detail::privateDataClass() { return s_privateDataClass; }

JSObjectRef detail::finalizedOwner(JSObjectRef obj) { return obj == s_finalizingHidden ? s_finalizingOwner : obj; }

void detail::setFinalizingHolder(JSObjectRef hidden, JSObjectRef owner) {
    s_finalizingHidden = hidden;
    s_finalizingOwner = owner;
}

PrivateDataHolder* findPrivateDataHolder(JSObjectRef obj) {
    JSContextRef ctx = detail::liveContext();
    return ctx && obj ? ownHolder(ctx, obj, nullptr) : nullptr;
}

void* getNativePrivate(JSObjectRef obj) {
    // Null may mean an empty slot or no slot at all, so the holder is tried next.
    if (void* data = JSObjectGetPrivate(obj)) {
        return data;
    }
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    PrivateDataHolder* holder = ownHolder(ctx, obj, nullptr);
    return holder ? holder->data : nullptr;
}

void setNativePrivate(JSObjectRef obj, void* data, JSObjectFinalizeCallback finalizeCb, Class* cls) {
    // False means the object has no private slot, as with a plain object. finalizeCb and cls are
    // used only on the holder path.
    if (JSObjectSetPrivate(obj, data)) {
        return;
    }
    JSContextRef ctx = detail::liveContext();
    FAIL_IF(!ctx || !s_privateDataClass, , "no running script engine");
    Object* hidden = Object::createWithClass(s_privateDataClass);
    FAIL_IF(!hidden, , "cannot make the private data holder");
    // No script object refers to the hidden one until the property is defined, so a collection
    // before that could take it.
    hidden->root();
    auto* holder = static_cast<PrivateDataHolder*>(malloc(sizeof(PrivateDataHolder)));
    if (holder) {
        *holder = {data, finalizeCb, obj, cls};
        JSObjectSetPrivate(hidden->getJSObject(), holder);
        JSValueRef exception = nullptr;
        if (!detail::defineOwnProperty(ctx, obj, holderPropertyName(), hidden->getJSObject(), &exception,
                                       /*hidden=*/true)) {
            // The holder was not stored: its finalizer must not see the pointer.
            JSObjectSetPrivate(hidden->getJSObject(), nullptr);
            free(holder);
            ScriptEngine::getInstance()->reportException(exception);
        }
    }
    // From here only the property on obj keeps the hidden object alive.
    hidden->unroot();
    hidden->dropReference();
}

void clearNativePrivate(JSObjectRef obj) {
    if (JSObjectGetPrivate(obj)) {
        JSObjectSetPrivate(obj, nullptr);
        return;
    }
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return;
    }
    JSObjectRef hidden = nullptr;
    PrivateDataHolder* holder = ownHolder(ctx, obj, &hidden);
    if (!holder) {
        return;
    }
    // The holder's callback is not run: clearing only cuts the tie.
    free(holder);
    // The hidden object is finalized later, and a stale pointer here would make its finalizer free
    // the holder twice.
    JSObjectSetPrivate(hidden, nullptr);
    JSValueRef exception = nullptr;
    JSObjectDeleteProperty(ctx, obj, holderPropertyName(), &exception);
    if (exception) {
        ScriptEngine::getInstance()->reportException(exception);
    }
}

} // namespace se
