#include "engine/spine-runtime/Skeleton.h"

#include "engine/spine-runtime/Extension.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

} // namespace

spSkeleton* spSkeleton_create(const spSkeletonData* data) {
    if (!data) {
        return nullptr;
    }
    spSkeleton* self = spNew<spSkeleton>();
    self->data = data;
    self->boneCount = data->bonesCount;
    self->bones = static_cast<spBone**>(spCalloc(size_t(data->bonesCount), sizeof(spBone*)));
    for (int i = 0; i < data->bonesCount; ++i) {
        spBone* bone = spNew<spBone>();
        bone->data = data->bones[i];
        bone->skeleton = self;
        // The readers put parents before their children.
        bone->parent = data->bones[i]->parent ? self->bones[data->bones[i]->parent->index] : nullptr;
        self->bones[i] = bone;
    }
    self->slotCount = data->slotsCount;
    self->slots = static_cast<spSlot**>(spCalloc(size_t(data->slotsCount), sizeof(spSlot*)));
    self->drawOrder = static_cast<spSlot**>(spCalloc(size_t(data->slotsCount), sizeof(spSlot*)));
    for (int i = 0; i < data->slotsCount; ++i) {
        spSlot* slot = spNew<spSlot>();
        slot->data = data->slots[i];
        slot->bone = self->bones[data->slots[i]->boneData->index];
        self->slots[i] = slot;
        self->drawOrder[i] = slot;
    }
    spSkeleton_setToSetupPose(self);
    // A skeleton shows its setup pose before anything poses it.
    spSkeleton_updateWorldTransform(self);
    return self;
}

void spSkeleton_dispose(spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->boneCount; ++i) {
        spFree(self->bones[i]);
    }
    for (int i = 0; i < self->slotCount; ++i) {
        spFree(self->slots[i]->attachmentVertices);
        spFree(self->slots[i]);
    }
    spFree(self->bones);
    spFree(self->slots);
    spFree(self->drawOrder);
    spFree(self);
}

void spSkeleton_update(spSkeleton* self, float delta) { self->time += delta; }

void spBone_updateWorldTransform(spBone* self) {
    float rotationX = (self->rotation + self->shearX) * kDegRad;
    float rotationY = (self->rotation + 90 + self->shearY) * kDegRad;
    float la = std::cos(rotationX) * self->scaleX, lb = std::cos(rotationY) * self->scaleY;
    float lc = std::sin(rotationX) * self->scaleX, ld = std::sin(rotationY) * self->scaleY;
    const spSkeleton* skeleton = self->skeleton;
    const spBone* parent = self->parent;
    if (!parent) {
        float x = self->x, y = self->y;
        if (skeleton->flipX) {
            x = -x, la = -la, lb = -lb;
        }
        if (skeleton->flipY) {
            y = -y, lc = -lc, ld = -ld;
        }
        self->m00 = la, self->m01 = lb, self->m10 = lc, self->m11 = ld;
        self->worldX = x + skeleton->x;
        self->worldY = y + skeleton->y;
        return;
    }
    float pa = parent->m00, pb = parent->m01, pc = parent->m10, pd = parent->m11;
    self->worldX = pa * self->x + pb * self->y + parent->worldX;
    self->worldY = pc * self->x + pd * self->y + parent->worldY;
    if (self->data->transformMode == SP_TRANSFORMMODE_ONLYTRANSLATION) {
        // Only the position follows the parent; flips still apply.
        if (skeleton->flipX) {
            la = -la, lb = -lb;
        }
        if (skeleton->flipY) {
            lc = -lc, ld = -ld;
        }
        self->m00 = la, self->m01 = lb, self->m10 = lc, self->m11 = ld;
        return;
    }
    self->m00 = pa * la + pb * lc;
    self->m01 = pa * lb + pb * ld;
    self->m10 = pc * la + pd * lc;
    self->m11 = pc * lb + pd * ld;
}

void spSkeleton_updateWorldTransform(const spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->boneCount; ++i) {
        spBone_updateWorldTransform(self->bones[i]);
    }
}

void spBone_setToSetupPose(spBone* self) {
    const spBoneData* data = self->data;
    self->x = data->x, self->y = data->y, self->rotation = data->rotation;
    self->scaleX = data->scaleX, self->scaleY = data->scaleY;
    self->shearX = data->shearX, self->shearY = data->shearY;
}

void spSlot_setAttachment(spSlot* self, const spAttachment* attachment) {
    if (self->attachment == attachment) {
        return;
    }
    self->attachment = attachment;
    self->attachmentVerticesCount = 0;
}

void spSlot_setToSetupPose(spSlot* self) {
    const spSlotData* data = self->data;
    self->r = data->r, self->g = data->g, self->b = data->b, self->a = data->a;
    const spAttachment* attachment = nullptr;
    if (data->attachmentName) {
        attachment = spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, data->index, data->attachmentName);
    }
    self->attachment = nullptr;
    spSlot_setAttachment(self, attachment);
    self->attachmentVerticesCount = 0;
}

bool spSlot_setDeform(spSlot* self, const float* vertices, int count) {
    if (count < 0) {
        return false;
    }
    if (count > self->attachmentVerticesCapacity) {
        spFree(self->attachmentVertices);
        self->attachmentVertices = static_cast<float*>(spCalloc(size_t(count), sizeof(float)));
        self->attachmentVerticesCapacity = count;
    }
    if (count) {
        memcpy(self->attachmentVertices, vertices, sizeof(float) * size_t(count));
    }
    self->attachmentVerticesCount = count;
    return true;
}

void spSkeleton_setBonesToSetupPose(const spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->boneCount; ++i) {
        spBone_setToSetupPose(self->bones[i]);
    }
}

void spSkeleton_setSlotsToSetupPose(const spSkeleton* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->slotCount; ++i) {
        self->drawOrder[i] = self->slots[i];
        spSlot_setToSetupPose(self->slots[i]);
    }
}

void spSkeleton_setToSetupPose(const spSkeleton* self) {
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

spBone* spSkeleton_findBone(const spSkeleton* self, const char* name) {
    int index = self && name ? spSkeletonData_findBoneIndex(self->data, name) : -1;
    return index < 0 ? nullptr : self->bones[index];
}

spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name) {
    int index = self && name ? spSkeletonData_findSlotIndex(self->data, name) : -1;
    return index < 0 ? nullptr : self->slots[index];
}

void spSkeleton_setSkin(spSkeleton* self, const spSkin* skin) {
    if (skin) {
        if (self->skin) {
            // Slots showing the old skin's attachment of a name take the new
            // skin's attachment of that name.
            const spSkin* old = self->skin;
            for (int i = 0; i < old->entriesCount; ++i) {
                const spSkinEntry& entry = old->entries[i];
                spSlot* slot = self->slots[entry.slotIndex];
                if (slot->attachment == entry.attachment) {
                    spAttachment* replacement = spSkin_getAttachment(skin, entry.slotIndex, entry.name);
                    if (replacement) {
                        spSlot_setAttachment(slot, replacement);
                    }
                }
            }
        } else {
            for (int i = 0; i < self->slotCount; ++i) {
                spSlot* slot = self->slots[i];
                const char* name = slot->data->attachmentName;
                spAttachment* attachment = name ? spSkin_getAttachment(skin, i, name) : nullptr;
                if (attachment) {
                    spSlot_setAttachment(slot, attachment);
                }
            }
        }
    }
    self->skin = skin;
}

int spSkeleton_setSkinByName(spSkeleton* self, const char* name) {
    if (!name) {
        spSkeleton_setSkin(self, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(self->data, name);
    if (!skin) {
        return 0;
    }
    spSkeleton_setSkin(self, skin);
    return 1;
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName) {
    if (!self || !attachmentName || slotIndex < 0 || slotIndex >= self->slotCount) {
        return nullptr;
    }
    if (self->skin) {
        spAttachment* attachment = spSkin_getAttachment(self->skin, slotIndex, attachmentName);
        if (attachment) {
            return attachment;
        }
    }
    return spSkin_getAttachment(self->data->defaultSkin, slotIndex, attachmentName);
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName) {
    int slotIndex = self && slotName ? spSkeletonData_findSlotIndex(self->data, slotName) : -1;
    return spSkeleton_getAttachmentForSlotIndex(self, slotIndex, attachmentName);
}

int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName) {
    spSlot* slot = spSkeleton_findSlot(self, slotName);
    if (!slot) {
        return 0;
    }
    if (!attachmentName) {
        spSlot_setAttachment(slot, nullptr);
        return 1;
    }
    spAttachment* attachment = spSkeleton_getAttachmentForSlotIndex(self, slot->data->index, attachmentName);
    if (!attachment) {
        return 0;
    }
    spSlot_setAttachment(slot, attachment);
    return 1;
}
