#pragma once
// A script class over a JavaScriptCore class: constructor, instance functions
// (on the automatic prototype), static functions (on the constructor),
// accessor properties, finalizer and parent class, installed as a property
// of a namespace object. Made anew at every engine start; deleted by the
// after-cleanup hook of the next cleanup. Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

#include <string>
#include <typeinfo>
#include <vector>

namespace se {

class Object;

class Class {
public:
    // parent and parentProto gain one reference each. Names are kept as
    // pointers: pass string literals.
    static Class* create(const std::string& name, Object* parent, Object* parentProto,
                         JSObjectCallAsConstructorCallback ctor);

    bool addInstanceFunction(const char* name, JSObjectCallAsFunctionCallback func);
    bool defineStaticFunction(const char* name, JSObjectCallAsFunctionCallback func);
    bool defineProperty(const char* name, JSObjectCallAsFunctionCallback getter,
                        JSObjectCallAsFunctionCallback setter);
    bool defineFinalizeFunction(JSObjectFinalizeCallback finalizer);
    bool install();

    // No reference is added.
    Object* getProto() const { return _proto; }
    const char* getName() const { return _name.c_str(); }
    JSClassRef getJSClass() const { return _jsCls; }
    // This class or one of its ancestors is other.
    bool isSubclassOf(const Class* other) const;
    // A new script object of this class without private data.
    JSObjectRef createJSObject();

    // The native side of the class (see NativeType.h to fill it): the native
    // type of its objects, how their tied pointer (the most-derived object)
    // reaches each native base, and who keeps a script object made by a
    // result conversion alive. Classes without it are checked by their
    // script class alone.
    using NativeCast = void* (*)(void*);
    enum class NativeOwnership : uint8_t { Plain, RefCounted, Rooted };
    void setNativeType(const std::type_info& type, NativeCast fromTied, NativeOwnership ownership);
    void addNativeBase(const std::type_info& base, NativeCast cast);
    const std::type_info* getNativeType() const { return _nativeType; }
    NativeOwnership getNativeOwnership() const { return _nativeOwnership; }
    // tied (the pointer tied to an object of this class) as a pointer to
    // target: the native type itself or one of its bases; null otherwise.
    void* castNative(void* tied, const std::type_info& target) const;

    void destroy();

    static void setContext(JSContextRef ctx);
    static void cleanup();
    // Used when a class without parent defines no finalizer.
    static void defaultFinalizer(JSObjectRef obj);

private:
    struct StaticFunction {
        const char* name;
        JSObjectCallAsFunctionCallback func;
    };
    struct Property {
        const char* name;
        JSObjectCallAsFunctionCallback getter;
        JSObjectCallAsFunctionCallback setter;
    };

    Class();
    ~Class();
    bool init(const std::string& name, Object* parent, Object* parentProto, JSObjectCallAsConstructorCallback ctor);

    std::string _name;
    Object* _parent = nullptr;
    Object* _proto = nullptr;
    Object* _parentProto = nullptr;
    JSObjectCallAsConstructorCallback _ctor = nullptr;
    JSClassRef _jsCls = nullptr;
    JSClassDefinition _jsClsDef;
    std::vector<JSStaticFunction> _funcs;
    std::vector<StaticFunction> _staticFuncs;
    std::vector<Property> _properties;
    JSObjectFinalizeCallback _finalizeOp = nullptr;
    struct NativeBase {
        const std::type_info* type;
        NativeCast cast;
    };
    const std::type_info* _nativeType = nullptr;
    NativeCast _fromTied = nullptr;
    NativeOwnership _nativeOwnership = NativeOwnership::Plain;
    std::vector<NativeBase> _nativeBases;
};

} // namespace se
