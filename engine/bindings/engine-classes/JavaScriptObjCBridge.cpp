/*
 * Carries a script's callStaticMethod call to a class method in the platform registry and brings
 * the result back. The bound function reads two names from the first two arguments and hands the
 * whole list to a CallInfo, which checks names, count and types, converts the arguments, invokes
 * the method and converts what it returns. A refusal leaves an error code that the bound function
 * prints. Object results go through bridge_object_to_value, which calls itself for nested
 * dictionaries. The registration function at the end has to run before scripts can make an
 * instance.
 */
#include "engine/bindings/engine-classes/JavaScriptObjCBridge.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/LogText.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/JscName.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/OwnProperties.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "engine/script-engine/Utf.h"
#include "engine/script-engine/ValueBridge.h"

#include <cstdio>
#include <new>

using platform::BridgeObject;
using platform::BridgeResult;
using platform::BridgeValue;
using platform::ClassMethod;
using platform::ClassMethodRegistry;

namespace {

// Null until js_register_JavaScriptObjCBridge has run, and still null afterwards if the class
// could not be created. The constructor and method bindings below refer to it.
se::Class* s_bridgeClass = nullptr;

// The platform's log: standard error, one line each, flushed.
void platformLog(const char* format, const char* a, const char* b = nullptr) {
    // The format must hold exactly one %s when b is null and two otherwise, since fprintf trusts
    // it. Names and messages go in as arguments and not as the format, so a percent sign in them
    // prints as itself.
    if (b) {
        fprintf(stderr, format, a, b);
    } else {
        fprintf(stderr, format, a);
    }
    fputc('\n', stderr);
    fflush(stderr);
}

// The three groups must not overlap and must stay in step with the chains in setNumber and
// scalarToValue: an encoding accepted here but absent there would leave the zeroed value in place
// without an error.
bool isSigned(const std::string& e) { return e == "c" || e == "s" || e == "i" || e == "q"; }
bool isUnsigned(const std::string& e) { return e == "C" || e == "S" || e == "I" || e == "Q"; }
bool isReal(const std::string& e) { return e == "f" || e == "d"; }

// Every number a script passes is read at the parameter's width.
void setNumber(const se::Value& v, const std::string& e, BridgeValue* out) {
    // Each group writes its own member of the value: integer, unsignedInteger or real. An encoding
    // outside the list writes nothing, so the caller tests the encoding first.
    if (e == "c") out->integer = v.asInt8();
    else if (e == "s") out->integer = v.asInt16();
    else if (e == "i") out->integer = v.asInt32();
    else if (e == "q") out->integer = v.asInt64();
    else if (e == "C") out->unsignedInteger = v.asUInt8();
    else if (e == "S") out->unsignedInteger = v.asUInt16();
    else if (e == "I") out->unsignedInteger = v.asUInt32();
    else if (e == "Q") out->unsignedInteger = v.asUInt64();
    else if (e == "f") out->real = v.asFloat();
    else if (e == "d") out->real = v.asDouble();
}

// A scalar result read at the width of the declared encoding.
void scalarToValue(const BridgeValue& r, const std::string& e, se::Value* out) {
    // The casts keep just the low bits that the declared type has: for "C", an unsignedInteger of
    // 0x1FF gives 255. An encoding outside the list leaves *out as it was.
    if (e == "B") out->assignBool(r.boolean);
    else if (e == "c") out->assignInt8(int8_t(r.integer));
    else if (e == "s") out->assignInt16(int16_t(r.integer));
    else if (e == "i") out->assignInt32(int32_t(r.integer));
    else if (e == "q") out->assignInt64(r.integer);
    else if (e == "C") out->assignUInt8(uint8_t(r.unsignedInteger));
    else if (e == "S") out->assignUInt16(uint16_t(r.unsignedInteger));
    else if (e == "I") out->assignUInt32(uint32_t(r.unsignedInteger));
    else if (e == "Q") out->assignUInt64(r.unsignedInteger);
    else if (e == "f") out->assignFloat(float(r.real));
    else if (e == "d") out->assignDouble(r.real);
}

} // namespace

JavaScriptObjCBridge::CallInfo::CallInfo(const std::string& className, const std::string& methodName)
    : _className(className), _methodName(methodName) {}

bool JavaScriptObjCBridge::CallInfo::convertArgument(const se::Value& arg, const std::string& e, BridgeValue* out) {
    *out = BridgeValue::zero(e);
    // Only what the bridge can convert reaches a method, whatever the value.
    if (!ClassMethodRegistry::isSupportedEncoding(e)) {
        platformLog("Unsupported argument type: %s", e.c_str());
        return false;
    }
    switch (arg.getType()) {
    case se::Value::Type::Number:
        // An object parameter gets the number boxed, by way of a double. A "B" parameter matches
        // neither this test nor the next one, so a number is not taken as a boolean.
        if (e == "@") {
            out->object = BridgeObject::numberOf(arg.asDouble());
            return true;
        }
        if (isSigned(e) || isUnsigned(e) || isReal(e)) {
            setNumber(arg, e, out);
            return true;
        }
        platformLog("Unsupported argument type: %s", e.c_str());
        return false;
    case se::Value::Type::Boolean:
        // A boolean fits "B" alone: it is neither boxed for "@" nor turned into 0 or 1 for a
        // numeric parameter.
        if (e == "B") {
            out->boolean = arg.asBool();
            return true;
        }
        platformLog("Unsupported argument type: %s", e.c_str());
        return false;
    case se::Value::Type::String:
        // Text goes only where an object is expected.
        if (e == "@") {
            out->object = BridgeObject::string(arg.asString());
            return true;
        }
        platformLog("Unsupported argument type: %s", e.c_str());
        return false;
    case se::Value::Type::Undefined:
    case se::Value::Type::Null:
        return true; // zero or nil
    default:
        fprintf(stderr, "Unsupported argument type, se::Value::Type: %d\n", int(arg.getType()));
        fflush(stderr);
        return false;
    }
}

bool JavaScriptObjCBridge::CallInfo::execute(const se::ValueArray& args, se::Value& result) {
    // A name with a NUL byte cannot name a class or a method.
    if (_className.find('\0') != std::string::npos || _methodName.find('\0') != std::string::npos) {
        _error = -2;
        return false;
    }
    if (!ClassMethodRegistry::findClass(_className)) {
        _error = -5;
        return false;
    }
    if (_methodName.empty()) {
        _error = -3;
        return false;
    }
    const ClassMethod* method = ClassMethodRegistry::findMethod(_className, _methodName);
    if (!method) {
        platformLog("%s.%s method isn't found!", engine::clipForLog(_className).c_str(),
                    engine::clipForLog(_methodName).c_str());
        _error = -3;
        return false;
    }
    // The method's count includes two leading slots, which line up with the class and method names
    // in args. A method with one real parameter reports 3 and is called with three script
    // arguments.
    if (method->numberOfArguments() != args.size()) {
        _error = -2;
        return false;
    }
    // The size cannot wrap below zero because callStaticMethod has already refused fewer than two
    // arguments; any new caller must keep that rule. With three arguments the vector holds one
    // value, and args[2] goes to nativeArgs[0].
    std::vector<BridgeValue> nativeArgs(args.size() - 2);
    for (size_t i = 2; i < args.size(); ++i) {
        if (!convertArgument(args[i], method->argumentType(i), &nativeArgs[i - 2])) {
            _error = -1;
            return false;
        }
    }
    // Refused before the call: a method that ran must not be reported as failed.
    const std::string& ret = method->returnType();
    // A return length of 0 marks a method without a result, whose encoding need not be
    // convertible.
    if (method->returnLength() != 0 && !ClassMethodRegistry::isSupportedEncoding(ret)) {
        platformLog("not support return type = %s", ret.c_str());
        _error = -1;
        return false;
    }
    BridgeResult r = method->invoke(nativeArgs);
    // The method has started by now, so -4 differs from the other codes: effects it had before
    // raising remain.
    if (r.kind == BridgeResult::Kind::Raised) {
        platformLog("EXCEPTION THROW: %s", r.exception.c_str());
        _error = -4;
        return false;
    }
    // Nothing is written to result here, so it keeps the value it came in with.
    if (method->returnLength() == 0) {
        return true;
    }
    if (ret == "@") {
        bridge_object_to_value(r.value.object, &result);
    } else {
        scalarToValue(r.value, ret, &result);
    }
    return true;
}

void bridge_object_to_value(const BridgeObject& object, se::Value* out) {
    // Undefined is the answer for each path that assigns nothing further: nil, a number with an
    // unusable type, or a dictionary object that could not be created.
    out->assignUndefined();
    if (object.kind == BridgeObject::Kind::Dictionary) {
        // A plain object whose values convert as results do, each its own
        // data property, as JSON.parse makes one: a key "__proto__" names a
        // property, not the prototype, and a key may hold any character.
        std::vector<std::string> keys;
        // keys and values grow together, so that keys[n] always belongs to values[n].
        se::ValueArray values;
        for (const auto& [key, value] : object.entries) {
            keys.push_back(key);
            values.emplace_back();
            // The reference from back() stays valid during the recursion, because the nested call
            // fills vectors of its own and does not grow this one.
            bridge_object_to_value(value, &values.back());
        }
        se::Object* dictionary = se::Object::newObjectWithKeys(keys, values);
        if (!dictionary) {
            return;
        }
        // The value is given the object before the creation reference is dropped; in the other
        // order nothing here would hold the object in between.
        out->assignObject(dictionary, true);
        dictionary->dropReference();
        return;
    }
    switch (object.kind) {
    case BridgeObject::Kind::Number:
        // The recorded type tells a boxed boolean from a number: 1.0 with type "B" becomes true,
        // with type "i" it becomes the number 1. Type "@" or an unsupported one leaves undefined.
        if (object.numberType == "B") {
            out->assignBool(object.number != 0.0);
        } else if (object.numberType != "@" && ClassMethodRegistry::isSupportedEncoding(object.numberType)) {
            out->assignDouble(object.number);
        }
        break;
    case BridgeObject::Kind::String: out->assignString(object.text); break;
    case BridgeObject::Kind::Other: out->assignString(object.text); break;
    case BridgeObject::Kind::Nil:
    case BridgeObject::Kind::Dictionary: break;
    }
}

static bool JavaScriptObjCBridge_finalize(se::State& s) {
    // Frees what the constructor stored with setPrivateData; each instance owns its own bridge
    // object.
    delete static_cast<JavaScriptObjCBridge*>(s.nativeThisObject());
    return true;
}
SE_BIND_FINALIZE_FUNC(JavaScriptObjCBridge_finalize)

static bool js_JavaScriptObjCBridge_constructor(se::State& s) {
    // The nothrow form gives null when memory runs out, which is reported as a failed constructor
    // instead of a C++ exception passing through the script engine.
    auto* bridge = new (std::nothrow) JavaScriptObjCBridge();
    if (!bridge) {
        return false;
    }
    s.thisObject()->setPrivateData(bridge);
    return true;
}
SE_BIND_CTOR(js_JavaScriptObjCBridge_constructor, s_bridgeClass)

static bool JavaScriptObjCBridge_callStaticMethod(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        fprintf(stderr, "[ERROR] (%s, %d): wrong number of arguments: %d, was expecting >=2\n", __FILE__, __LINE__,
                int(args.size()));
        fflush(stderr);
        return false;
    }
    std::string className;
    std::string methodName;
    jsb_value_to_std_string(args[0], &className);
    jsb_value_to_std_string(args[1], &methodName);
    JavaScriptObjCBridge::CallInfo call(className, methodName);
    if (!call.execute(args, s.rval())) {
        // Clears whatever a failed call may have left in the return value before the failure is
        // reported.
        s.rval().assignUndefined();
        fprintf(stderr, "[ERROR] (%s, %d): call (%s.%s) failed, result code: %d\n", __FILE__, __LINE__,
                engine::clipForLog(className).c_str(), engine::clipForLog(methodName).c_str(), call.getErrorCode());
        fflush(stderr);
        return false;
    }
    return true;
}
SE_BIND_METHOD(JavaScriptObjCBridge_callStaticMethod, s_bridgeClass)

bool js_register_JavaScriptObjCBridge(se::Object* global) {
    se::Class* cls = se::Class::create("JavaScriptObjCBridge", global, nullptr,
                                       SE_FRAME(js_JavaScriptObjCBridge_constructor));
    if (cls) {
        // The finalizer and the method are attached before install, and the global is set after
        // it.
        cls->defineFinalizeFunction(SE_FRAME(JavaScriptObjCBridge_finalize));
        cls->addInstanceFunction("callStaticMethod", SE_FRAME(JavaScriptObjCBridge_callStaticMethod));
        cls->install();
    }
    s_bridgeClass = cls;
    // Clears an exception left pending by the steps above, so that it does not surface in later
    // script code.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
