/*
 * Prepares the script engine for one start and the cleanup that follows it. The hooks put the
 * native class registry in place before initialisation and take it down after cleanup, and the
 * binding callbacks are handed over in list order between those two steps. Native objects waiting
 * in the current release pool are drained around the cleanup, while the class registry still
 * exists.
 */
#include "app/ModuleRegistration.h"

#include "app/RegistrationCallbacks.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/ScriptEngine.h"

namespace app {

// The list is a single static object returned by reference, so an entry swapped by a caller stays
// swapped for later calls. A swap must be made before jsb_register_all_modules() to affect that
// start. The position in the array sets the order of registration; the name is not passed to the
// engine.
std::array<RegistrationEntry, 20>& registrationList() {
    static std::array<RegistrationEntry, 20> list = {{
        {"jsb_register_global_variables", jsb_register_global_variables},
        {"JSB_register_opengl", JSB_register_opengl},
        {"register_all_engine", register_all_engine},
        {"register_all_engine_manual", register_all_engine_manual},
        {"register_font_loader", register_font_loader},
        {"register_all_editor_support_auto", register_all_editor_support_auto},
        {"js_register_JavaScriptObjCBridge", js_register_JavaScriptObjCBridge},
        {"register_all_audioengine_auto", register_all_audioengine_auto},
        {"register_all_spine_auto", register_all_spine_auto},
        {"js_register_spine_TrackEntry", js_register_spine_TrackEntry},
        {"register_all_dragonbones_auto", register_all_dragonbones_auto},
        {"register_all_dragonbones_manual", register_all_dragonbones_manual},
        {"register_all_network_auto", register_all_network_auto},
        {"register_all_network_manual", register_all_network_manual},
        {"register_xmlhttprequest", register_xmlhttprequest},
        {"register_websocket", register_websocket},
        {"register_socketio", register_socketio},
        {"register_all_extension_auto", register_all_extension_auto},
        {"register_all_video_auto", register_all_video_auto},
        {"register_all_webview_auto", register_all_webview_auto},
    }};
    return list;
}

} // namespace app

namespace {

// Does nothing when there is no pool stack or no current pool, so the hooks can call it at any
// stage of a shutdown.
void drainReleasePool() {
    if (auto* stack = engine::ReleasePoolStack::getInstance()) {
        if (auto* pool = stack->currentPool()) pool->clear();
    }
}

} // namespace

void jsb_register_all_modules() {
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    se->addBeforeInitHook([] { NativeClassRegistry::init(); });
    se->addBeforeCleanupHook([se] {
        // Twice: objects freed by the first pass may release more.
        se->garbageCollect();
        drainReleasePool();
        se->garbageCollect();
        drainReleasePool();
    });
    // Passes on the callbacks from first to last; moving an entry in the list changes the order in
    // which the engine gets them.
    for (const app::RegistrationEntry& entry : app::registrationList()) {
        se->addRegistrationCallback(entry.callback);
    }
    // Objects released during the cleanup itself are drained first, and the class registry goes
    // last, so that it outlives them. destroy() is the counterpart of the init() in the
    // before-init hook.
    se->addAfterCleanupHook([] {
        drainReleasePool();
        NativeClassRegistry::destroy();
    });
}
