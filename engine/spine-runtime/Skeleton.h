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

void spBone_updateWorldTransform(spBone* self);
void spBone_setToSetupPose(spBone* self);
void spSlot_setToSetupPose(spSlot* self);
void spSlot_setAttachment(spSlot* self, const spAttachment* attachment);
// Sets the slot's deform (copied); false when it does not fit in an int.
bool spSlot_setDeform(spSlot* self, const float* vertices, int count);
