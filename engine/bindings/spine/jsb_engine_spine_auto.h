#pragma once
// The `spine` namespace's generated classes: "Skeleton" (the skeleton node,
// spine::SpineRenderer) and "SpineAnimation" (spine::SpineAnimation).
// Registered at every start of the script engine.

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* jsb_engine_spine_SpineRenderer_class;
extern se::Object* jsb_engine_spine_SpineRenderer_proto;
extern se::Class* jsb_engine_spine_SpineAnimation_class;
extern se::Object* jsb_engine_spine_SpineAnimation_proto;

bool js_register_spine_SpineRenderer(se::Object* ns);
bool js_register_spine_SpineAnimation(se::Object* ns);
bool register_all_spine_auto(se::Object* global);
