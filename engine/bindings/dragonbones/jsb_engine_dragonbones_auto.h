#pragma once
// The `dragonBones` namespace: the 25 classes of the DragonBones runtime and
// its engine adaptor, registered parent first at every start of the script
// engine. jsb_dragonbones_manual adds the hand-written members and the
// runtime's lifecycle hooks.

namespace se {
class Class;
class Object;
} // namespace se

#define DB_DECLARE_CLASS(Cls)                              \
    extern se::Class* jsb_engine_dragonbones_##Cls##_class; \
    extern se::Object* jsb_engine_dragonbones_##Cls##_proto;

DB_DECLARE_CLASS(Slot)
DB_DECLARE_CLASS(Matrix)
DB_DECLARE_CLASS(Transform)
DB_DECLARE_CLASS(BaseObject)
DB_DECLARE_CLASS(Animation)
DB_DECLARE_CLASS(TextureData)
DB_DECLARE_CLASS(CCTextureData)
DB_DECLARE_CLASS(BaseFactory)
DB_DECLARE_CLASS(CCFactory)
DB_DECLARE_CLASS(WorldClock)
DB_DECLARE_CLASS(TextureAtlasData)
DB_DECLARE_CLASS(CCArmatureDisplay)
DB_DECLARE_CLASS(AnimationState)
DB_DECLARE_CLASS(BoneData)
DB_DECLARE_CLASS(ArmatureData)
DB_DECLARE_CLASS(CCTextureAtlasData)
DB_DECLARE_CLASS(TransformObject)
DB_DECLARE_CLASS(CCSlot)
DB_DECLARE_CLASS(Armature)
DB_DECLARE_CLASS(Bone)
DB_DECLARE_CLASS(SkinData)
DB_DECLARE_CLASS(EventObject)
DB_DECLARE_CLASS(SlotData)
DB_DECLARE_CLASS(DragonBonesData)
DB_DECLARE_CLASS(AnimationData)

#undef DB_DECLARE_CLASS

bool register_all_dragonbones_auto(se::Object* global);

// Unties the script object mapped to `native` (a runtime object that is
// being recycled, or a record inside one): the mapping goes at once, the
// object loses its native pointer and its root (deferred while the
// collector runs). Nothing happens when no script object is mapped.
void jsb_dragonbones_untie(void* native);

// The owner-alive flag of a display's event callback; the display's script
// finalizer clears it.
namespace dragonBones {
class CCArmatureDisplay;
}
void jsb_dragonbones_display_finalized(dragonBones::CCArmatureDisplay* display);
