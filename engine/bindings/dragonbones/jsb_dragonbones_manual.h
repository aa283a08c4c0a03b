#pragma once
// register_all_dragonbones_manual: the hand-written members of the
// `dragonBones` classes and the runtime's recycle and cleanup hooks. Runs
// right after register_all_dragonbones_auto at every engine start.

namespace se {
class Object;
}

bool register_all_dragonbones_manual(se::Object* global);
