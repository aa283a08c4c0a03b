#pragma once
// Playback: mix durations between animations, and the animation state that
// plays, queues, mixes and clears animations per track, applies them to a
// skeleton and reports what happens (FORMAT.md, "Playback"). Main thread
// only.

#include "engine/spine-runtime/Skeleton.h"
#include "engine/spine-runtime/SkeletonData.h"

struct spMixEntry {
    const spAnimation* from = nullptr;
    const spAnimation* to = nullptr;
    float duration = 0;
};

struct spAnimationStateData {
    const spSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    int mixesCount = 0;
    int mixesCapacity = 0;
    spMixEntry* mixes = nullptr;
};

struct spQueuedReport {
    int type = 0;
    spTrackEntry* entry = nullptr;
    spEvent* event = nullptr;
};

spAnimationStateData* spAnimationStateData_create(const spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* self);
void spAnimationStateData_setMix(spAnimationStateData* self, const spAnimation* from, const spAnimation* to,
                                 float duration);
// Names the data lacks change nothing.
void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration);
// The pair's duration, else the default mix.
float spAnimationStateData_getMix(const spAnimationStateData* self, const spAnimation* from, const spAnimation* to);

// The state does not own its data.
spAnimationState* spAnimationState_create(spAnimationStateData* data);
// Frees every entry still held: the dispose hook runs for each, no listener.
void spAnimationState_dispose(spAnimationState* self);
void spAnimationState_update(spAnimationState* self, float delta);
void spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);
// Null for a negative track or no animation.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop);
spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay);
spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop,
                                                  float delay);
// Null for an empty track or an index outside 0 to trackCount - 1.
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* self, int trackIndex);
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex);
void spAnimationState_clearTracks(spAnimationState* self);

// The process-wide hook called right before an entry is freed (after its
// dispose report, or when its state is disposed). Null removes it.
typedef void (*spTrackEntryDisposeHook)(spTrackEntry* entry);
void spTrackEntry_setDisposeHook(spTrackEntryDisposeHook hook);
spTrackEntryDisposeHook spTrackEntry_getDisposeHook();

// The animation time of the entry (FORMAT.md).
float spTrackEntry_getAnimationTime(const spTrackEntry* self);
