#pragma once
// Script classes "AudioEngine" (static functions over engine::AudioEngine)
// and "AudioProfile" in the jsb namespace. Main thread only.

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* jsb_engine_AudioProfile_class;
extern se::Class* jsb_engine_AudioEngine_class;

bool js_register_audioengine_AudioProfile(se::Object* ns);
bool js_register_audioengine_AudioEngine(se::Object* ns);
bool register_all_audioengine_auto(se::Object* global);
