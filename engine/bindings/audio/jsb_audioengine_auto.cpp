/*
 * Exposes AudioEngine and AudioProfile to scripts under the jsb namespace object. Each bound
 * function checks its argument count, converts the script values into locals, calls the engine's
 * static function and writes any result to s.rval(). Profiles have two kinds of owner: those
 * constructed by a script are recorded in NonRefNativePtrMap and deleted by the finalizer, while
 * the engine's own are left alone. register_all_audioengine_auto ties it together when scripts
 * start, and also re-arms the back end's update timer.
 */
#include "engine/bindings/audio/jsb_audioengine_auto.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cstdio>
#include <string>

using engine::AudioEngine;
using engine::AudioProfile;

// Both class pointers are null until their registration function has installed the class, and a
// later registration overwrites them.
se::Class* jsb_engine_AudioProfile_class = nullptr;
se::Class* jsb_engine_AudioEngine_class = nullptr;

namespace {

// The module's wrong-count lines end with one line end (the frame's shared
// line adds a second one after "was expecting %d"): with the count expected,
// or without it where several counts are accepted (preload) or the name is
// looked up whatever it is (getProfile).
bool wrongArgumentCount(size_t received, int line) {
    // Returns false so that a binding can log and fail in one return statement. The line number is
    // passed in, because __LINE__ written here would name this helper instead of the binding.
    fprintf(stderr, "[ERROR] (%s, %d): wrong number of arguments: %d\n", __FILE__, line, int(received));
    fflush(stderr);
    return false;
}

bool wrongArgumentCount(size_t received, size_t expected, int line) {
    fprintf(stderr, "[ERROR] (%s, %d): wrong number of arguments: %d, was expecting %d\n", __FILE__, line,
            int(received), int(expected));
    fflush(stderr);
    return false;
}

// Returns from the enclosing binding when the count differs, so it belongs before any access to
// s.args() by index. As a macro it takes __LINE__ from the place of use, and the do/while makes it
// a single statement.
#define AUDIO_CHECK_ARGC(state, n)                                                     \
    do {                                                                               \
        const size_t argcReceived_ = (state).args().size();                            \
        if (argcReceived_ != size_t(n)) return wrongArgumentCount(argcReceived_, size_t(n), __LINE__); \
    } while (0)

// An unchecked cast: it relies on the script object carrying an AudioProfile as its private data,
// as the constructor below sets it.
AudioProfile* profileOf(se::State& s) { return static_cast<AudioProfile*>(s.nativeThisObject()); }

} // namespace

// ---- AudioProfile ------------------------------------------------------------------

static bool js_audioengine_AudioProfile_get_name(se::State& s) {
    return jsb_std_string_to_value(profileOf(s)->name, &s.rval());
}
SE_BIND_PROP_GET(js_audioengine_AudioProfile_get_name, jsb_engine_AudioProfile_class)

static bool js_audioengine_AudioProfile_set_name(se::State& s) {
    std::string name;
    // Converted into a local first, so the conversion itself never writes a half-read value into
    // the profile.
    SE_CHECK_NEW_VALUE(jsb_value_to_std_string(s.args()[0], &name));
    profileOf(s)->name = name;
    return true;
}
SE_BIND_PROP_SET(js_audioengine_AudioProfile_set_name, jsb_engine_AudioProfile_class)

static bool js_audioengine_AudioProfile_get_maxInstances(se::State& s) {
    return jsb_uint32_to_value(profileOf(s)->maxInstances, &s.rval());
}
SE_BIND_PROP_GET(js_audioengine_AudioProfile_get_maxInstances, jsb_engine_AudioProfile_class)

static bool js_audioengine_AudioProfile_set_maxInstances(se::State& s) {
    uint32_t value = 0;
    SE_CHECK_NEW_VALUE(jsb_value_to_uint32(s.args()[0], &value));
    profileOf(s)->maxInstances = value;
    return true;
}
SE_BIND_PROP_SET(js_audioengine_AudioProfile_set_maxInstances, jsb_engine_AudioProfile_class)

static bool js_audioengine_AudioProfile_get_minDelay(se::State& s) {
    return jsb_double_to_value(profileOf(s)->minDelay, &s.rval());
}
SE_BIND_PROP_GET(js_audioengine_AudioProfile_get_minDelay, jsb_engine_AudioProfile_class)

static bool js_audioengine_AudioProfile_set_minDelay(se::State& s) {
    double value = 0;
    // The number is stored as given; no range check or unit conversion happens here.
    SE_CHECK_NEW_VALUE(jsb_value_to_double(s.args()[0], &value));
    profileOf(s)->minDelay = value;
    return true;
}
SE_BIND_PROP_SET(js_audioengine_AudioProfile_set_minDelay, jsb_engine_AudioProfile_class)

static bool js_audioengine_AudioProfile_constructor(se::State& s) {
    // The nothrow form gives null instead of an exception, which lets the check on the next line
    // report the failure to the script.
    auto* profile = new (std::nothrow) AudioProfile();
    SE_CHECK_ARG(profile);
    s.thisObject()->setPrivateData(profile);
    // This entry marks the profile as made by a script. Without it the finalizer would take the
    // profile for one of the engine's and never delete it.
    se::NonRefNativePtrMap::emplace(profile);
    return true;
}
SE_BIND_CTOR(js_audioengine_AudioProfile_constructor, jsb_engine_AudioProfile_class)

// Deletes only what the constructor made; the engine's profiles stay.
static bool js_audioengine_AudioProfile_finalize(se::State& s) {
    void* native = s.nativeThisObject();
    auto it = se::NonRefNativePtrMap::find(native);
    if (it != se::NonRefNativePtrMap::end()) {
        // The entry goes together with the object. A stale one could match a later engine profile
        // allocated at the same address, and the finalizer would then delete what it does not own.
        se::NonRefNativePtrMap::erase(it);
        delete static_cast<AudioProfile*>(native);
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_audioengine_AudioProfile_finalize)

bool js_register_audioengine_AudioProfile(se::Object* ns) {
    // No parent class is given. The constructor passed here is what lets scripts create profiles
    // of their own; the AudioEngine class below has none.
    se::Class* cls = se::Class::create("AudioProfile", ns, nullptr, SE_FRAME(js_audioengine_AudioProfile_constructor));
    if (!cls) return false;
    cls->defineProperty("name", SE_FRAME(js_audioengine_AudioProfile_get_name),
                        SE_FRAME(js_audioengine_AudioProfile_set_name));
    cls->defineProperty("maxInstances", SE_FRAME(js_audioengine_AudioProfile_get_maxInstances),
                        SE_FRAME(js_audioengine_AudioProfile_set_maxInstances));
    cls->defineProperty("minDelay", SE_FRAME(js_audioengine_AudioProfile_get_minDelay),
                        SE_FRAME(js_audioengine_AudioProfile_set_minDelay));
    // Needed for ownership: it is the only place here where a profile made by a script is deleted.
    cls->defineFinalizeFunction(SE_FRAME(js_audioengine_AudioProfile_finalize));
    cls->install();
    // The key is the C++ type name from typeid, not the script name "AudioProfile", so lookups
    // must build it the same way.
    NativeClassRegistry::emplace(typeid(AudioProfile).name(), cls);
    jsb_engine_AudioProfile_class = cls;
    // Drops an exception left pending by the definitions above, so that it does not surface in
    // unrelated script code later.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// ---- AudioEngine -----------------------------------------------------------------

static bool js_audioengine_AudioEngine_lazyInit(se::State& s) {
    AUDIO_CHECK_ARGC(s, 0);
    return jsb_boolean_to_value(AudioEngine::lazyInit(), &s.rval());
}
SE_BIND_FUNC(js_audioengine_AudioEngine_lazyInit)

static bool js_audioengine_AudioEngine_setCurrentTime(se::State& s) {
    AUDIO_CHECK_ARGC(s, 2);
    int32_t id = 0;
    float seconds = 0;
    bool ok = jsb_value_to_int32(s.args()[0], &id);
    // The &= does not short-circuit, so both arguments are converted before the single check. If
    // the first fails and the second succeeds, ok is still false, and the engine is not called
    // with a default value.
    ok &= jsb_value_to_float(s.args()[1], &seconds);
    SE_CHECK_ARG(ok);
    // A time the engine refuses reaches the script as false, not as a script error.
    return jsb_boolean_to_value(AudioEngine::setCurrentTime(id, seconds), &s.rval());
}
SE_BIND_FUNC(js_audioengine_AudioEngine_setCurrentTime)

static bool js_audioengine_AudioEngine_getVolume(se::State& s) {
    AUDIO_CHECK_ARGC(s, 1);
    int32_t id = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &id));
    return jsb_float_to_value(AudioEngine::getVolume(id), &s.rval());
}
SE_BIND_FUNC(js_audioengine_AudioEngine_getVolume)

static bool js_audioengine_AudioEngine_uncache(se::State& s) {
    AUDIO_CHECK_ARGC(s, 1);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    // Nothing is written to s.rval(), so the script learns nothing about whether the path was
    // cached.
    AudioEngine::uncache(path);
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_uncache)

#define AUDIO_NO_ARGS(name, call)                   \
    static bool js_audioengine_AudioEngine_##name(se::State& s) { \
        AUDIO_CHECK_ARGC(s, 0);                        \
        call;                                       \
        return true;                                \
    }                                               \
    SE_BIND_FUNC(js_audioengine_AudioEngine_##name)

#define AUDIO_ID_ARG(name, call)                    \
    static bool js_audioengine_AudioEngine_##name(se::State& s) { \
        AUDIO_CHECK_ARGC(s, 1);                        \
        int32_t id = 0;                             \
        SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &id)); \
        call;                                       \
        return true;                                \
    }                                               \
    SE_BIND_FUNC(js_audioengine_AudioEngine_##name)

AUDIO_NO_ARGS(resumeAll, AudioEngine::resumeAll())
AUDIO_NO_ARGS(stopAll, AudioEngine::stopAll())
AUDIO_NO_ARGS(end, AudioEngine::end())
AUDIO_NO_ARGS(pauseAll, AudioEngine::pauseAll())
AUDIO_NO_ARGS(uncacheAll, AudioEngine::uncacheAll())
AUDIO_NO_ARGS(getMaxAudioInstance, jsb_int32_to_value(AudioEngine::getMaxAudioInstance(), &s.rval()))
AUDIO_NO_ARGS(isEnabled, jsb_boolean_to_value(AudioEngine::isEnabled(), &s.rval()))
AUDIO_NO_ARGS(getPlayingAudioCount, jsb_int32_to_value(AudioEngine::getPlayingAudioCount(), &s.rval()))
AUDIO_ID_ARG(pause, AudioEngine::pause(id))
AUDIO_ID_ARG(resume, AudioEngine::resume(id))
AUDIO_ID_ARG(stop, AudioEngine::stop(id))
AUDIO_ID_ARG(getCurrentTime, jsb_float_to_value(AudioEngine::getCurrentTime(id), &s.rval()))
AUDIO_ID_ARG(isLoop, jsb_boolean_to_value(AudioEngine::isLoop(id), &s.rval()))
AUDIO_ID_ARG(getState, jsb_int32_to_value(AudioEngine::getState(id), &s.rval()))
AUDIO_ID_ARG(getDuration, jsb_float_to_value(AudioEngine::getDuration(id), &s.rval()))

static bool js_audioengine_AudioEngine_setMaxAudioInstance(se::State& s) {
    AUDIO_CHECK_ARGC(s, 1);
    int32_t count = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &count));
    // The engine's verdict on the count is passed through as a boolean; no limit is checked here.
    return jsb_boolean_to_value(AudioEngine::setMaxAudioInstance(count), &s.rval());
}
SE_BIND_FUNC(js_audioengine_AudioEngine_setMaxAudioInstance)

static bool js_audioengine_AudioEngine_setVolume(se::State& s) {
    AUDIO_CHECK_ARGC(s, 2);
    int32_t id = 0;
    float volume = 0;
    bool ok = jsb_value_to_int32(s.args()[0], &id);
    ok &= jsb_value_to_float(s.args()[1], &volume);
    SE_CHECK_ARG(ok);
    // The volume is handed on as converted, without clamping at this level.
    AudioEngine::setVolume(id, volume);
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_setVolume)

static bool js_audioengine_AudioEngine_setLoop(se::State& s) {
    AUDIO_CHECK_ARGC(s, 2);
    int32_t id = 0;
    bool loop = false;
    bool ok = jsb_value_to_int32(s.args()[0], &id);
    ok &= jsb_value_to_boolean(s.args()[1], &loop);
    // Both conversions must have succeeded before the engine is touched; otherwise a bad second
    // argument would switch looping off through the default false.
    SE_CHECK_ARG(ok);
    AudioEngine::setLoop(id, loop);
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_setLoop)

static bool js_audioengine_AudioEngine_setEnabled(se::State& s) {
    AUDIO_CHECK_ARGC(s, 1);
    bool enabled = false;
    SE_CHECK_ARG(jsb_value_to_boolean(s.args()[0], &enabled));
    AudioEngine::setEnabled(enabled);
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_setEnabled)

// The callback is rooted until it has run (its holder goes with the cache's
// list) and dropped unrun after a script-engine restart.
static bool js_audioengine_AudioEngine_preload(se::State& s) {
    const size_t argc = s.args().size();
    // The count is checked by hand because one and two arguments are both valid, so the log line
    // names no expected count.
    if (argc != 1 && argc != 2) return wrongArgumentCount(argc, __LINE__);
    std::string path;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &path));
    std::function<void(bool)> callback;
    // A second argument that is not a function is ignored: the callback stays empty and the
    // preload still goes ahead.
    if (argc == 2 && s.args()[1].isObject() && s.args()[1].asObject()->isFunction()) {
        // std::function needs a copyable target. The shared pointer lets each copy of the callback
        // refer to the same holder, so the script function is rooted once and released once.
        auto holder = std::make_shared<jsb::ScriptCallback>(s.args()[1]);
        callback = [holder](bool ready) {
            holder->call({se::Value(ready)});
            // Releases the script function as soon as it has run, even if copies of the callback
            // live on. The callback is therefore good for one call only.
            holder->reset();
        };
    }
    AudioEngine::preload(path, std::move(callback));
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_preload)

static bool js_audioengine_AudioEngine_play2d(se::State& s) {
    const se::ValueArray& args = s.args();
    const size_t argc = args.size();
    // One to four arguments are accepted, but the log line names only the largest count: a call
    // with none prints "0, was expecting 4".
    if (argc < 1 || argc > 4) return wrongArgumentCount(argc, 4, __LINE__);
    std::string path;
    bool loop = false;
    // These defaults serve for arguments left out: a call with just a path plays once at volume
    // 1.0 with a null profile.
    float volume = 1.0f;
    AudioProfile* profile = nullptr;
    bool ok = jsb_value_to_std_string(args[0], &path);
    // Only arguments that were passed are converted, and any failure among them makes ok false, so
    // a wrong type is an error and does not fall back to the default.
    if (argc > 1) ok &= jsb_value_to_boolean(args[1], &loop);
    if (argc > 2) ok &= jsb_value_to_float(args[2], &volume);
    // Only an "AudioProfile" object is taken as a profile.
    if (argc > 3) ok &= jsb_value_to_native_ptr(args[3], &profile);
    SE_CHECK_ARG(ok);
    // The script receives the audio id returned by the engine, which it then passes to functions
    // such as pause, setVolume and setFinishCallback.
    return jsb_int32_to_value(AudioEngine::play2d(path, loop, volume, profile), &s.rval());
}
SE_BIND_FUNC(js_audioengine_AudioEngine_play2d)

static bool js_audioengine_AudioEngine_getDefaultProfile(se::State& s) {
    AUDIO_CHECK_ARGC(s, 0);
    AudioProfile* profile = AudioEngine::getDefaultProfile();
    // The result is a script object around the engine's own profile, not a copy, so property
    // setters called on it change the profile the engine uses.
    SE_CHECK_ARG(jsb_native_ptr_to_value(profile, &s.rval()));
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_getDefaultProfile)

static bool js_audioengine_AudioEngine_setFinishCallback(se::State& s) {
    AUDIO_CHECK_ARGC(s, 2);
    int32_t id = 0;
    // The result is kept and checked only after the callback is built. When the id is bad, the
    // check comes before the engine call, and the local callback releases its holder on the way
    // out.
    const bool ok = jsb_value_to_int32(s.args()[0], &id);
    AudioEngine::FinishCallback callback;
    // Anything but a function, null for instance, leaves the callback empty, and the empty
    // callback is still handed to the engine for this id.
    if (s.args()[1].isObject() && s.args()[1].asObject()->isFunction()) {
        auto holder = std::make_shared<jsb::ScriptCallback>(s.args()[1]);
        callback = [holder](int audioID, const std::string& path) {
            // The path becomes a script value only when the sound finishes, and the script
            // function is called with the audio id first and the path second.
            se::Value pathValue;
            jsb_std_string_to_value(path, &pathValue);
            holder->call({se::Value(audioID), pathValue});
            // The function is released after its first run, so it reports one finish; a script
            // that wants to hear about another sound must set a callback for that id.
            holder->reset();
        };
    }
    SE_CHECK_ARG(ok);
    AudioEngine::setFinishCallback(id, callback);
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_setFinishCallback)

static bool js_audioengine_AudioEngine_getProfile(se::State& s) {
    const size_t argc = s.args().size();
    if (argc != 1) return wrongArgumentCount(argc, __LINE__);
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &name));
    // The name goes to the engine unchecked, and the check here covers only the conversion of the
    // returned pointer to a script value.
    SE_CHECK_ARG(jsb_native_ptr_to_value(AudioEngine::getProfile(name), &s.rval()));
    return true;
}
SE_BIND_FUNC(js_audioengine_AudioEngine_getProfile)

bool js_register_audioengine_AudioEngine(se::Object* ns) {
    // Created without a constructor, and no finalizer is set below, because the class only carries
    // static functions and the playing state lives in the engine.
    se::Class* cls = se::Class::create("AudioEngine", ns, nullptr, nullptr);
    if (!cls) return false;
    // The quoted names are what scripts call, so changing one breaks them. A binding defined above
    // is out of a script's reach until it is listed here, before install.
    cls->defineStaticFunction("lazyInit", SE_FRAME(js_audioengine_AudioEngine_lazyInit));
    cls->defineStaticFunction("setCurrentTime", SE_FRAME(js_audioengine_AudioEngine_setCurrentTime));
    cls->defineStaticFunction("getVolume", SE_FRAME(js_audioengine_AudioEngine_getVolume));
    cls->defineStaticFunction("uncache", SE_FRAME(js_audioengine_AudioEngine_uncache));
    cls->defineStaticFunction("resumeAll", SE_FRAME(js_audioengine_AudioEngine_resumeAll));
    cls->defineStaticFunction("stopAll", SE_FRAME(js_audioengine_AudioEngine_stopAll));
    cls->defineStaticFunction("pause", SE_FRAME(js_audioengine_AudioEngine_pause));
    cls->defineStaticFunction("end", SE_FRAME(js_audioengine_AudioEngine_end));
    cls->defineStaticFunction("getMaxAudioInstance", SE_FRAME(js_audioengine_AudioEngine_getMaxAudioInstance));
    cls->defineStaticFunction("isEnabled", SE_FRAME(js_audioengine_AudioEngine_isEnabled));
    cls->defineStaticFunction("getCurrentTime", SE_FRAME(js_audioengine_AudioEngine_getCurrentTime));
    cls->defineStaticFunction("setMaxAudioInstance", SE_FRAME(js_audioengine_AudioEngine_setMaxAudioInstance));
    cls->defineStaticFunction("isLoop", SE_FRAME(js_audioengine_AudioEngine_isLoop));
    cls->defineStaticFunction("pauseAll", SE_FRAME(js_audioengine_AudioEngine_pauseAll));
    cls->defineStaticFunction("uncacheAll", SE_FRAME(js_audioengine_AudioEngine_uncacheAll));
    cls->defineStaticFunction("setVolume", SE_FRAME(js_audioengine_AudioEngine_setVolume));
    cls->defineStaticFunction("preload", SE_FRAME(js_audioengine_AudioEngine_preload));
    cls->defineStaticFunction("setEnabled", SE_FRAME(js_audioengine_AudioEngine_setEnabled));
    cls->defineStaticFunction("play2d", SE_FRAME(js_audioengine_AudioEngine_play2d));
    cls->defineStaticFunction("getState", SE_FRAME(js_audioengine_AudioEngine_getState));
    cls->defineStaticFunction("resume", SE_FRAME(js_audioengine_AudioEngine_resume));
    cls->defineStaticFunction("stop", SE_FRAME(js_audioengine_AudioEngine_stop));
    cls->defineStaticFunction("getDuration", SE_FRAME(js_audioengine_AudioEngine_getDuration));
    cls->defineStaticFunction("setLoop", SE_FRAME(js_audioengine_AudioEngine_setLoop));
    cls->defineStaticFunction("getDefaultProfile", SE_FRAME(js_audioengine_AudioEngine_getDefaultProfile));
    cls->defineStaticFunction("setFinishCallback", SE_FRAME(js_audioengine_AudioEngine_setFinishCallback));
    cls->defineStaticFunction("getProfile", SE_FRAME(js_audioengine_AudioEngine_getProfile));
    cls->defineStaticFunction("getPlayingAudioCount", SE_FRAME(js_audioengine_AudioEngine_getPlayingAudioCount));
    cls->install();
    // Registered under the C++ type name, as for AudioProfile.
    NativeClassRegistry::emplace(typeid(AudioEngine).name(), cls);
    jsb_engine_AudioEngine_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// Runs once for each start of the script engine. The namespace object must exist before the
// classes can be defined on it, and a false result means that it could not be obtained. The
// results of the two class registrations do not affect the return value.
bool register_all_audioengine_auto(se::Object* global) {
    se::Value jsbValue;
    if (!jsb::namespaceObject(global, "jsb", jsbValue)) return false;
    se::Object* ns = jsbValue.asObject();
    js_register_audioengine_AudioProfile(ns);
    js_register_audioengine_AudioEngine(ns);
    // A start removes every scheduler timer: sounds still playing need their
    // update again.
    if (engine::AudioEngineImpl* impl = AudioEngine::backEnd()) impl->ensureUpdateScheduled();
    return true;
}
