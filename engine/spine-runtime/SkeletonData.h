#pragma once
// Setup data of a skeleton: bones, slots, skins, events and animations, as
// the readers build them. Shared by every skeleton made from it; disposed
// once, after them. Every name, path and event string its records hold
// lives in its name pool (NamePool.h), not in the records. Main thread only.

#include "engine/spine-runtime/Attachment.h"
#include "engine/spine-runtime/NamePool.h"

#include <cstdint>

enum spTransformMode {
    SP_TRANSFORMMODE_NORMAL = 0,
    SP_TRANSFORMMODE_ONLYTRANSLATION = 1,
    SP_TRANSFORMMODE_NOROTATIONORREFLECTION = 2,
    SP_TRANSFORMMODE_NOSCALE = 3,
    SP_TRANSFORMMODE_NOSCALEORREFLECTION = 4,
};

enum spBlendMode {
    SP_BLEND_MODE_NORMAL = 0,
    SP_BLEND_MODE_ADDITIVE = 1,
    SP_BLEND_MODE_MULTIPLY = 2,
    SP_BLEND_MODE_SCREEN = 3,
};

struct spEventData {
    const char* name = nullptr;
    int32_t intValue = 0;
    float floatValue = 0;
    const char* stringValue = nullptr;
    // Carried to the listener; the runtime plays nothing.
    const char* audioPath = nullptr;
    float volume = 1, balance = 0;
};

struct spEvent {
    const spEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    // Its own text, or its data's (the same pointer) for a key that sets
    // none.
    const char* stringValue = nullptr;
    float volume = 1, balance = 0;
};

struct spBoneData {
    int32_t index = 0;
    const char* name = nullptr;
    const spBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    int32_t transformMode = 0;
    // Active only while the current skin lists it (FORMAT.md).
    int32_t skinRequired = 0;
};

struct spSlotData {
    const char* name = nullptr;
    const spBoneData* boneData = nullptr;
    const char* attachmentName = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    int32_t blendMode = 0;
    int32_t index = 0;
    // Two-colour tint: the dark colour, when the slot has one.
    int32_t hasDark = 0;
    float dr = 0, dg = 0, db = 0;
};

enum spConstraintType { SP_CONSTRAINT_IK = 0, SP_CONSTRAINT_TRANSFORM = 1, SP_CONSTRAINT_PATH = 2 };

enum spPositionMode { SP_POSITION_MODE_FIXED = 0, SP_POSITION_MODE_PERCENT = 1 };
enum spSpacingMode { SP_SPACING_MODE_LENGTH = 0, SP_SPACING_MODE_FIXED = 1, SP_SPACING_MODE_PERCENT = 2 };
enum spRotateMode { SP_ROTATE_MODE_TANGENT = 0, SP_ROTATE_MODE_CHAIN = 1, SP_ROTATE_MODE_CHAIN_SCALE = 2 };

// What the three constraint kinds share; each kind's record starts with it.
struct spConstraintData {
    const char* name = nullptr;
    int32_t type = 0;
    int32_t order = 0;
    int32_t skinRequired = 0;
    // Index within its own kind's list.
    int32_t index = 0;
    int bonesCount = 0;
    const spBoneData** bones = nullptr;
};

struct spIkConstraintData {
    spConstraintData super;
    const spBoneData* target = nullptr;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    int32_t compress = 0, stretch = 0, uniform = 0;
};

struct spTransformConstraintData {
    spConstraintData super;
    const spBoneData* target = nullptr;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    int32_t local = 0, relative = 0;
};

struct spPathConstraintData {
    spConstraintData super;
    const spSlotData* target = nullptr;
    int32_t positionMode = SP_POSITION_MODE_PERCENT;
    int32_t spacingMode = SP_SPACING_MODE_LENGTH;
    int32_t rotateMode = SP_ROTATE_MODE_TANGENT;
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

struct spSkinEntry {
    int slotIndex = 0;
    const char* name = nullptr;
    spAttachment* attachment = nullptr;
};

struct spSkin {
    const char* name = nullptr;
    int entriesCount = 0;
    int entriesCapacity = 0;
    spSkinEntry* entries = nullptr;
    // Skin-required bones and constraints this skin activates.
    int bonesCount = 0;
    const spBoneData** bones = nullptr;
    int constraintsCount = 0;
    const spConstraintData** constraints = nullptr;
};

// Timeline type numbers as FORMAT.md fixes them.
enum spTimelineType {
    SP_TIMELINE_ROTATE = 0,
    SP_TIMELINE_TRANSLATE = 1,
    SP_TIMELINE_SCALE = 2,
    SP_TIMELINE_SHEAR = 3,
    SP_TIMELINE_ATTACHMENT = 4,
    SP_TIMELINE_COLOR = 5,
    SP_TIMELINE_DEFORM = 6,
    SP_TIMELINE_EVENT = 7,
    SP_TIMELINE_DRAWORDER = 8,
    SP_TIMELINE_TWOCOLOR = 9,
    SP_TIMELINE_IK = 10,
    SP_TIMELINE_TRANSFORM = 11,
    SP_TIMELINE_PATH_POSITION = 12,
    SP_TIMELINE_PATH_SPACING = 13,
    SP_TIMELINE_PATH_MIX = 14,
};

enum spCurveType { SP_CURVE_LINEAR = 0, SP_CURVE_STEPPED = 1, SP_CURVE_BEZIER = 2 };

// Keys keep only what the file gives them, so a skeleton holds memory in
// proportion to its file: a key does not cost the whole deform length or
// slot count.
//
// A deform key: count values from element start on (none for a key
// without data, the setup shape). Unweighted they are added to the setup
// vertices, weighted they are the offsets; the other elements are the
// setup vertices or 0.
struct spDeformKey {
    int start = 0;
    int count = 0;
    float* values = nullptr;
};
// A draw-order key: count pairs (slot index, place), slot indices rising;
// the slots not listed keep their setup order in the places left. No pairs:
// the setup order.
struct spDrawOrderKey {
    int count = 0;
    int* moves = nullptr;
};

// Places a key's order into out[0 .. slots): out[place] = slotAt(slot
// index). `empty` must differ from every slotAt result.
template <typename T, typename SlotAt>
void spDrawOrderKey_place(const spDrawOrderKey& key, int slots, T* out, T empty, SlotAt slotAt) {
    for (int k = 0; k < slots; ++k) {
        out[k] = empty;
    }
    for (int m = 0; m < key.count; ++m) {
        out[key.moves[2 * m + 1]] = slotAt(key.moves[2 * m]);
    }
    // The slots not moved fill the places left, last to last.
    int slot = slots - 1, m = key.count - 1;
    for (int place = slots - 1; place >= 0; --place) {
        if (out[place] != empty) {
            continue;
        }
        while (m >= 0 && key.moves[2 * m] == slot) {
            --m;
            --slot;
        }
        out[place] = slotAt(slot--);
    }
}

struct spTimeline {
    int32_t type = 0;
    int frameCount = 0;
    // Floats per frame in frames: the time first, then the values (rotate 2,
    // translate/scale/shear 3, colour 5, two-colour 8, IK 6 (mix, softness,
    // bend, compress, stretch), transform 5, path position/spacing 2, path
    // mix 3, the others 1).
    int frameStride = 1;
    // Frames and curves lie in the record's own block (freed with it).
    float* frames = nullptr;
    // Per frame: the curve type and four bezier control values.
    float* curves = nullptr;
    // The bone (rotate, translate, scale, shear), slot (attachment, colour,
    // two-colour, deform) or constraint (index within its kind) the timeline
    // changes.
    int targetIndex = 0;
    // Attachment timeline: the name per frame (null empties the slot).
    const char** attachmentNames = nullptr;
    // Deform timeline: the attachment, its deform length and per frame the
    // values its key holds (spTimeline_getDeform gives the whole array).
    const spAttachment* attachment = nullptr;
    int frameVerticesCount = 0;
    spDeformKey* deformKeys = nullptr;
    // Event timeline: the event per frame.
    spEvent** events = nullptr;
    // Draw-order timeline: the slot count and per frame the slots its key
    // moves (spTimeline_getDrawOrder gives the whole order).
    int slotCount = 0;
    spDrawOrderKey* drawOrderKeys = nullptr;
};

struct spAnimation {
    const char* name = nullptr;
    float duration = 0;
    int32_t timelineCount = 0;
    spTimeline** timelines = nullptr;
};

struct spAnimationState;
struct spAnimationStateData;
struct spTrackEntry;
struct spQueuedReport;

// Report types of the animation state, in the order scripts number them.
enum spEventType {
    SP_ANIMATION_START = 0,
    SP_ANIMATION_INTERRUPT = 1,
    SP_ANIMATION_END = 2,
    SP_ANIMATION_COMPLETE = 3,
    SP_ANIMATION_DISPOSE = 4,
    SP_ANIMATION_EVENT = 5,
};

// Called for every report; event is set for SP_ANIMATION_EVENT only.
typedef void (*spAnimationStateListener)(spAnimationState* state, int type, spTrackEntry* entry, spEvent* event);

// Plays animations on numbered tracks over a skeleton (AnimationState.h).
// The first two fields stay first: the script conversion reads them.
struct spAnimationState {
    int32_t trackCount = 0;
    float timeScale = 1;
    spAnimationStateData* data = nullptr;
    spTrackEntry** tracks = nullptr;
    spAnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;
    // Reports waiting for the drain, and whether one runs.
    spQueuedReport* queue = nullptr;
    int queueCount = 0;
    int queueCapacity = 0;
    int draining = 0;
    int tracksCapacity = 0;
    // Freed entries kept for reuse (linked through next).
    spTrackEntry* freeEntries = nullptr;
    // Per apply: which properties a timeline changed already.
    uint8_t* touched = nullptr;
    int touchedCapacity = 0;
};

// One animation playing or queued on a track; FORMAT.md ("Playback") says
// what each field holds. trackIndex stays first.
struct spTrackEntry {
    int32_t trackIndex = 0;
    spAnimation* animation = nullptr;
    spTrackEntry* next = nullptr;
    spTrackEntry* mixingFrom = nullptr;
    spAnimationStateListener listener = nullptr;
    int32_t loop = 0;
    float delay = 0;
    float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;
    float animationStart = 0, animationEnd = 0, animationLast = -1, nextAnimationLast = -1;
    float trackTime = 0, trackLast = -1, nextTrackLast = -1, trackEnd = 3.402823466e+38f;
    float timeScale = 1, alpha = 1;
    float mixTime = 0, mixDuration = 0, mixAlpha = 1;
    int32_t timelinesFirstCount = 0;
    int32_t timelinesRotationCount = 0;
    void* rendererObject = nullptr;
    // Per timeline of the animation: whether the entry mixing from this one
    // keys the same property (kept across reuse, grown when needed).
    uint8_t* timelinesHeld = nullptr;
    int timelinesHeldCapacity = 0;
    // Per rotate timeline, in timeline order: the turn (degrees) it mixed
    // by at its last apply with an alpha below 1, 0 when none (FORMAT.md,
    // "Mixing with an alpha"). Kept across reuse like timelinesHeld.
    float* timelinesRotation = nullptr;
    int timelinesRotationCapacity = 0;
};

struct spSkeletonData {
    float width = 0, height = 0;
    int bonesCount = 0;
    spBoneData** bones = nullptr;
    int slotsCount = 0;
    spSlotData** slots = nullptr;
    int skinsCount = 0;
    spSkin** skins = nullptr;
    spSkin* defaultSkin = nullptr;
    int eventsCount = 0;
    spEventData** events = nullptr;
    int animationsCount = 0;
    spAnimation** animations = nullptr;
    int ikConstraintsCount = 0;
    spIkConstraintData** ikConstraints = nullptr;
    int transformConstraintsCount = 0;
    spTransformConstraintData** transformConstraints = nullptr;
    int pathConstraintsCount = 0;
    spPathConstraintData** pathConstraints = nullptr;
    // Every constraint in the order they are applied (FORMAT.md).
    int constraintsCount = 0;
    spConstraintData** constraints = nullptr;
    // The editor version the file named (major * 100 + minor: 306 ... 308).
    int32_t version = 0;
    // The texts the records above hold; freed last.
    spNamePool* names = nullptr;
};

// Names are kept, not copied: they must outlive the skin (the skeleton
// data's name pool holds those of the readers).
spSkin* spSkin_create(const char* name);
// Disposes the skin's attachments (through their loaders) and the skin.
void spSkin_dispose(spSkin* self);
// Takes over the attachment; false when the slot already has that name here.
bool spSkin_addAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);

void spSkeletonData_dispose(spSkeletonData* self);
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name);
int spSkeletonData_findBoneIndex(const spSkeletonData* self, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name);
int spSkeletonData_findSlotIndex(const spSkeletonData* self, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name);

void spAnimation_dispose(spAnimation* self);
void spTimeline_dispose(spTimeline* self);
// Frame `frame` of a deform timeline as a whole deform array
// (frameVerticesCount floats into out).
void spTimeline_getDeform(const spTimeline* self, int frame, float* out);
// Frame `frame` of a draw-order timeline: the slot index at each place
// (slotCount ints into out); false, out untouched, for the setup order.
bool spTimeline_getDrawOrder(const spTimeline* self, int frame, int* out);
