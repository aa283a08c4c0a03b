/*
 * Disposes, fills and searches the setup data that skeletons are made from. Ownership runs down
 * from the skeleton data: its dispose walks through skins to attachments and through animations to
 * timelines, while cross references, such as a skin's bones, are plain pointers it leaves alone. A
 * skin keeps its attachments in one flat array, and adding goes through the same linear lookup
 * that reading uses. Deform and draw-order keys are stored sparsely and expanded here into an
 * array the caller provides.
 */
#include "engine/spine-runtime/SkeletonData.h"

#include "engine/spine-runtime/Extension.h"

#include <cstring>

spSkin* spSkin_create(const char* name) {
    spSkin* skin = spNew<spSkin>();
    skin->name = name;
    return skin;
}

void spSkin_dispose(spSkin* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->entriesCount; ++i) {
        spAttachment_dispose(self->entries[i].attachment);
    }
    spFree(self->entries);
    // Only the pointer arrays go here; the bones and constraints they list are freed by the
    // skeleton data.
    spFree(self->bones);
    spFree(self->constraints);
    spFree(self);
}

// On false nothing was stored, so the caller still owns the attachment. The name must not be null,
// since later lookups pass each stored name to strcmp.
bool spSkin_addAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment) {
    if (spSkin_getAttachment(self, slotIndex, name)) {
        return false;
    }
    if (self->entriesCount == self->entriesCapacity) {
        // Capacity runs 8, 16, 32 and so on. Growing moves the array, so a pointer to an entry
        // does not survive an add.
        int capacity = self->entriesCapacity ? self->entriesCapacity * 2 : 8;
        auto* entries = static_cast<spSkinEntry*>(spCalloc(size_t(capacity), sizeof(spSkinEntry)));
        // A new skin has no array yet, and memcpy must not be given a null source even for zero
        // bytes.
        if (self->entriesCount) {
            memcpy(entries, self->entries, sizeof(spSkinEntry) * size_t(self->entriesCount));
        }
        spFree(self->entries);
        self->entries = entries;
        self->entriesCapacity = capacity;
    }
    spSkinEntry& entry = self->entries[self->entriesCount++];
    entry.slotIndex = slotIndex;
    entry.name = name;
    entry.attachment = attachment;
    return true;
}

spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name) {
    if (!self || !name) {
        return nullptr;
    }
    for (int i = 0; i < self->entriesCount; ++i) {
        const spSkinEntry& entry = self->entries[i];
        if (entry.slotIndex == slotIndex && strcmp(entry.name, name) == 0) {
            return entry.attachment;
        }
    }
    return nullptr;
}

void spTimeline_dispose(spTimeline* self) {
    if (!self) {
        return;
    }
    // The per-frame arrays must hold frameCount elements each; those the timeline's type does not
    // use stay null and are skipped.
    for (int i = 0; i < self->frameCount; ++i) {
        if (self->deformKeys) {
            spFree(self->deformKeys[i].values);
        }
        if (self->events) {
            // Frees the event record alone; its text and its spEventData belong to the skeleton
            // data.
            spFree(self->events[i]);
        }
        if (self->drawOrderKeys) {
            spFree(self->drawOrderKeys[i].moves);
        }
    }
    spFree(self->attachmentNames);
    spFree(self->deformKeys);
    spFree(self->events);
    spFree(self->drawOrderKeys);
    // Frames and curves share the record's block.
    spFree(self);
}

void spTimeline_getDeform(const spTimeline* self, int frame, float* out) {
    auto* attachment = reinterpret_cast<const spVertexAttachment*>(self->attachment);
    const spDeformKey& key = self->deformKeys[frame];
    for (int k = 0; k < self->frameVerticesCount; ++k) {
        out[k] = attachment->bones ? 0.0f : attachment->vertices[k];
    }
    // The key's range must lie within frameVerticesCount, as nothing checks it here. With setup
    // vertices 10, 20, 30, 40 and a key of start 2 and values 5, -1, out becomes 10, 20, 35, 39; a
    // weighted attachment gives 0, 0, 5, -1.
    for (int k = 0; k < key.count; ++k) {
        out[key.start + k] += key.values[k];
    }
}

bool spTimeline_getDrawOrder(const spTimeline* self, int frame, int* out) {
    const spDrawOrderKey& key = self->drawOrderKeys[frame];
    if (key.count == 0) {
        return false;
    }
    // Slot indices start at 0, so -1 can mark a free place. With 4 slots and the single pair (0,
    // 2), slot 0 takes place 2 and the others fill in around it: 1, 2, 0, 3.
    spDrawOrderKey_place(key, self->slotCount, out, -1, [](int slot) { return slot; });
    return true;
}

void spAnimation_dispose(spAnimation* self) {
    if (!self) {
        return;
    }
    for (int i = 0; i < self->timelineCount; ++i) {
        spTimeline_dispose(self->timelines[i]);
    }
    spFree(self->timelines);
    spFree(self);
}

void spSkeletonData_dispose(spSkeletonData* self) {
    if (!self) {
        return;
    }
    // Skins first: linked meshes share their parents' arrays but never free
    // them, so the order among skins does not matter.
    for (int i = 0; i < self->skinsCount; ++i) {
        // defaultSkin gets no dispose of its own, so it has to be one of these skins.
        spSkin_dispose(self->skins[i]);
    }
    spFree(self->skins);
    for (int i = 0; i < self->animationsCount; ++i) {
        spAnimation_dispose(self->animations[i]);
    }
    spFree(self->animations);
    for (int i = 0; i < self->eventsCount; ++i) {
        spFree(self->events[i]);
    }
    spFree(self->events);
    for (int i = 0; i < self->constraintsCount; ++i) {
        spFree(self->constraints[i]->bones);
        // Each constraint is freed once, through this combined list. The lists per kind point to
        // the same records, so only their arrays are freed below. Freeing through the shared base
        // works because every kind's record starts with it.
        spFree(self->constraints[i]);
    }
    spFree(self->constraints);
    spFree(self->ikConstraints);
    spFree(self->transformConstraints);
    spFree(self->pathConstraints);
    for (int i = 0; i < self->slotsCount; ++i) {
        spFree(self->slots[i]);
    }
    spFree(self->slots);
    for (int i = 0; i < self->bonesCount; ++i) {
        spFree(self->bones[i]);
    }
    spFree(self->bones);
    spNamePool_dispose(self->names);
    spFree(self);
}

namespace {

// Works for any record with a name field. The first match wins when names repeat, and a null or
// unknown name gives -1, which find turns into null.
template <typename T>
int findIndex(T* const* items, int count, const char* name) {
    if (!name) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (strcmp(items[i]->name, name) == 0) {
            return i;
        }
    }
    return -1;
}

template <typename T>
T* find(T* const* items, int count, const char* name) {
    int index = findIndex(items, count, name);
    return index < 0 ? nullptr : items[index];
}

} // namespace

spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name) {
    return find(self->bones, self->bonesCount, name);
}
int spSkeletonData_findBoneIndex(const spSkeletonData* self, const char* name) {
    return findIndex(self->bones, self->bonesCount, name);
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name) {
    return find(self->slots, self->slotsCount, name);
}
int spSkeletonData_findSlotIndex(const spSkeletonData* self, const char* name) {
    return findIndex(self->slots, self->slotsCount, name);
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name) {
    return find(self->skins, self->skinsCount, name);
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name) {
    return find(self->events, self->eventsCount, name);
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name) {
    return find(self->animations, self->animationsCount, name);
}
