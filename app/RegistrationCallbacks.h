#pragma once
// The binding registration functions of every module, in the order the
// script engine must call them at each start. Main thread only.

#include <array>

namespace se {
class Object;
}

bool jsb_register_global_variables(se::Object* global);
bool JSB_register_opengl(se::Object* global);
bool register_all_engine(se::Object* global);
bool register_all_engine_manual(se::Object* global);
bool register_font_loader(se::Object* global);
bool register_all_editor_support_auto(se::Object* global);
bool js_register_JavaScriptObjCBridge(se::Object* global);
bool register_all_audioengine_auto(se::Object* global);
bool register_all_spine_auto(se::Object* global);
bool js_register_spine_TrackEntry(se::Object* global);
bool register_all_dragonbones_auto(se::Object* global);
bool register_all_dragonbones_manual(se::Object* global);
bool register_all_network_auto(se::Object* global);
bool register_all_network_manual(se::Object* global);
bool register_xmlhttprequest(se::Object* global);
bool register_websocket(se::Object* global);
bool register_socketio(se::Object* global);
bool register_all_extension_auto(se::Object* global);
bool register_all_video_auto(se::Object* global);
bool register_all_webview_auto(se::Object* global);

namespace app {

struct RegistrationEntry {
    const char* name;
    bool (*callback)(se::Object* global);
};

// The 20 callbacks in their order. Tests may swap entries for recorders.
std::array<RegistrationEntry, 20>& registrationList();

} // namespace app
