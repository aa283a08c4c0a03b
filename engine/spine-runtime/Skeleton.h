#pragma once
// A posed instance of skeleton data: bones with local and world transforms,
// slots with colour, attachment and deform, the draw order and the skin.
// Main thread only.

#include "engine/spine-runtime/SkeletonData.h"

#include <cstdint>

struct spSkeleton;

struct spBone {
    const spBoneData* data = nullptr;
    const spBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // The world transform, a 2x3 matrix stored row by row.
    float m00 = 1, m01 = 0, worldX = 0;
    float m10 = 0, m11 = 1, worldY = 0;
    const spSkeleton* skeleton = nullptr;
    // What the world matrix was last computed from (FORMAT.md, "Pose").
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // Inactive bones (skin-required, not in the skin) are neither posed nor drawn from.
    int32_t active = 1;
    int32_t index = 0;
};

struct spSlot {
    const spSlotData* data = nullptr;
    const spBone* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    const spAttachment* attachment = nullptr;
    // The deform of the current attachment (cleared when it changes): used
    // only when its length is the attachment's deform length.
    int attachmentVerticesCapacity = 0;
    int attachmentVerticesCount = 0;
    float* attachmentVertices = nullptr;
    // Two-colour tint: kept and animated, not drawn (FORMAT.md).
    int32_t hasDark = 0;
    float dr = 0, dg = 0, db = 0;
};

// A constraint's current values; each kind's record starts with its data.
struct spIkConstraint {
    const spIkConstraintData* data = nullptr;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1, compress = 0, stretch = 0;
    int32_t active = 1;
};

struct spTransformConstraint {
    const spTransformConstraintData* data = nullptr;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    int32_t active = 1;
};

struct spPathConstraint {
    const spPathConstraintData* data = nullptr;
    float position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
    int32_t active = 1;
};

struct spSkeleton {
    int32_t boneCount = 0;
    int32_t slotCount = 0;
    float time = 0;
    int32_t flipX = 0, flipY = 0;
    float x = 0, y = 0;
    const spSkeletonData* data = nullptr;
    spBone** bones = nullptr;
    spSlot** slots = nullptr;
    spSlot** drawOrder = nullptr;
    const spSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    int32_t ikConstraintsCount = 0;
    spIkConstraint** ikConstraints = nullptr;
    int32_t transformConstraintsCount = 0;
    spTransformConstraint** transformConstraints = nullptr;
    int32_t pathConstraintsCount = 0;
    spPathConstraint** pathConstraints = nullptr;
    // Scratch of the pose update: per bone a mark, and path positions.
    uint8_t* boneMarks = nullptr;
    int pathScratchCapacity = 0;
    float* pathScratch = nullptr;
};

// Bones and slots in the setup pose, with world transforms computed. The
// data must outlive the skeleton.
spSkeleton* spSkeleton_create(const spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);
void spSkeleton_update(spSkeleton* self, float delta);
void spSkeleton_updateWorldTransform(const spSkeleton* self);
void spSkeleton_setToSetupPose(const spSkeleton* self);
void spSkeleton_setBonesToSetupPose(const spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(const spSkeleton* self);
spBone* spSkeleton_findBone(const spSkeleton* self, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name);
// Null sets no skin (1); a name the data lacks changes nothing (0).
int spSkeleton_setSkinByName(spSkeleton* self, const char* name);
void spSkeleton_setSkin(spSkeleton* self, const spSkin* skin);
// The current skin's attachment, else the default skin's; null if neither.
spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName);
// 0 when the slot is missing or the attachment cannot be found; a null name
// empties the slot (1).
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName);

// World matrix from the bone's local values (which become its applied ones).
void spBone_updateWorldTransform(spBone* self);
// World matrix from the given values, stored as the applied ones.
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
// Applied values recomputed from the world matrix.
void spBone_updateAppliedTransform(spBone* self);
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name);
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name);
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name);
// Constraint values to the data's (also part of setBonesToSetupPose).
void spSkeleton_setConstraintsToSetupPose(const spSkeleton* self);
void spBone_setToSetupPose(spBone* self);
void spSlot_setToSetupPose(spSlot* self);
void spSlot_setAttachment(spSlot* self, const spAttachment* attachment);
// Sets the slot's deform (copied); false when it does not fit in an int.
bool spSlot_setDeform(spSlot* self, const float* vertices, int count);
