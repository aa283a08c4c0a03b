/*
 * Gathers the functions, accessors and finalizer of a script class, then builds the JavaScriptCore
 * class from them in one step and publishes its constructor on a namespace object. The add and
 * define calls only record entries, so they have to come before install(), and a parent class has
 * to be installed before its children. Subclass checks follow the parent prototypes back to their
 * classes, while native casts use a separately filled type table. Shutdown has two stages:
 * cleanup() releases the script side of every listed class, and a hook deletes the Class objects
 * later.
 */
#include "engine/script-engine/Class.h"

#include "engine/foundation/Log.h"
#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/ValueBridge.h"

#include <algorithm>
#include <new>

namespace se {

namespace {

// Every class constructed and not yet deleted.
std::vector<Class*>& allClasses() {
    static std::vector<Class*> classes;
    return classes;
}

// An all-ones address that marks a class prototype in the private-data slot, so that the finalizer
// can tell it from a real native pointer.
void* const kPrototypeMarker = reinterpret_cast<void*>(~uintptr_t(0));

} // namespace

Class::Class() : _jsClsDef(kJSClassDefinitionEmpty) {
    allClasses().push_back(this);
}

Class::~Class() {
    auto& classes = allClasses();
    classes.erase(std::remove(classes.begin(), classes.end(), this), classes.end());
}

Class* Class::create(const std::string& name, Object* parent, Object* parentProto,
                     JSObjectCallAsConstructorCallback ctor) {
    auto* cls = new (std::nothrow) Class();
    FAIL_IF(!cls, nullptr, "cannot allocate class %s", name.c_str());
    cls->init(name, parent, parentProto, ctor);
    return cls;
}

bool Class::init(const std::string& name, Object* parent, Object* parentProto,
                 JSObjectCallAsConstructorCallback ctor) {
    _name = name;
    _parent = parent;
    if (_parent) {
        _parent->addReference();
    }
    _parentProto = parentProto;
    if (_parentProto) {
        _parentProto->addReference();
    }
    _ctor = ctor;
    return true;
}

bool Class::addInstanceFunction(const char* name, JSObjectCallAsFunctionCallback func) {
    _funcs.push_back({name, func, kJSPropertyAttributeNone});
    return true;
}

bool Class::defineStaticFunction(const char* name, JSObjectCallAsFunctionCallback func) {
    _staticFuncs.push_back({name, func});
    return true;
}

bool Class::defineProperty(const char* name, JSObjectCallAsFunctionCallback getter,
                           JSObjectCallAsFunctionCallback setter) {
    _properties.push_back({name, getter, setter});
    return true;
}

bool Class::defineFinalizeFunction(JSObjectFinalizeCallback finalizer) {
    _finalizeOp = finalizer;
    return true;
}

bool Class::install() {
    JSContextRef ctx = detail::liveContext();
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    FAIL_IF(!ctx || !global || !_parent, false, "class %s: no running script engine", _name.c_str());

    _jsClsDef.version = 0;
    _jsClsDef.attributes = kJSClassAttributeNone;
    _jsClsDef.className = _name.c_str();
    // The parent's _jsCls is read here once. If it is still null, this class becomes a root class
    // and gets the default finalizer when it defines none.
    if (_parentProto && _parentProto->getClass()) {
        _jsClsDef.parentClass = _parentProto->getClass()->_jsCls;
    }
    // JavaScriptCore's "static functions" are the instance functions here, placed on the automatic
    // prototype. The null entry ends the array, which carries no length.
    _funcs.push_back({nullptr, nullptr, 0});
    _jsClsDef.staticFunctions = _funcs.data();
    // JavaScriptCore runs the most derived finalizer first, then the
    // parent's; a default here would clear the private data before the
    // parent's finalizer could release the native object.
    if (_finalizeOp) {
        _jsClsDef.finalize = _finalizeOp;
    } else if (!_jsClsDef.parentClass) {
        _jsClsDef.finalize = defaultFinalizer;
    }
    _jsCls = JSClassCreate(&_jsClsDef);

    RootedObjectHolder ctorObj(Object::wrapJSObject(nullptr, JSObjectMakeConstructor(ctx, _jsCls, _ctor)));
    FAIL_IF(!ctorObj, false, "class %s: no constructor", _name.c_str());

    // Makes the constructor's own "constructor" property the global Function, as a script sees on
    // an ordinary function.
    Value functionCtor;
    global->getProperty("Function", &functionCtor);
    ctorObj->defineOwnProperty("constructor", functionCtor);

    for (const StaticFunction& f : _staticFuncs) {
        JSStringRef name = JSStringCreateWithUTF8CString(f.name);
        JSObjectRef func = JSObjectMakeFunctionWithCallback(ctx, nullptr, f.func);
        JSValueRef exception = nullptr;
        JSObjectSetProperty(ctx, ctorObj->getJSObject(), name, func, kJSPropertyAttributeNone, &exception);
        JSStringRelease(name);
        ScriptEngine::getInstance()->reportException(exception);
    }

    Value protoValue;
    if (ctorObj->getProperty("prototype", &protoValue) && protoValue.isObject()) {
        JSObjectRef protoObj = protoValue.asObject()->getJSObject();
        JSObjectSetPrivate(protoObj, kPrototypeMarker);
        // Wrapping with this class lets a child reach it through _parentProto->getClass(), which
        // install() and isSubclassOf() depend on.
        _proto = Object::wrapJSObject(this, protoObj);
        _proto->root();
        _proto->defineOwnProperty("constructor", Value(ctorObj.get()));
        for (const Property& p : _properties) {
            defineAccessorProperty(_proto, p.name, p.getter, p.setter);
        }
    }

    // Published last, once static functions and accessors are in place. If no prototype object was
    // found, the class is still published, but getProto() stays null.
    _parent->setProperty(_name.c_str(), Value(ctorObj.get()));
    return true;
}

bool Class::isSubclassOf(const Class* other) const {
    // A class counts as its own subclass. With C under B under A, C.isSubclassOf(A) compares C, B,
    // then A and returns true; a null other gives false. destroy() drops _parentProto and so cuts
    // this chain.
    for (const Class* cls = this; cls; cls = cls->_parentProto ? cls->_parentProto->getClass() : nullptr) {
        if (cls == other) {
            return true;
        }
    }
    return false;
}

void Class::setNativeType(const std::type_info& type, NativeCast fromTied, NativeOwnership ownership) {
    _nativeType = &type;
    _fromTied = fromTied;
    _nativeOwnership = ownership;
}

void Class::addNativeBase(const std::type_info& base, NativeCast cast) { _nativeBases.push_back({&base, cast}); }

// Only the exact native type and the directly listed bases match; bases of bases are not searched,
// so each needs its own entry. Every base cast receives the original tied pointer, not the result
// of _fromTied.
void* Class::castNative(void* tied, const std::type_info& target) const {
    if (!tied || !_nativeType) {
        return nullptr;
    }
    if (*_nativeType == target) {
        return _fromTied ? _fromTied(tied) : tied;
    }
    for (const NativeBase& base : _nativeBases) {
        if (*base.type == target) {
            return base.cast(tied);
        }
    }
    return nullptr;
}

JSObjectRef Class::createJSObject() {
    JSContextRef ctx = detail::liveContext();
    return ctx && _jsCls ? JSObjectMake(ctx, _jsCls, nullptr) : nullptr;
}

void Class::destroy() {
    // Iterates over the members' addresses so that each is nulled once dropped, which makes a
    // second destroy() harmless.
    for (Object** obj : {&_parent, &_proto, &_parentProto}) {
        if (*obj) {
            (*obj)->dropReference();
            *obj = nullptr;
        }
    }
    if (_jsCls) {
        JSClassRelease(_jsCls);
        _jsCls = nullptr;
    }
}

void Class::setContext(JSContextRef ctx) { detail::setContext(ctx); }

void Class::cleanup() {
    for (Class* cls : allClasses()) {
        cls->destroy();
    }
    ScriptEngine::getInstance()->addAfterCleanupHook([] {
        std::vector<Class*> classes;
        // The list is emptied first because ~Class erases itself from allClasses(), which would
        // invalidate a loop running over that same vector.
        classes.swap(allClasses());
        for (Class* cls : classes) {
            delete cls;
        }
    });
}

void Class::defaultFinalizer(JSObjectRef obj) {
    void* native = JSObjectGetPrivate(obj);
    if (!native || native == kPrototypeMarker) {
        return;
    }
    ScriptEngine* engine = ScriptEngine::getInstance();
    engine->setGarbageCollecting(true);
    if (!Object::finalizeIfReplaced(obj)) {
        // Only this object's own handle is ours to clean and drop.
        Object* handle = nullptr;
        // The map is keyed by native pointer, so the entry found may be the handle of another
        // script object; the owner comparison rules that out.
        auto it = NativePtrToSeObjectMap::find(native);
        if (it != NativePtrToSeObjectMap::end() && it->second->getJSObject() == detail::finalizedOwner(obj)) {
            handle = it->second;
            handle->_cleanup(native);
        }
        // Private data is cleared after _cleanup has used the native pointer. The reference goes
        // last, since dropping it may end the handle's life.
        JSObjectSetPrivate(obj, nullptr);
        if (handle) {
            handle->dropReference();
        }
    }
    engine->setGarbageCollecting(false);
}

} // namespace se
