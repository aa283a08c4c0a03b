#include "engine/script-engine/BindingFrame.h"

#include "engine/script-engine/BoundCallError.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/ValueBridge.h"

#include <cstdint>
#include <cstdio>

namespace se {

namespace {

// Class::install marks every class prototype's private slot with all ones.
void* const kPrototypeMarker = reinterpret_cast<void*>(~uintptr_t(0));

enum class ThisKind { Native, Prototype, Refused };

// One JavaScriptCore call for an object of a bound class: its private slot.
// The class comes from the handle that the slot's pointer maps to (handles
// know the class they were made with); only when that does not settle it
// does JavaScriptCore answer, following its own class chain.
ThisKind nativeThisOfClass(JSContextRef ctx, JSObjectRef obj, const Class* cls, void** out) {
    *out = nullptr;
    if (!obj) {
        return ThisKind::Refused;
    }
    void* native = JSObjectGetPrivate(obj);
    if (native == kPrototypeMarker) {
        return ThisKind::Prototype;
    }
    if (!cls) {
        return ThisKind::Refused;
    }
    if (native) {
        auto it = NativePtrToSeObjectMap::find(native);
        bool ok = it != NativePtrToSeObjectMap::end() && it->second->getJSObject() == obj &&
                  it->second->getClass() && it->second->getClass()->isSubclassOf(cls);
        if (!ok) {
            ok = cls->getJSClass() && JSValueIsObjectOfClass(ctx, obj, cls->getJSClass());
        }
        if (!ok) {
            return ThisKind::Refused;
        }
        *out = native;
        return ThisKind::Native;
    }
    // A plain object: a script subclass instance keeps its pointer, and the
    // class that tied it, in the hidden holder.
    PrivateDataHolder* holder = findPrivateDataHolder(obj);
    if (!holder || !holder->data || !holder->cls || !holder->cls->isSubclassOf(cls)) {
        return ThisKind::Refused;
    }
    *out = holder->data;
    return ThisKind::Native;
}

// Argument vectors are reused per nesting depth, so that a call allocates
// nothing once the pool is warm; deeper calls use a local vector.
class Arguments {
public:
    Arguments(JSContextRef ctx, size_t argc, const JSValueRef argv[], uint32_t mask = 0,
              frame::ArgumentClaim claim = nullptr, void* context = nullptr)
        : _values(s_depth < kPooled ? &s_pool[s_depth] : &_local) {
        ++s_depth;
        if (argc == 0) {
            return;
        }
        _values->reserve(argc);
        for (size_t i = 0; i < argc; ++i) {
            Value& value = _values->emplace_back();
            if (i < 32 && (mask >> i & 1u) && claim(context, ctx, i, argv[i])) {
                continue;
            }
            detail::argumentToValueInline(ctx, argv[i], &value);
        }
    }
    ~Arguments() {
        _values->clear();
        --s_depth;
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    const ValueArray& values() const { return *_values; }

private:
    static constexpr size_t kPooled = 32;
    static ValueArray s_pool[kPooled];
    static size_t s_depth;
    ValueArray* _values;
    ValueArray _local;
};

ValueArray Arguments::s_pool[Arguments::kPooled];
size_t Arguments::s_depth = 0;

JSValueRef toScript(JSContextRef ctx, const Value& value) {
    JSValueRef out = nullptr;
    valueToScriptValue(ctx, value, &out);
    return out;
}

void refuseThis(const BindingSite& site) {
    frame::printPrecondition(site.file, site.line, site.name, "Invalid Native Object");
    frame::printInvokeFailure(site);
}

// The native `this` of a method, getter or setter of cls. False when the call
// ends at once: silently for a prototype, with the refusal lines otherwise.
bool nativeThisFor(JSContextRef ctx, JSObjectRef thisObject, const Class* cls, const BindingSite& site,
                   void** native) {
    switch (nativeThisOfClass(ctx, thisObject, cls, native)) {
    case ThisKind::Prototype: return false;
    case ThisKind::Refused: refuseThis(site); return false;
    case ThisKind::Native: break;
    }
    return true;
}

// Runs a body and converts its result; a failed body prints its failure
// line, and an error it left (a refused write) is the call's exception.
JSValueRef runBody(JSContextRef ctx, State& state, BindingBody body, const BindingSite& site,
                   JSValueRef* exception) {
    detail::BoundCallScope scope;
    if (!body(state)) {
        frame::printInvokeFailure(site);
    }
    if (detail::endBoundCall(scope, exception)) return detail::makeUndefined(ctx);
    return toScript(ctx, state.rval());
}

// "_ctor" of a newly constructed object, when it is a function.
void callScriptCtor(Object* obj, const ValueArray& args) {
    Value ctor;
    if (obj->getProperty("_ctor", &ctor) && ctor.isObject() && ctor.asObject()->isFunction()) {
        ctor.asObject()->call(args, obj);
    }
}

// A body that tied no native object leaves nothing for a finalizer to
// drop: the script object's reference goes now.
void dropUntiedHandle(Object* obj) {
    if (!obj->getPrivateData()) {
        obj->dropReference();
    }
}

} // namespace

void* nativePtrOfClass(Object* obj, const Class* cls) {
    if (!obj || !cls) {
        return nullptr;
    }
    // Handles made with a class (constructors, "ctor") know it already.
    if (obj->getClass() && obj->getClass()->isSubclassOf(cls)) {
        void* native = obj->getPrivateData();
        return native == kPrototypeMarker ? nullptr : native;
    }
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    void* native = nullptr;
    return nativeThisOfClass(ctx, obj->getJSObject(), cls, &native) == ThisKind::Native ? native : nullptr;
}

namespace frame {

JSValueRef callFunction(JSContextRef ctx, size_t argc, const JSValueRef argv[], BindingBody body,
                        const BindingSite& site, JSValueRef* exception) {
    Arguments args(ctx, argc, argv);
    State state(static_cast<void*>(nullptr), args.values());
    return runBody(ctx, state, body, site, exception);
}

JSValueRef callFunctionClaiming(JSContextRef ctx, size_t argc, const JSValueRef argv[], uint32_t mask,
                                ArgumentClaim claim, void* context, BindingBody body, const BindingSite& site,
                                JSValueRef* exception) {
    Arguments args(ctx, argc, argv, claim ? mask : 0, claim, context);
    State state(static_cast<void*>(nullptr), args.values());
    return runBody(ctx, state, body, site, exception);
}

JSValueRef callStaticFunction(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                              BindingBody body, const BindingSite& site, JSValueRef* exception) {
    if (thisObject && JSObjectGetPrivate(thisObject) == kPrototypeMarker) {
        return detail::makeUndefined(ctx);
    }
    return callFunction(ctx, argc, argv, body, site, exception);
}

JSValueRef callMethod(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                      const Class* cls, BindingBody body, const BindingSite& site, JSValueRef* exception) {
    void* native = nullptr;
    if (!nativeThisFor(ctx, thisObject, cls, site, &native)) return detail::makeUndefined(ctx);
    Arguments args(ctx, argc, argv);
    State state(native, args.values());
    return runBody(ctx, state, body, site, exception);
}

JSValueRef callGetter(JSContextRef ctx, JSObjectRef thisObject, const Class* cls, BindingBody body,
                      const BindingSite& site, JSValueRef* exception) {
    void* native = nullptr;
    if (!nativeThisFor(ctx, thisObject, cls, site, &native)) return detail::makeUndefined(ctx);
    State state(native);
    return runBody(ctx, state, body, site, exception);
}

JSValueRef callSetter(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                      const Class* cls, BindingBody body, const BindingSite& site, JSValueRef* exception) {
    void* native = nullptr;
    if (!nativeThisFor(ctx, thisObject, cls, site, &native)) return detail::makeUndefined(ctx);
    // JavaScriptCore passes a setter its one value; only that one counts.
    Arguments args(ctx, argc > 0 ? 1 : 0, argv);
    State state(native, args.values());
    detail::BoundCallScope scope;
    if (!body(state)) {
        printInvokeFailure(site);
    }
    detail::endBoundCall(scope, exception);
    return detail::makeUndefined(ctx);
}

JSObjectRef construct(JSContextRef ctx, size_t argc, const JSValueRef argv[], Class* cls, BindingBody body,
                      const BindingSite& site, JSValueRef* exception) {
    Arguments args(ctx, argc, argv);
    Object* obj = Object::createWithClass(cls);
    if (!obj) {
        printInvokeFailure(site);
        return nullptr;
    }
    // Rooted while the body and "_ctor" run; the creation reference stays
    // with the script object until its finalizer.
    Value self(obj, true);
    bool ok;
    detail::BoundCallScope scope;
    {
        State state(obj, args.values());
        ok = body(state);
    }
    if (!ok) {
        // The construction fails: no "_ctor", and no object for the script
        // (JavaScriptCore makes the `new` throw a TypeError).
        printInvokeFailure(site);
        dropUntiedHandle(obj);
        return nullptr;
    }
    callScriptCtor(obj, args.values());
    JSObjectRef result = obj->getJSObject();
    dropUntiedHandle(obj);
    // A refused write into the new object (a subclass's setter threw): the
    // `new` throws it; the object, tied as it is, goes with the collector.
    if (detail::endBoundCall(scope, exception)) return nullptr;
    return result;
}

JSValueRef constructSubclass(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                             Class* cls, JSObjectFinalizeCallback finalizer, BindingBody body,
                             const BindingSite& site, JSValueRef* exception) {
    if (!thisObject || !cls) {
        refuseThis(site);
        return detail::makeUndefined(ctx);
    }
    void* existing = JSObjectGetPrivate(thisObject);
    if (existing == kPrototypeMarker) {
        return detail::makeUndefined(ctx);
    }
    // Native data goes into an object of this class's own slot, or into the
    // holder of a plain object; an object of another bound class (whose slot
    // JSObjectSetPrivate would accept) or one already tied is refused.
    if (existing || (!JSValueIsObjectOfClass(ctx, thisObject, cls->getJSClass()) &&
                     JSObjectSetPrivate(thisObject, nullptr))) {
        refuseThis(site);
        return detail::makeUndefined(ctx);
    }
    // A plain object tied by an earlier "ctor": a second node would leak the first.
    if (PrivateDataHolder* holder = findPrivateDataHolder(thisObject); holder && holder->data) {
        refuseThis(site);
        return detail::makeUndefined(ctx);
    }
    Arguments args(ctx, argc, argv);
    Object* obj = Object::wrapJSObject(cls, thisObject);
    if (!obj) {
        printInvokeFailure(site);
        return detail::makeUndefined(ctx);
    }
    obj->setPrivateDataFinalizer(finalizer);
    bool ok;
    detail::BoundCallScope scope;
    {
        State state(obj, args.values());
        ok = body(state);
    }
    if (!ok) {
        // Refused arguments: the object stays untied and "_ctor" is not called.
        printInvokeFailure(site);
    } else {
        callScriptCtor(obj, args.values());
    }
    dropUntiedHandle(obj);
    detail::endBoundCall(scope, exception);
    return detail::makeUndefined(ctx);
}

void finalize(JSObjectRef obj, BindingBody body, const BindingSite& site) {
    ScriptEngine* engine = ScriptEngine::getInstance();
    engine->setGarbageCollecting(true);
    void* native = JSObjectGetPrivate(obj);
    // A replaced object's native belongs to the object that took its place.
    if (native && native != kPrototypeMarker && !Object::finalizeIfReplaced(obj)) {
        // Only the handle of this very script object (for a holder: of the
        // object that holds it) is ours to clean and drop; another object
        // may have claimed the pointer's map entry.
        JSObjectRef self = detail::finalizedOwner(obj);
        Object* handle = nullptr;
        auto it = NativePtrToSeObjectMap::find(native);
        if (it != NativePtrToSeObjectMap::end() && it->second->getJSObject() == self) {
            handle = it->second;
            handle->_cleanup(native);
        }
        {
            State state(native);
            if (!body(state)) {
                printInvokeFailure(site);
            }
        }
        JSObjectSetPrivate(obj, nullptr);
        if (handle) {
            handle->dropReference();
        }
    }
    engine->setGarbageCollecting(false);
}

void printPrecondition(const char* file, int line, const char* name, const char* text) {
    fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n", file, line, name);
    fflush(stderr);
    fprintf(stderr, "%s : %s", name, text);
    fflush(stderr);
}

void printArgumentCount(const char* file, int line, size_t received, size_t expected) {
    fprintf(stderr, "[ERROR] (%s, %d): wrong number of arguments: %d, was expecting %d\n\n", file, line,
            int(received), int(expected));
    fflush(stderr);
}

bool printArgumentCountOverloaded(const char* file, int line, size_t received) {
    fprintf(stderr, "[ERROR] (%s, %d): wrong number of arguments: %d\n", file, line, int(received));
    fflush(stderr);
    return false;
}

void printInvokeFailure(const BindingSite& site) {
    fflush(stderr);
    fprintf(stderr, "[ERROR] Failed to invoke %s, location: %s:%d\n", site.name, site.file, site.line);
    fflush(stderr);
}

} // namespace frame
} // namespace se
