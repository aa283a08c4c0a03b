/*
 * Lets scripts build and drive the native SpineRenderer and SpineAnimation objects. A script call
 * reaches a static body that fetches the native object, checks and converts the arguments, calls
 * the native method and puts any result in s.rval(); returning false marks the call as failed.
 * register_all_spine_auto obtains the namespace and registers the renderer class before the
 * animation class, which uses the renderer's prototype as its parent. Registration also fills the
 * global class and prototype pointers that the finalizers and the animation factory read later. A
 * script object built by a constructor holds one native reference, which its finalizer releases.
 */
#include "engine/bindings/spine/jsb_engine_spine_auto.h"

#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/middleware/FiniteTime.h"
#include "engine/bindings/spine/jsb_spine_manual.h"
#include "engine/foundation/Log.h"
#include "engine/spine-adaptor/SpineAnimation.h"
#include "engine/spine-adaptor/SpineRenderer.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <new>
#include <string>
#include <typeinfo>

using engine::middleware::IMiddleware;
using spine::SpineAnimation;
using spine::SpineRenderer;

// These four stay null until the matching register function has installed its class, so nothing
// that depends on them may run earlier. The renderer's prototype becomes the parent of the
// animation class, and the class pointers are what the finalizers and SpineAnimation's "create"
// look objects up or build them with.
se::Class* jsb_engine_spine_SpineRenderer_class = nullptr;
se::Object* jsb_engine_spine_SpineRenderer_proto = nullptr;
se::Class* jsb_engine_spine_SpineAnimation_class = nullptr;
se::Object* jsb_engine_spine_SpineAnimation_proto = nullptr;

namespace {

// The optional scale of the loading overloads: absent gives 1; a present
// value must be a number.
bool optionalScale(const se::ValueArray& args, size_t index, float* scale) {
    *scale = 1;
    // The count test comes first and stops the evaluation, so args[index] is not read past the
    // end. With index 2 and two arguments, 2 <= 2 holds and the scale stays 1; with three
    // arguments the third is converted. Presence is judged by count alone, so an explicit
    // undefined in third place goes to the conversion.
    return args.size() <= index || jsb_value_to_float(args[index], scale);
}

// The two paths and optional scale of the loading overloads; false when the
// arguments fit none of them.
bool loadArguments(const se::ValueArray& args, std::string* data, std::string* atlas, float* scale) {
    // Has to come before the two reads below, which index the array without a test of their own.
    // One argument or four are refused here, before anything is written to the outputs.
    if (args.size() != 2 && args.size() != 3) return false;
    // The results of the two path conversions are not tested, so after the count check the scale
    // alone can make this function fail. For example ("a.json", "a.atlas", 0.5) gives both paths
    // and scale 0.5, and without the third argument the scale is 1. On a false result the paths
    // may already be written, so callers must not go on to use them.
    jsb_value_to_std_string(args[0], data);
    jsb_value_to_std_string(args[1], atlas);
    return optionalScale(args, 2, scale);
}

} // namespace

static bool js_engine_spine_SpineRenderer_setTimeScale(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    float scale = 0;
    // The conversion result is checked here, unlike in the boolean setters: a value that does not
    // convert fails the call before the renderer is touched, so the old time scale stays in force.
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &scale));
    renderer->setTimeScale(scale);
    return true;
}
// A method needs three parts to be reachable from script: its body, this line tying the body to
// the class variable, and an addInstanceFunction entry in the register function, where SE_FRAME
// names the same body.
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setTimeScale, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_paused(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    bool value = false;
    // The conversion's result is not tested, so the handler turns away no argument for its type.
    // The other boolean setters follow the same pattern, each with its variable preset to false.
    jsb_value_to_boolean(s.args()[0], &value);
    renderer->paused(value);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_paused, jsb_engine_spine_SpineRenderer_class)

// Overloaded (characters or text); the characters form is the one called,
// so null asks for an attachment named "null".
static bool js_engine_spine_SpineRenderer_setAttachment(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    // Must leave the function on a wrong count, because both arguments are read by index right
    // after it.
    if (s.args().size() != 2) SE_REPORT_ARGC_OVERLOADED(s);
    std::string slot;
    std::string attachment;
    jsb_value_to_std_string(s.args()[0], &slot);
    jsb_value_to_std_string(s.args()[1], &attachment);
    // Two results meet here. The native answer, true or false, becomes the value the script
    // receives, while the return value of the conversion says whether the call itself worked. An
    // attachment that could not be set is therefore seen by the script as false and not as a
    // failed call.
    return jsb_boolean_to_value(renderer->setAttachment(slot, attachment.c_str()), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setAttachment, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setBonesToSetupPose(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->setBonesToSetupPose();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setBonesToSetupPose, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setSlotsToSetupPose(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->setSlotsToSetupPose();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setSlotsToSetupPose, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_isOpacityModifyRGB(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_boolean_to_value(renderer->isOpacityModifyRGB(), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_isOpacityModifyRGB, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setDebugSlotsEnabled(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    bool value = false;
    jsb_value_to_boolean(s.args()[0], &value);
    renderer->setDebugSlotsEnabled(value);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setDebugSlotsEnabled, jsb_engine_spine_SpineRenderer_class)

// The buffer's own typed array, not a copy; null before the first buffer.
static bool js_engine_spine_SpineRenderer_getMaterialData(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    s.rval().assignObject(renderer->getMaterialData(), false);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_getMaterialData, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_initWithJsonFile(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    std::string data;
    std::string atlas;
    float scale = 1;
    // A scale that is not a number is reported the same way as a wrong number of arguments, since
    // loadArguments folds both into one false. The renderer is not touched in either case.
    if (!loadArguments(s.args(), &data, &atlas, &scale)) SE_REPORT_ARGC_OVERLOADED(s);
    renderer->initWithJsonFile(data, atlas, scale);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_initWithJsonFile, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setToSetupPose(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->setToSetupPose();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setToSetupPose, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setOpacityModifyRGB(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    bool value = false;
    jsb_value_to_boolean(s.args()[0], &value);
    renderer->setOpacityModifyRGB(value);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setOpacityModifyRGB, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_initWithBinaryFile(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    std::string data;
    std::string atlas;
    float scale = 1;
    if (!loadArguments(s.args(), &data, &atlas, &scale)) SE_REPORT_ARGC_OVERLOADED(s);
    // Differs from the JSON handler in this call alone. Nothing here looks at the file's extension
    // or content to tell the formats apart, so the script chooses the format by choosing the
    // method.
    renderer->initWithBinaryFile(data, atlas, scale);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_initWithBinaryFile, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_onEnable(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->onEnable();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_onEnable, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_beginSchedule(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->beginSchedule();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_beginSchedule, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_getDebugData(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    // Hands over the object the renderer returns, with the same false flag as getMaterialData.
    // SpineAnimation's "create" passes true instead, for an object it has just made itself.
    s.rval().assignObject(renderer->getDebugData(), false);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_getDebugData, jsb_engine_spine_SpineRenderer_class)

// Virtual: an animation node runs its own update.
static bool js_engine_spine_SpineRenderer_update(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    float dt = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &dt));
    // The time step first passes through jsb_finite_time, which also receives this function's
    // name, and the renderer gets that function's result in place of the raw script number. The
    // call is made through the IMiddleware base, which is also the last type in both native
    // hierarchies set at registration.
    static_cast<IMiddleware*>(renderer)->update(jsb_finite_time(dt, __func__));
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_update, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_getAttachment(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 2);
    std::string slot;
    std::string attachment;
    // Uses the same text conversion as setAttachment, so a null argument is looked up under the
    // name "null" and is not treated as a missing name.
    jsb_value_to_std_string(s.args()[0], &slot);
    jsb_value_to_std_string(s.args()[1], &attachment);
    // The pointer goes to the converter without a test here, so what a script receives for an
    // unknown slot or attachment is decided by jsb_spAttachment_to_value. findSlot, findBone and
    // getSkeleton leave their results to a converter of their own type in the same way.
    return jsb_spAttachment_to_value(renderer->getAttachment(slot, attachment), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_getAttachment, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_initialize(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->initialize();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_initialize, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setDebugBonesEnabled(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    bool value = false;
    jsb_value_to_boolean(s.args()[0], &value);
    renderer->setDebugBonesEnabled(value);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setDebugBonesEnabled, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_getTimeScale(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_float_to_value(renderer->getTimeScale(), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_getTimeScale, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_stopSchedule(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->stopSchedule();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_stopSchedule, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_onDisable(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->onDisable();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_onDisable, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setColor(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    engine::Color4B color;
    // A value that cannot be read as a colour ends the call here, before setColor, so the renderer
    // keeps the colour it had.
    SE_CHECK_ARG(jsb_value_to_Color4B(s.args()[0], &color));
    renderer->setColor(color);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setColor, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_setSkin(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    if (s.args().size() != 1) SE_REPORT_ARGC_OVERLOADED(s);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    // The text is passed as a character pointer into the local string, which is valid until this
    // function returns. As in setAttachment, null has become the text "null" by now, so passing
    // null asks for a skin of that name and does not clear the skin. The script gets the native
    // success flag as a boolean.
    return jsb_boolean_to_value(renderer->setSkin(name.c_str()), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_setSkin, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_findSlot(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    return jsb_spSlot_to_value(renderer->findSlot(name), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_findSlot, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_updateWorldTransform(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    renderer->updateWorldTransform();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_updateWorldTransform, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_getSkeleton(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_spSkeleton_to_value(renderer->getSkeleton(), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_getSkeleton, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_findBone(se::State& s) {
    auto* renderer = se::nativeThisAs<SpineRenderer>(s);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    return jsb_spBone_to_value(renderer->findBone(name), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineRenderer_findBone, jsb_engine_spine_SpineRenderer_class)

// "create": an empty renderer, or one loaded from files (JSON data).
static bool js_engine_spine_SpineRenderer_createWithFile(se::State& s) {
    SpineRenderer* renderer = nullptr;
    // No arguments select the empty renderer, and any other count goes through loadArguments. A
    // single argument, as in create("a.json"), is therefore refused, because a data file needs its
    // atlas path beside it.
    if (s.args().empty()) {
        renderer = SpineRenderer::create();
    } else {
        std::string data;
        std::string atlas;
        float scale = 1;
        if (!loadArguments(s.args(), &data, &atlas, &scale)) SE_REPORT_ARGC_OVERLOADED(s);
        renderer = SpineRenderer::createWithFile(data, atlas, scale);
    }
    // The pointer from either branch is wrapped by the general conversion, whose failure fails the
    // call. The constructor below works the other way round: there the script object already
    // exists and is given the renderer directly.
    SE_CHECK_ARG(jsb_native_ptr_to_value(renderer, &s.rval()));
    return true;
}
SE_BIND_STATIC_FUNC(js_engine_spine_SpineRenderer_createWithFile)

// The new renderer's first reference belongs to the script object.
static bool js_engine_spine_SpineRenderer_constructor(se::State& s) {
    SpineRenderer* renderer = nullptr;
    if (s.args().empty()) {
        // The nothrow form yields null when memory runs out, so the check below can turn that into
        // a failed script call and no allocation exception crosses the script engine.
        renderer = new (std::nothrow) SpineRenderer();
    } else {
        std::string data;
        std::string atlas;
        float scale = 1;
        // The arguments are settled before anything is allocated, so a refused call has no
        // renderer to give back.
        if (!loadArguments(s.args(), &data, &atlas, &scale)) SE_REPORT_ARGC_OVERLOADED(s);
        renderer = new (std::nothrow) SpineRenderer(data, atlas, scale);
    }
    SE_CHECK_ARG(renderer);
    // From here on the script object answers for the reference that came with new. There is no
    // retain, because the finalizer's single release is its counterpart; adding one would keep the
    // renderer alive after its script object is gone.
    s.thisObject()->setPrivateData(renderer);
    return true;
}
SE_BIND_CTOR(js_engine_spine_SpineRenderer_constructor, jsb_engine_spine_SpineRenderer_class)

static bool js_engine_spine_SpineRenderer_finalize(se::State& s) {
    // The null test covers an object with no renderer attached, such as one whose constructor
    // stopped before setPrivateData. In that case there is no reference to release and the
    // finalizer still reports success.
    if (auto* renderer = se::nativeAs<SpineRenderer>(s.nativeThisObject(), jsb_engine_spine_SpineRenderer_class)) {
        renderer->release();
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_spine_SpineRenderer_finalize)

bool js_register_spine_SpineRenderer(se::Object* ns) {
    // Scripts know this class as "Skeleton", while the native type and the names in this code say
    // SpineRenderer. It has no parent prototype. If creation fails, the function leaves before the
    // globals are set, so they stay null.
    se::Class* cls =
        se::Class::create("Skeleton", ns, nullptr, SE_FRAME(js_engine_spine_SpineRenderer_constructor));
    if (!cls) return false;
    cls->addInstanceFunction("setTimeScale", SE_FRAME(js_engine_spine_SpineRenderer_setTimeScale));
    cls->addInstanceFunction("paused", SE_FRAME(js_engine_spine_SpineRenderer_paused));
    cls->addInstanceFunction("setAttachment", SE_FRAME(js_engine_spine_SpineRenderer_setAttachment));
    cls->addInstanceFunction("setBonesToSetupPose", SE_FRAME(js_engine_spine_SpineRenderer_setBonesToSetupPose));
    cls->addInstanceFunction("setSlotsToSetupPose", SE_FRAME(js_engine_spine_SpineRenderer_setSlotsToSetupPose));
    cls->addInstanceFunction("isOpacityModifyRGB", SE_FRAME(js_engine_spine_SpineRenderer_isOpacityModifyRGB));
    cls->addInstanceFunction("setDebugSlotsEnabled", SE_FRAME(js_engine_spine_SpineRenderer_setDebugSlotsEnabled));
    cls->addInstanceFunction("getMaterialData", SE_FRAME(js_engine_spine_SpineRenderer_getMaterialData));
    cls->addInstanceFunction("initWithJsonFile", SE_FRAME(js_engine_spine_SpineRenderer_initWithJsonFile));
    cls->addInstanceFunction("setToSetupPose", SE_FRAME(js_engine_spine_SpineRenderer_setToSetupPose));
    cls->addInstanceFunction("setOpacityModifyRGB", SE_FRAME(js_engine_spine_SpineRenderer_setOpacityModifyRGB));
    cls->addInstanceFunction("initWithBinaryFile", SE_FRAME(js_engine_spine_SpineRenderer_initWithBinaryFile));
    cls->addInstanceFunction("onEnable", SE_FRAME(js_engine_spine_SpineRenderer_onEnable));
    cls->addInstanceFunction("beginSchedule", SE_FRAME(js_engine_spine_SpineRenderer_beginSchedule));
    cls->addInstanceFunction("getDebugData", SE_FRAME(js_engine_spine_SpineRenderer_getDebugData));
    cls->addInstanceFunction("update", SE_FRAME(js_engine_spine_SpineRenderer_update));
    cls->addInstanceFunction("getAttachment", SE_FRAME(js_engine_spine_SpineRenderer_getAttachment));
    cls->addInstanceFunction("initialize", SE_FRAME(js_engine_spine_SpineRenderer_initialize));
    cls->addInstanceFunction("setDebugBonesEnabled", SE_FRAME(js_engine_spine_SpineRenderer_setDebugBonesEnabled));
    cls->addInstanceFunction("getTimeScale", SE_FRAME(js_engine_spine_SpineRenderer_getTimeScale));
    cls->addInstanceFunction("stopSchedule", SE_FRAME(js_engine_spine_SpineRenderer_stopSchedule));
    cls->addInstanceFunction("onDisable", SE_FRAME(js_engine_spine_SpineRenderer_onDisable));
    cls->addInstanceFunction("setColor", SE_FRAME(js_engine_spine_SpineRenderer_setColor));
    cls->addInstanceFunction("setSkin", SE_FRAME(js_engine_spine_SpineRenderer_setSkin));
    cls->addInstanceFunction("findSlot", SE_FRAME(js_engine_spine_SpineRenderer_findSlot));
    cls->addInstanceFunction("updateWorldTransform", SE_FRAME(js_engine_spine_SpineRenderer_updateWorldTransform));
    cls->addInstanceFunction("getSkeleton", SE_FRAME(js_engine_spine_SpineRenderer_getSkeleton));
    cls->addInstanceFunction("findBone", SE_FRAME(js_engine_spine_SpineRenderer_findBone));
    cls->defineStaticFunction("create", SE_FRAME(js_engine_spine_SpineRenderer_createWithFile));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_spine_SpineRenderer_finalize));
    // Functions, statics and the finalizer are all added before install, and the prototype is read
    // after it. Put a new entry above this line.
    cls->install();
    se::setNativeHierarchy<SpineRenderer, IMiddleware>(cls);
    // The key is the type name the compiler gives for exactly this class. typeid tells
    // SpineAnimation apart from SpineRenderer, which is why the animation class makes an entry of
    // its own.
    NativeClassRegistry::emplace(typeid(SpineRenderer).name(), cls);
    jsb_engine_spine_SpineRenderer_proto = cls->getProto();
    jsb_engine_spine_SpineRenderer_class = cls;
    // Drops a script exception still pending from the steps above, so that it does not surface in
    // a later, unrelated script call. It therefore belongs after the last registration step.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}


// ---- SpineAnimation ------------------------------------------------------------

namespace {

// A node made by the constructor's or "ctor"'s argument lists: none, or the
// JSON and atlas paths with an optional scale. Null when none fits.
SpineAnimation* newAnimationNode(const se::ValueArray& args, bool* fits) {
    *fits = true;
    // With fits true, a null result means that memory ran out. With fits false it means the
    // arguments match no form, and nothing was allocated. Callers test fits first so that the two
    // cases are reported differently.
    if (args.empty()) return new (std::nothrow) SpineAnimation();
    std::string data;
    std::string atlas;
    float scale = 1;
    if (!loadArguments(args, &data, &atlas, &scale)) {
        *fits = false;
        return nullptr;
    }
    return new (std::nothrow) SpineAnimation(data, atlas, scale);
}

// The optional track index of getCurrent and clearTrack (default 0).
bool optionalTrack(se::State& s, int32_t* track) {
    *track = 0;
    // An empty list ends the test before args()[0] is read and leaves track 0. So clearTrack()
    // clears track 0 and clearTrack(2) clears track 2, while a value that does not convert makes
    // the call fail and does not fall back to 0.
    return s.args().empty() || jsb_value_to_int32(s.args()[0], track);
}

using namespace jsb::spine_bindings;

} // namespace

static bool js_engine_spine_SpineAnimation_setAnimation(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    SE_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    int32_t track = 0;
    std::string name;
    bool loop = false;
    // The track index is the one argument that can be refused for its type; the name and the loop
    // flag are converted without a check. The test sits before the native call, so a bad index
    // leaves the current animations alone.
    SE_CHECK_ARG(jsb_value_to_int32(args[0], &track));
    jsb_value_to_std_string(args[1], &name);
    jsb_value_to_boolean(args[2], &loop);
    // Uses the rooted conversion, as do getCurrent and addAnimation, whereas the factories that
    // return nodes use jsb_native_ptr_to_value. Keep the three alike, since they hand the same
    // kind of pointer to the script.
    return jsb_native_ptr_to_rooted_value(node->setAnimation(track, name, loop), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_setAnimation, jsb_engine_spine_SpineAnimation_class)

static bool js_engine_spine_SpineAnimation_findAnimation(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    SE_CHECK_ARGC(s, 1);
    std::string name;
    jsb_value_to_std_string(s.args()[0], &name);
    return jsb_spAnimation_to_value(node->findAnimation(name), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_findAnimation, jsb_engine_spine_SpineAnimation_class)

static bool js_engine_spine_SpineAnimation_setMix(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    SE_CHECK_ARGC(s, 3);
    std::string from;
    std::string to;
    float duration = 0;
    jsb_value_to_std_string(s.args()[0], &from);
    jsb_value_to_std_string(s.args()[1], &to);
    // Checked before setMix is called, so a duration that is not a number leaves the mix settings
    // as they were.
    SE_CHECK_ARG(jsb_value_to_float(s.args()[2], &duration));
    node->setMix(from, to, duration);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_setMix, jsb_engine_spine_SpineAnimation_class)

// The listener setters: a function becomes a child of the node's object
// (kept while that object lives, also once replaced); anything else clears.
#define SPINE_LISTENER_SETTER(body, setter, make)                          \
    static bool body(se::State& s) {                                       \
        auto* node = se::nativeThisAs<SpineAnimation>(s);                  \
        SE_CHECK_ARGC(s, 1);                                               \
        const se::Value& function = s.args()[0];                           \
        se::Object* self = s.thisObject();                                 \
        if (self && function.isObject() && function.asObject()->isFunction()) \
            self->retainChild(function.asObject());                        \
        node->setter(make(function, self, node));                          \
        return true;                                                       \
    }                                                                      \
    SE_BIND_METHOD(body, jsb_engine_spine_SpineAnimation_class)

SPINE_LISTENER_SETTER(js_engine_spine_SpineAnimation_setDisposeListener, setDisposeListener, entryListener)

// No conversion to the runtime's state data exists: always fails.
static bool js_engine_spine_SpineAnimation_setAnimationStateData(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    // With exactly one argument the count check passes and this constant false fails the call. The
    // return after it merely completes the function, and no node is fetched because there is
    // nothing to call on it.
    SE_CHECK_ARG(false);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_setAnimationStateData, jsb_engine_spine_SpineAnimation_class)

SPINE_LISTENER_SETTER(js_engine_spine_SpineAnimation_setEndListener, setEndListener, entryListener)

static bool js_engine_spine_SpineAnimation_getState(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    SE_CHECK_ARGC(s, 0);
    return jsb_spAnimationState_to_value(node->getState(), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_getState, jsb_engine_spine_SpineAnimation_class)

// Script name "setCompleteListenerNative"; its lines name the native setter.
SPINE_LISTENER_SETTER(js_engine_spine_SpineAnimation_setCompleteListener, setCompleteListener, entryListener)

static bool js_engine_spine_SpineAnimation_getCurrent(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    if (s.args().size() > 1) {
        // Written out by hand because both no argument and one argument are valid, which a check
        // for one exact count cannot express. The report names the maximum, 1, as the expected
        // count.
        se::frame::printArgumentCount(__FILE__, __LINE__, s.args().size(), 1);
        return false;
    }
    int32_t track = 0;
    SE_CHECK_ARG(optionalTrack(s, &track));
    return jsb_native_ptr_to_rooted_value(node->getCurrent(track), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_getCurrent, jsb_engine_spine_SpineAnimation_class)

SPINE_LISTENER_SETTER(js_engine_spine_SpineAnimation_setEventListener, setEventListener, eventListener)

static bool js_engine_spine_SpineAnimation_clearTrack(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    if (s.args().size() > 1) {
        se::frame::printArgumentCount(__FILE__, __LINE__, s.args().size(), 1);
        return false;
    }
    int32_t track = 0;
    SE_CHECK_ARG(optionalTrack(s, &track));
    node->clearTrack(track);
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_clearTrack, jsb_engine_spine_SpineAnimation_class)

SPINE_LISTENER_SETTER(js_engine_spine_SpineAnimation_setInterruptListener, setInterruptListener, entryListener)

static bool js_engine_spine_SpineAnimation_addAnimation(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    const se::ValueArray& args = s.args();
    if (args.size() != 3 && args.size() != 4) {
        // Three or four arguments are accepted, and the report gives the larger number as the
        // expected count. Leaving here also protects the reads of args[0] to args[2] below.
        se::frame::printArgumentCount(__FILE__, __LINE__, args.size(), 4);
        return false;
    }
    int32_t track = 0;
    std::string name;
    bool loop = false;
    float delay = 0;
    SE_CHECK_ARG(jsb_value_to_int32(args[0], &track));
    jsb_value_to_std_string(args[1], &name);
    jsb_value_to_boolean(args[2], &loop);
    // A delay that is left out reaches the node as 0. For example (0, "walk", true) queues with
    // delay 0, and adding 0.5 as a fourth argument passes 0.5. A fourth argument that does not
    // convert fails the call before anything is queued.
    if (args.size() == 4) SE_CHECK_ARG(jsb_value_to_float(args[3], &delay));
    return jsb_native_ptr_to_rooted_value(node->addAnimation(track, name, loop, delay), &s.rval());
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_addAnimation, jsb_engine_spine_SpineAnimation_class)

static bool js_engine_spine_SpineAnimation_clearTracks(se::State& s) {
    auto* node = se::nativeThisAs<SpineAnimation>(s);
    SE_CHECK_ARGC(s, 0);
    node->clearTracks();
    return true;
}
SE_BIND_METHOD(js_engine_spine_SpineAnimation_clearTracks, jsb_engine_spine_SpineAnimation_class)

SPINE_LISTENER_SETTER(js_engine_spine_SpineAnimation_setStartListener, setStartListener, entryListener)

static bool js_engine_spine_SpineAnimation_finalize(se::State& s) {
    if (auto* node = se::nativeAs<SpineAnimation>(s.nativeThisObject(), jsb_engine_spine_SpineAnimation_class)) {
        // Has to run before the release, which may drop the last reference and destroy the node;
        // after that the pointer could no longer be handed on. This extra step is why the class
        // has a finalizer of its own and does not share the renderer's.
        nodeScriptObjectFinalized(node);
        node->release();
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_spine_SpineAnimation_finalize)

// "ctor" of script subclasses: the frame wraps `this` (refusing an object
// already tied, so a second call makes no second node).
static bool js_engine_spine_SpineAnimation_ctor(se::State& s) {
    bool fits = true;
    SpineAnimation* node = newAnimationNode(s.args(), &fits);
    if (!fits) SE_REPORT_ARGC_OVERLOADED(s);
    SE_CHECK_ARG(node);
    // Takes over the reference from new without a retain, exactly as the constructor does. The two
    // bodies match, and the difference lies in the binding macro used for each.
    s.thisObject()->setPrivateData(node);
    return true;
}
// This binding also takes the finalizer, which the plain constructor binding does not. The
// finalizer must therefore be declared above this line.
SE_BIND_SUB_CLS_CTOR(js_engine_spine_SpineAnimation_ctor, jsb_engine_spine_SpineAnimation_class,
                     js_engine_spine_SpineAnimation_finalize)

static bool js_engine_spine_SpineAnimation_createWithBinaryFile(se::State& s) {
    std::string data;
    std::string atlas;
    float scale = 1;
    if (!loadArguments(s.args(), &data, &atlas, &scale)) SE_REPORT_ARGC_OVERLOADED(s);
    // Unlike "create" below, the file factories leave the wrapping of the new node to the general
    // conversion, and a failure there fails the call.
    SE_CHECK_ARG(jsb_native_ptr_to_value(SpineAnimation::createWithBinaryFile(data, atlas, scale), &s.rval()));
    return true;
}
SE_BIND_STATIC_FUNC(js_engine_spine_SpineAnimation_createWithBinaryFile)

// Not through the conversion: a new object of this class owns one
// reference of the new node.
static bool js_engine_spine_SpineAnimation_create(se::State& s) {
    // Arguments are refused here, although the renderer's "create" accepts file paths. For this
    // class, loading goes through createWithJsonFile and createWithBinaryFile.
    SE_CHECK_ARGC(s, 0);
    SpineAnimation* node = SpineAnimation::create();
    se::Object* obj = se::Object::createWithClass(jsb_engine_spine_SpineAnimation_class);
    SE_CHECK_ARG(obj);
    // Adds the reference that the script object will own and its finalizer will release. The
    // constructor needs no such step because it keeps the reference that comes with new. The
    // retain follows the check on obj, so a failed object creation leaves no extra reference
    // behind.
    node->retain();
    obj->setPrivateData(node);
    s.rval().assignObject(obj, true);
    return true;
}
SE_BIND_STATIC_FUNC(js_engine_spine_SpineAnimation_create)

static bool js_engine_spine_SpineAnimation_createWithJsonFile(se::State& s) {
    std::string data;
    std::string atlas;
    float scale = 1;
    if (!loadArguments(s.args(), &data, &atlas, &scale)) SE_REPORT_ARGC_OVERLOADED(s);
    SE_CHECK_ARG(jsb_native_ptr_to_value(SpineAnimation::createWithJsonFile(data, atlas, scale), &s.rval()));
    return true;
}
SE_BIND_STATIC_FUNC(js_engine_spine_SpineAnimation_createWithJsonFile)

// The script object owns the new node's first reference.
static bool js_engine_spine_SpineAnimation_constructor(se::State& s) {
    bool fits = true;
    SpineAnimation* node = newAnimationNode(s.args(), &fits);
    // Tested before the node, because a mismatch also returns null and would otherwise be reported
    // as a failed argument check instead of a wrong argument list.
    if (!fits) SE_REPORT_ARGC_OVERLOADED(s);
    SE_CHECK_ARG(node);
    s.thisObject()->setPrivateData(node);
    return true;
}
SE_BIND_CTOR(js_engine_spine_SpineAnimation_constructor, jsb_engine_spine_SpineAnimation_class)

bool js_register_spine_SpineAnimation(se::Object* ns) {
    // The parent prototype is read at this moment, so js_register_spine_SpineRenderer must already
    // have run. Through it an animation object inherits the renderer's script functions, such as
    // setSkin and update, and they are not registered again here.
    se::Class* cls = se::Class::create("SpineAnimation", ns, jsb_engine_spine_SpineRenderer_proto,
                                       SE_FRAME(js_engine_spine_SpineAnimation_constructor));
    if (!cls) return false;
    cls->addInstanceFunction("setAnimation", SE_FRAME(js_engine_spine_SpineAnimation_setAnimation));
    cls->addInstanceFunction("findAnimation", SE_FRAME(js_engine_spine_SpineAnimation_findAnimation));
    cls->addInstanceFunction("setMix", SE_FRAME(js_engine_spine_SpineAnimation_setMix));
    cls->addInstanceFunction("setDisposeListener", SE_FRAME(js_engine_spine_SpineAnimation_setDisposeListener));
    cls->addInstanceFunction("setAnimationStateData", SE_FRAME(js_engine_spine_SpineAnimation_setAnimationStateData));
    cls->addInstanceFunction("setEndListener", SE_FRAME(js_engine_spine_SpineAnimation_setEndListener));
    cls->addInstanceFunction("getState", SE_FRAME(js_engine_spine_SpineAnimation_getState));
    cls->addInstanceFunction("setCompleteListenerNative", SE_FRAME(js_engine_spine_SpineAnimation_setCompleteListener));
    cls->addInstanceFunction("getCurrent", SE_FRAME(js_engine_spine_SpineAnimation_getCurrent));
    cls->addInstanceFunction("setEventListener", SE_FRAME(js_engine_spine_SpineAnimation_setEventListener));
    cls->addInstanceFunction("clearTrack", SE_FRAME(js_engine_spine_SpineAnimation_clearTrack));
    cls->addInstanceFunction("setInterruptListener", SE_FRAME(js_engine_spine_SpineAnimation_setInterruptListener));
    cls->addInstanceFunction("addAnimation", SE_FRAME(js_engine_spine_SpineAnimation_addAnimation));
    cls->addInstanceFunction("clearTracks", SE_FRAME(js_engine_spine_SpineAnimation_clearTracks));
    cls->addInstanceFunction("setStartListener", SE_FRAME(js_engine_spine_SpineAnimation_setStartListener));
    // Registered as an ordinary instance function, since script subclasses call it by name to
    // attach their native node.
    cls->addInstanceFunction("ctor", SE_FRAME(js_engine_spine_SpineAnimation_ctor));
    cls->defineStaticFunction("createWithBinaryFile", SE_FRAME(js_engine_spine_SpineAnimation_createWithBinaryFile));
    cls->defineStaticFunction("create", SE_FRAME(js_engine_spine_SpineAnimation_create));
    cls->defineStaticFunction("createWithJsonFile", SE_FRAME(js_engine_spine_SpineAnimation_createWithJsonFile));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_spine_SpineAnimation_finalize));
    cls->install();
    // Lists the class itself and then its bases. The inherited script functions ask for a
    // SpineRenderer while holding an animation object, so the renderer has to appear here along
    // with SpineAnimation.
    se::setNativeHierarchy<SpineAnimation, SpineRenderer, IMiddleware>(cls);
    NativeClassRegistry::emplace(typeid(SpineAnimation).name(), cls);
    jsb_engine_spine_SpineAnimation_proto = cls->getProto();
    jsb_engine_spine_SpineAnimation_class = cls;
    // Receives the namespace and class as names, not as pointers, so it comes after the class is
    // installed under them. The exception discard that follows covers this step as well.
    jsb_copy_cc_class_extend("spine", "SpineAnimation");
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- Module ------------------------------------------------------------------

bool register_all_spine_auto(se::Object* global) {
    se::Value nsValue;
    // Failure to get the namespace object is the one case reported as false. nsValue stays in
    // scope for both registrations below, which work on the object it holds.
    if (!jsb::namespaceObject(global, "spine", nsValue)) return false;
    // Must stay ahead of the SpineAnimation call, which reads the renderer's prototype global as
    // soon as it creates its class.
    js_register_spine_SpineRenderer(nsValue.asObject());
    js_register_spine_SpineAnimation(nsValue.asObject());
    return true;
}
