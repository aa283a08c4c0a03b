/*
 * Generates the script-facing wrappers and the calls that register them. A wrapper macro declares
 * the body, hands it to the engine's bind macro and ends in an open signature, so the braces
 * written after it become the body. The registration macros later rebuild the same name and append
 * `_frame` to reach the bound entry point, so a wrapper has to be defined earlier in the same
 * source file.
 */
#pragma once
// Shorthands of the DragonBones binding files: every wrapper is named
// js_engine_dragonbones_<Class>_<member> (the name the failure lines print)
// and checks its `this` against the class variable of <Class>.

#include "engine/script-engine/BindingFrame.h"

#define DB_NAME(Cls, name) js_engine_dragonbones_##Cls##_##name
#define DB_CLS(Cls) jsb_engine_dragonbones_##Cls##_class
#define DB_PROTO(Cls) jsb_engine_dragonbones_##Cls##_proto
// Pasting with ## blocks expansion of its operands, so DB_FRAME expands DB_NAME first and passes
// the result here: (Slot, foo) ends as js_engine_dragonbones_Slot_foo_frame.
#define DB_FRAME_(body) body##_frame
#define DB_FRAME(body) DB_FRAME_(body)
// These forwarders likewise expand DB_NAME and DB_CLS before the SE_BIND macros receive them.
#define DB_BIND_M_(body, cls) SE_BIND_METHOD(body, cls)
#define DB_BIND_S_(body) SE_BIND_STATIC_FUNC(body)
#define DB_BIND_G_(body, cls) SE_BIND_PROP_GET(body, cls)
#define DB_BIND_P_(body, cls) SE_BIND_PROP_SET(body, cls)

// The prototype comes first because the bind line names the body before its definition.
#define DB_METHOD(Cls, name)                            \
    static bool DB_NAME(Cls, name)(se::State & s);      \
    DB_BIND_M_(DB_NAME(Cls, name), DB_CLS(Cls))         \
    static bool DB_NAME(Cls, name)(se::State & s)

// No class variable is passed, as a static call has no `this` to check.
#define DB_STATIC(Cls, name)                       \
    static bool DB_NAME(Cls, name)(se::State & s); \
    DB_BIND_S_(DB_NAME(Cls, name))                 \
    static bool DB_NAME(Cls, name)(se::State & s)

#define DB_GETTER(Cls, field)                                 \
    static bool DB_NAME(Cls, get_##field)(se::State & s);     \
    DB_BIND_G_(DB_NAME(Cls, get_##field), DB_CLS(Cls))        \
    static bool DB_NAME(Cls, get_##field)(se::State & s)

#define DB_SETTER(Cls, field)                                 \
    static bool DB_NAME(Cls, set_##field)(se::State & s);     \
    DB_BIND_P_(DB_NAME(Cls, set_##field), DB_CLS(Cls))        \
    static bool DB_NAME(Cls, set_##field)(se::State & s)

// Relies on the wrapper's parameter being named `s`.
#define DB_THIS(Cls) auto* self = se::nativeThisAs<dragonBones::Cls>(s)

// A property bound to a field: getter with toValue, setter with fromValue
// (a failed conversion leaves the field).
#define DB_FIELD(Cls, field, CType, toValue, fromValue)         \
    DB_GETTER(Cls, field) {                                     \
        DB_THIS(Cls);                                           \
        return toValue(self->field, &s.rval());                 \
    }                                                           \
    DB_SETTER(Cls, field) {                                     \
        DB_THIS(Cls);                                           \
        CType value{};                                          \
        SE_CHECK_NEW_VALUE(fromValue(s.args()[0], &value));     \
        self->field = value;                                    \
        return true;                                            \
    }

// Expects a local `cls` pointer at the point of use.
#define DB_REG_FN(Cls, name) cls->addInstanceFunction(#name, DB_FRAME(DB_NAME(Cls, name)))
#define DB_REG_FN_AS(Cls, script, name) cls->addInstanceFunction(script, DB_FRAME(DB_NAME(Cls, name)))
#define DB_REG_STATIC(Cls, name) cls->defineStaticFunction(#name, DB_FRAME(DB_NAME(Cls, name)))
// Needs both accessors, which DB_FIELD supplies as a pair.
#define DB_REG_PROP(Cls, field) \
    cls->defineProperty(#field, DB_FRAME(DB_NAME(Cls, get_##field)), DB_FRAME(DB_NAME(Cls, set_##field)))
