#pragma once
// The hand-written part of the `spine` namespace: "TrackEntry" (a read-only
// view of the runtime's track entries, one rooted script object per entry
// until the runtime frees it), `_initSkeletonRenderer` (a skeleton loaded
// with an atlas text and the textures the scripts loaded), the track-entry
// dispose hook, and the listener functions the "SpineAnimation" setters
// install. Main thread only.

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/spine-adaptor/SpineAnimation.h"

namespace se {
class Class;
class Object;
class Value;
} // namespace se

extern se::Class* jsb_spine_TrackEntry_class;
extern se::Object* jsb_spine_TrackEntry_proto;

// Registers `_initSkeletonRenderer` and "TrackEntry" into the namespace
// `spine` (made when absent) and installs the dispose hook.
bool js_register_spine_TrackEntry(se::Object* global);

namespace jsb::spine_bindings {

// The owner-alive flag shared by the listeners of one node's script object.
jsb::ScriptOwnerLife& ownerLifeOf(spine::SpineRenderer* node);
// From the node's finalizer: no listener of it calls into script again.
void nodeScriptObjectFinalized(spine::SpineRenderer* node);

// Listener functions for the node's setters: empty unless `function` is a
// function, which is then rooted while the native listener holds it and
// called with `self` as this while `self` is alive.
spine::StartListener entryListener(const se::Value& function, se::Object* self, spine::SpineRenderer* node);
spine::EventListener eventListener(const se::Value& function, se::Object* self, spine::SpineRenderer* node);

} // namespace jsb::spine_bindings
