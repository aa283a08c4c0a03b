#pragma once
// A script class over a JavaScriptCore class: constructor, instance functions
// (on the automatic prototype), static functions (on the constructor),
// accessor properties, finalizer and parent class, installed as a property
// of a namespace object. Made anew at every engine start; deleted by the
// after-cleanup hook of the next cleanup. Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <string>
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
};

} // namespace se
