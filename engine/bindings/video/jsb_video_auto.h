#pragma once
// Script class "VideoPlayer" in the jsb namespace over engine::VideoPlayer.
// Main thread only.

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* jsb_engine_VideoPlayer_class;
extern se::Object* jsb_engine_VideoPlayer_proto;

bool js_register_video_VideoPlayer(se::Object* ns);
bool register_all_video_auto(se::Object* global);
