/*
 * Exposes the native video player to script as the class "VideoPlayer" in the `jsb` namespace. Its
 * methods take the player from the script `this`, check the argument count and convert the
 * arguments into locals before they touch the player, so a failed conversion leaves it unchanged.
 * The constructor ties a new player to its script object, and the finalizer gives that reference
 * back. Listeners travel the other way, from a native event into script, and depend on a life
 * record per player that is created with its first function listener and ended by the finalizer.
 */
#include "engine/bindings/video/jsb_video_auto.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "engine/widgets/VideoPlayer.h"

#include <map>
#include <memory>
#include <new>
#include <string>

using engine::VideoPlayer;

// Both stay null until js_register_video_VideoPlayer has installed the class, and are overwritten
// by each later registration.
se::Class* jsb_engine_VideoPlayer_class = nullptr;
se::Object* jsb_engine_VideoPlayer_proto = nullptr;

namespace {

// The owner-alive flag of each player made by the script constructor: the
// finalizer clears it, so a listener of a finalized player calls nothing.
std::map<VideoPlayer*, std::unique_ptr<jsb::ScriptOwnerLife>>& playerLives() {
    // Allocated once and left in place at exit, so a finalizer that runs during shutdown still has
    // a valid map to search.
    static auto* lives = new std::map<VideoPlayer*, std::unique_ptr<jsb::ScriptOwnerLife>>();
    return *lives;
}

// The pointer is borrowed: the reference belongs to the script object, whose finalizer releases
// it.
VideoPlayer* playerOf(se::State& s) { return se::nativeThisAs<VideoPlayer>(s); }

} // namespace

static bool js_video_VideoPlayer_setFrame(se::State& s) {
    VideoPlayer* player = playerOf(s);
    SE_CHECK_ARGC(s, 4);
    const se::ValueArray& args = s.args();
    float x = 0, y = 0, width = 0, height = 0;
    bool ok = jsb_value_to_float(args[0], &x);
    // &= does not short-circuit, so all four values are converted and one check covers them. If
    // only the width fails, the height is still read, ok stays false and the player keeps its old
    // frame.
    ok &= jsb_value_to_float(args[1], &y);
    ok &= jsb_value_to_float(args[2], &width);
    ok &= jsb_value_to_float(args[3], &height);
    SE_CHECK_ARG(ok);
    player->setFrame(x, y, width, height);
    return true;
}
SE_BIND_METHOD(js_video_VideoPlayer_setFrame, jsb_engine_VideoPlayer_class)

#define VIDEO_NO_ARGS(name, call)                          \
    static bool js_video_VideoPlayer_##name(se::State& s) { \
        VideoPlayer* player = playerOf(s);                 \
        SE_CHECK_ARGC(s, 0);                               \
        call;                                              \
        return true;                                       \
    }                                                      \
    SE_BIND_METHOD(js_video_VideoPlayer_##name, jsb_engine_VideoPlayer_class)

#define VIDEO_BOOL_ARG(name, call)                          \
    static bool js_video_VideoPlayer_##name(se::State& s) { \
        VideoPlayer* player = playerOf(s);                  \
        SE_CHECK_ARGC(s, 1);                                \
        bool value = false;                                 \
        SE_CHECK_ARG(jsb_value_to_boolean(s.args()[0], &value)); \
        call;                                               \
        return true;                                        \
    }                                                       \
    SE_BIND_METHOD(js_video_VideoPlayer_##name, jsb_engine_VideoPlayer_class)

VIDEO_NO_ARGS(play, player->play())
VIDEO_NO_ARGS(pause, player->pause())
VIDEO_NO_ARGS(stop, player->stop())
VIDEO_NO_ARGS(currentTime, SE_CHECK_ARG(jsb_float_to_value(player->currentTime(), &s.rval())))
VIDEO_NO_ARGS(duration, SE_CHECK_ARG(jsb_float_to_value(player->duration(), &s.rval())))
VIDEO_NO_ARGS(isKeepAspectRatioEnabled,
              SE_CHECK_ARG(jsb_boolean_to_value(player->isKeepAspectRatioEnabled(), &s.rval())))
VIDEO_BOOL_ARG(setKeepAspectRatioEnabled, player->setKeepAspectRatioEnabled(value))
VIDEO_BOOL_ARG(setFullScreenEnabled, player->setFullScreenEnabled(value))
VIDEO_BOOL_ARG(setVisible, player->setVisible(value))

static bool js_video_VideoPlayer_setURL(se::State& s) {
    VideoPlayer* player = playerOf(s);
    SE_CHECK_ARGC(s, 1);
    std::string url;
    SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &url));
    player->setURL(url);
    return true;
}
SE_BIND_METHOD(js_video_VideoPlayer_setURL, jsb_engine_VideoPlayer_class)

static bool js_video_VideoPlayer_onPlayEvent(se::State& s) {
    VideoPlayer* player = playerOf(s);
    SE_CHECK_ARGC(s, 1);
    int32_t event = 0;
    SE_CHECK_ARG(jsb_value_to_int32(s.args()[0], &event));
    // The number is handed on as given; its meaning is left to the player.
    player->onPlayEvent(event);
    return true;
}
SE_BIND_METHOD(js_video_VideoPlayer_onPlayEvent, jsb_engine_VideoPlayer_class)

static bool js_video_VideoPlayer_seekTo(se::State& s) {
    VideoPlayer* player = playerOf(s);
    SE_CHECK_ARGC(s, 1);
    float seconds = 0;
    SE_CHECK_ARG(jsb_value_to_float(s.args()[0], &seconds));
    player->seekTo(seconds);
    return true;
}
SE_BIND_METHOD(js_video_VideoPlayer_seekTo, jsb_engine_VideoPlayer_class)

// The function is rooted while its listener is stored and registered with
// the player's script object (retainChild); `this` is held without a root.
// Anything but a function is stored as an empty listener, which no event calls.
static bool js_video_VideoPlayer_addEventListener(se::State& s) {
    // Turns a script function into a native listener for the named event. The name is converted
    // first, so a bad name returns before a function is tied to the player or a life record is
    // made.
    VideoPlayer* player = playerOf(s);
    SE_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    std::string name;
    SE_CHECK_ARG(jsb_value_to_std_string(args[0], &name));
    VideoPlayer::EventCallback listener;
    if (args[1].isObject() && args[1].asObject()->isFunction()) {
        se::Object* self = s.thisObject();
        if (self) self->retainChild(args[1].asObject());
        // The record is created with the first function listener and shared by the later ones: two
        // listeners on one player use one record, so the finalizer silences both in a single step.
        std::unique_ptr<jsb::ScriptOwnerLife>& life = playerLives()[player];
        if (!life) life = std::make_unique<jsb::ScriptOwnerLife>();
        // The listener may be copied when it is passed and stored. The shared pointer makes all
        // copies use one ScriptCallback, which goes away with the last of them.
        auto callback = std::make_shared<jsb::ScriptCallback>(args[1], self, *life);
        listener = [callback] {
            se::ScriptEngine* engine = se::ScriptEngine::getInstance();
            // A player held elsewhere can outlive its script object and even the engine, so both
            // are tested at each event, before anything enters script.
            if (!callback->isCallable() || !engine->isValid() || engine->isInCleanup()) return;
            // Opened only after the checks have passed, and closed when the lambda returns, so it
            // spans the whole call.
            se::ScriptCallScope scope;
            callback->call({}); // an exception is reported by the engine
        };
    }
    // Also reached when the second argument is not a function; the player then receives the empty
    // listener under that name.
    player->addEventListener(name, listener);
    return true;
}
SE_BIND_METHOD(js_video_VideoPlayer_addEventListener, jsb_engine_VideoPlayer_class)

static bool js_video_VideoPlayer_constructor(se::State& s) {
    // With nothrow a failed allocation gives null, which the check below turns into a failed call
    // instead of a C++ exception passing through the script engine.
    auto* player = new (std::nothrow) VideoPlayer();
    SE_CHECK_ARG(player);
    // No retain here: the reference the player is created with passes to the script object, and
    // the release in the finalizer matches it. An added retain would keep the player alive for
    // good.
    s.thisObject()->setPrivateData(player);
    return true;
}
SE_BIND_CTOR(js_video_VideoPlayer_constructor, jsb_engine_VideoPlayer_class)

static bool js_video_VideoPlayer_finalize(se::State& s) {
    auto* player = se::nativeAs<VideoPlayer>(s.nativeThisObject(), jsb_engine_VideoPlayer_class);
    // An object that never received a player, for instance because its constructor failed, has
    // nothing to end or release.
    if (!player) return true;
    auto& lives = playerLives();
    if (auto it = lives.find(player); it != lives.end()) {
        // The listeners are ended and the record erased before the release below. The release may
        // destroy the player, and a new one at the same address must not find the old record. If
        // the player lives on through another reference, its listeners find isCallable false and
        // return.
        it->second->ownerFinalized();
        lives.erase(it);
    }
    player->release(); // at 0 its wrapper removes the view
    return true;
}
SE_BIND_FINALIZE_FUNC(js_video_VideoPlayer_finalize)

bool js_register_video_VideoPlayer(se::Object* ns) {
    // The names given below are the ones script uses; each maps to the frame generated for the
    // function of the same name. A new method needs its binding macro above and a line here.
    se::Class* cls = se::Class::create("VideoPlayer", ns, nullptr, SE_FRAME(js_video_VideoPlayer_constructor));
    if (!cls) return false;
    cls->addInstanceFunction("setFrame", SE_FRAME(js_video_VideoPlayer_setFrame));
    cls->addInstanceFunction("play", SE_FRAME(js_video_VideoPlayer_play));
    cls->addInstanceFunction("pause", SE_FRAME(js_video_VideoPlayer_pause));
    cls->addInstanceFunction("setKeepAspectRatioEnabled", SE_FRAME(js_video_VideoPlayer_setKeepAspectRatioEnabled));
    cls->addInstanceFunction("currentTime", SE_FRAME(js_video_VideoPlayer_currentTime));
    cls->addInstanceFunction("setFullScreenEnabled", SE_FRAME(js_video_VideoPlayer_setFullScreenEnabled));
    cls->addInstanceFunction("addEventListener", SE_FRAME(js_video_VideoPlayer_addEventListener));
    cls->addInstanceFunction("stop", SE_FRAME(js_video_VideoPlayer_stop));
    cls->addInstanceFunction("setURL", SE_FRAME(js_video_VideoPlayer_setURL));
    cls->addInstanceFunction("isKeepAspectRatioEnabled", SE_FRAME(js_video_VideoPlayer_isKeepAspectRatioEnabled));
    cls->addInstanceFunction("onPlayEvent", SE_FRAME(js_video_VideoPlayer_onPlayEvent));
    cls->addInstanceFunction("duration", SE_FRAME(js_video_VideoPlayer_duration));
    cls->addInstanceFunction("setVisible", SE_FRAME(js_video_VideoPlayer_setVisible));
    cls->addInstanceFunction("seekTo", SE_FRAME(js_video_VideoPlayer_seekTo));
    cls->defineFinalizeFunction(SE_FRAME(js_video_VideoPlayer_finalize));
    cls->install();
    se::setNativeHierarchy<VideoPlayer>(cls);
    NativeClassRegistry::emplace(typeid(VideoPlayer).name(), cls);
    jsb_engine_VideoPlayer_proto = cls->getProto();
    // Set once the class is installed and registered for its native type, so the pointer does not
    // name a half-built class.
    jsb_engine_VideoPlayer_class = cls;
    // Drops any exception left pending by the registration, which could otherwise surface in
    // unrelated script that runs next.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// Fetches the `jsb` namespace object first, because the class is created inside it. jsbValue holds
// that object while the registration uses the borrowed pointer, and false is returned when it
// cannot be obtained.
bool register_all_video_auto(se::Object* global) {
    se::Value jsbValue;
    if (!jsb::namespaceObject(global, "jsb", jsbValue)) return false;
    js_register_video_VideoPlayer(jsbValue.asObject());
    return true;
}
