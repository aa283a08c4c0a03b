#pragma once
// The frame around every native function, accessor, constructor and
// finalizer that scripts reach. A binding writes only its body,
// `bool body(se::State&)`, and one macro turns it into the JavaScriptCore
// callback `SE_FRAME(body)`. The frame checks `this` against the expected
// class (or a subclass; objects of script subclasses made through "ctor"
// carry the class in their private-data holder), converts the arguments
// (numbers without a JavaScriptCore call; objects with their root deferred
// until they are copied or moved out of the call), runs the body, prints the
// standard failure lines on standard error and converts the result. A
// failing binding never throws: the script receives undefined. A body
// whose write into an object the script handed in was refused makes its
// call throw that error when it returns (BoundCallError.h).
// Main thread only, finalizers included.
//
// Example:
//   static se::Class* s_spriteClass = nullptr;    // set by the registration
//   static bool js_engine_Sprite_setPosition(se::State& s) {
//       auto* sprite = static_cast<Sprite*>(s.nativeThisObject());  // checked
//       SE_CHECK_ARGC(s, 2);
//       const se::ValueArray& args = s.args();
//       SE_CHECK_ARG(args[0].isNumber() && args[1].isNumber());
//       sprite->setPosition(args[0].asFloat(), args[1].asFloat());
//       return true;
//   }
//   SE_BIND_METHOD(js_engine_Sprite_setPosition, s_spriteClass)
//   ...
//   cls->addInstanceFunction("setPosition", SE_FRAME(js_engine_Sprite_setPosition));
//
// Macros (each defines `<body>_frame`):
//   SE_BIND_FUNC(body)                 static and global functions (no native this)
//   SE_BIND_STATIC_FUNC(body)          static functions that ignore a call on a prototype
//   SE_BIND_METHOD(body, cls)          instance functions
//   SE_BIND_PROP_GET(body, cls)        getters (no arguments)
//   SE_BIND_PROP_SET(body, cls)        setters (one argument; the script gets undefined)
//   SE_BIND_CTOR(body, cls)            the class constructor (`new`)
//   SE_BIND_SUB_CLS_CTOR(body, cls, finalizerBody)  the instance function "ctor"
//   SE_BIND_FINALIZE_FUNC(body)        the class finalizer
// `cls` is an expression read at every call (the binding's static se::Class*).
// In bodies: SE_CHECK_ARGC, SE_CHECK_ARG, SE_CHECK_NEW_VALUE print the lines
// the bindings share and return false.

#include "engine/script-engine/State.h"
#include "engine/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace se {

class Class;
class Object;

using BindingBody = bool (*)(State& state);

// What the failure lines name: the binding and where its frame is written.
struct BindingSite {
    const char* name;
    const char* file;
    int line;
};

// The native object behind obj when obj is of cls (or a subclass, or a
// script subclass instance whose holder records one); null otherwise.
void* nativePtrOfClass(Object* obj, const Class* cls);

namespace frame {

JSValueRef callFunction(JSContextRef ctx, size_t argc, const JSValueRef argv[], BindingBody body,
                        const BindingSite& site, JSValueRef* exception = nullptr);
// For frames that read some arguments their own way: argument i whose bit
// is set in `mask` (i < 32) is first offered to claim(context, ctx, i,
// value); a claimed argument stays undefined in the body's arguments (the
// frame hands it to the body itself), every other one is converted as
// callFunction does.
using ArgumentClaim = bool (*)(void* context, JSContextRef ctx, size_t index, JSValueRef value);
JSValueRef callFunctionClaiming(JSContextRef ctx, size_t argc, const JSValueRef argv[], uint32_t mask,
                                ArgumentClaim claim, void* context, BindingBody body, const BindingSite& site,
                                JSValueRef* exception = nullptr);
// A static function: as callFunction, but called on a class prototype it
// returns undefined at once, as methods do.
JSValueRef callStaticFunction(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                              BindingBody body, const BindingSite& site, JSValueRef* exception = nullptr);
JSValueRef callMethod(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                      const Class* cls, BindingBody body, const BindingSite& site, JSValueRef* exception = nullptr);
JSValueRef callGetter(JSContextRef ctx, JSObjectRef thisObject, const Class* cls, BindingBody body,
                      const BindingSite& site, JSValueRef* exception = nullptr);
JSValueRef callSetter(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                      const Class* cls, BindingBody body, const BindingSite& site, JSValueRef* exception = nullptr);
JSObjectRef construct(JSContextRef ctx, size_t argc, const JSValueRef argv[], Class* cls, BindingBody body,
                      const BindingSite& site, JSValueRef* exception = nullptr);
JSValueRef constructSubclass(JSContextRef ctx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                             Class* cls, JSObjectFinalizeCallback finalizer, BindingBody body,
                             const BindingSite& site, JSValueRef* exception = nullptr);
void finalize(JSObjectRef obj, BindingBody body, const BindingSite& site);

// "jsb: ERROR: File %s: Line: %d, Function: %s\n", then "<name> : <text>"
// without a line end (the invoke-failure line follows on the same line).
void printPrecondition(const char* file, int line, const char* name, const char* text);
// "[ERROR] (<file>, <line>): wrong number of arguments: %d, was expecting %d\n" + "\n"
void printArgumentCount(const char* file, int line, size_t received, size_t expected);
// "[ERROR] (<file>, <line>): wrong number of arguments: %d\n": overloaded
// members and constructors, which have no one expected count. Returns false.
bool printArgumentCountOverloaded(const char* file, int line, size_t received);
// "[ERROR] Failed to invoke %s, location: %s:%d\n"
void printInvokeFailure(const BindingSite& site);

} // namespace frame
} // namespace se

#define SE_FRAME(body) body##_frame

#define SE_BIND_FUNC(body)                                                                                    \
    JSValueRef body##_frame(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], \
                            JSValueRef* exception) {                                                          \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                                    \
        return se::frame::callFunction(ctx, argc, argv, body, site, exception);                               \
    }

#define SE_BIND_STATIC_FUNC(body)                                                                       \
    JSValueRef body##_frame(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,          \
                            const JSValueRef argv[], JSValueRef* exception) {                            \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                               \
        return se::frame::callStaticFunction(ctx, thisObject, argc, argv, body, site, exception);        \
    }

#define SE_BIND_METHOD(body, cls)                                                                     \
    JSValueRef body##_frame(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,        \
                            const JSValueRef argv[], JSValueRef* exception) {                          \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                             \
        return se::frame::callMethod(ctx, thisObject, argc, argv, (cls), body, site, exception);       \
    }

#define SE_BIND_PROP_GET(body, cls)                                                                       \
    JSValueRef body##_frame(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], \
                            JSValueRef* exception) {                                                          \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                                    \
        return se::frame::callGetter(ctx, thisObject, (cls), body, site, exception);                          \
    }

#define SE_BIND_PROP_SET(body, cls)                                                                   \
    JSValueRef body##_frame(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,        \
                            const JSValueRef argv[], JSValueRef* exception) {                          \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                             \
        return se::frame::callSetter(ctx, thisObject, argc, argv, (cls), body, site, exception);       \
    }

#define SE_BIND_CTOR(body, cls)                                                                                \
    JSObjectRef body##_frame(JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[],               \
                             JSValueRef* exception) {                                                          \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                                     \
        return se::frame::construct(ctx, argc, argv, (cls), body, site, exception);                            \
    }

#define SE_BIND_SUB_CLS_CTOR(body, cls, finalizerBody)                                                       \
    JSValueRef body##_frame(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,               \
                            const JSValueRef argv[], JSValueRef* exception) {                                 \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__};                                    \
        return se::frame::constructSubclass(ctx, thisObject, argc, argv, (cls), finalizerBody##_frame, body, \
                                            site, exception);                                                \
    }

#define SE_BIND_FINALIZE_FUNC(body)                                      \
    void body##_frame(JSObjectRef obj) {                                 \
        static constexpr se::BindingSite site{#body, __FILE__, __LINE__}; \
        se::frame::finalize(obj, body, site);                            \
    }

// In a body: the argument count must be exactly n.
#define SE_CHECK_ARGC(state, n)                                                           \
    do {                                                                                  \
        const size_t argcReceived_ = (state).args().size();                               \
        if (argcReceived_ != size_t(n)) {                                                 \
            ::se::frame::printArgumentCount(__FILE__, __LINE__, argcReceived_, size_t(n)); \
            return false;                                                                 \
        }                                                                                 \
    } while (0)

// In a body of an overloaded member: no branch took the argument count.
#define SE_REPORT_ARGC_OVERLOADED(state) \
    return ::se::frame::printArgumentCountOverloaded(__FILE__, __LINE__, (state).args().size())

// In a body: an argument failed to convert.
#define SE_CHECK_ARG(cond)                                                                            \
    do {                                                                                              \
        if (!(cond)) {                                                                                \
            ::se::frame::printPrecondition(__FILE__, __LINE__, __func__, "Error processing arguments"); \
            return false;                                                                             \
        }                                                                                             \
    } while (0)

// In a setter body: the new value failed to convert.
#define SE_CHECK_NEW_VALUE(cond)                                                                       \
    do {                                                                                               \
        if (!(cond)) {                                                                                 \
            ::se::frame::printPrecondition(__FILE__, __LINE__, __func__, "Error processing new value"); \
            return false;                                                                              \
        }                                                                                              \
    } while (0)
