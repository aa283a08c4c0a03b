#pragma once
// The `middleware` namespace: "MiddlewareManager" (the frame driver and the
// names of the shared GL buffers) and "Texture2D" (the native handle of a
// script texture). Registered at every start of the script engine.

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* jsb_engine_middleware_MiddlewareManager_class;
extern se::Object* jsb_engine_middleware_MiddlewareManager_proto;
extern se::Class* jsb_engine_middleware_Texture2D_class;
extern se::Object* jsb_engine_middleware_Texture2D_proto;

bool js_register_middleware_MiddlewareManager(se::Object* ns);
bool js_register_middleware_Texture2D(se::Object* ns);
bool register_all_editor_support_auto(se::Object* global);
