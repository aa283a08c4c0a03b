// libFuzzer targets over the skeleton runtime's readers, one per build of
// this file (SPINE_FUZZ_READER: 0 atlas text, 1 skeleton JSON, 2 binary
// skeleton, 3 the same binary reader seeded with the editor's .skel
// exports). Whatever reads is posed: a skeleton is made, its world
// transforms computed and every skin attachment's world vertices taken.
#include "engine/spine-runtime/Spine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if SPINE_FUZZ_READER != 0
namespace {

// The regions of tests/data/spine/mini.atlas, so that the seeds read.
const char kAtlas[] =
    "mini.png\nsize: 64, 64\nfilter: Nearest, MipMapLinearNearest\nrepeat: x\n"
    "torso\n  xy: 0, 0\n  size: 16, 24\nhead\n  rotate: true\n  xy: 16, 0\n  size: 12, 10\n"
    "cape\n  xy: 32, 0\n  size: 16, 16\nbelly\n  xy: 0, 32\n  size: 32, 16\n"
    "cape-alt\n  rotate: true\n  xy: 32, 32\n  size: 16, 8\n\n"
    "mini2.png\nsize: 32, 32\narm\n  xy: 0, 0\n  size: 8, 16\n  orig: 10, 18\n  offset: 1, 1\n"
    "arm-alt\n  xy: 8, 0\n  size: 8, 16\n\n"
    // The regions of tests/data/spine/editor/fixtures.atlas.
    "fixtures.png\nsize: 64, 64\nsquare\n  xy: 0, 0\n  size: 16, 16\nlimb\n  rotate: 90\n  xy: 16, 0\n  size: 8, 24\n"
    "panel\n  xy: 0, 32\n  size: 24, 24\nskin-a\n  xy: 40, 0\n  size: 16, 16\nskin-b\n  xy: 40, 32\n  size: 16, 16\n";

// Borrows data: the skeleton, mixes and state made here refer to it and are disposed before
// returning, so the caller can free data afterwards. Skins are taken first in the setup pose, then
// each animation moves the same skeleton on from where the last one left it.
void pose(spSkeletonData* data) {
    spSkeleton* skeleton = spSkeleton_create(data);
    // Bone world transforms must exist before any vertices are taken, since those are computed
    // from the slot's bone.
    spSkeleton_updateWorldTransform(skeleton);
    std::vector<float> world;
    for (int s = 0; s < data->skinsCount; ++s) {
        spSkeleton_setSkin(skeleton, data->skins[s]);
        const spSkin* skin = data->skins[s];
        for (int e = 0; e < skin->entriesCount; ++e) {
            spAttachment* attachment = skin->entries[e].attachment;
            spSlot* slot = skeleton->slots[skin->entries[e].slotIndex];
            if (attachment->type == SP_ATTACHMENT_REGION) {
                // Four corners of x and y make 8 floats, written from offset 0 with a stride of 2.
                world.resize(8);
                spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(attachment), slot->bone,
                                                        world.data(), 0, 2);
            } else if (spAttachment_isVertexAttachment(attachment)) {
                auto* v = reinterpret_cast<spVertexAttachment*>(attachment);
                // The length counts floats, not vertices: a mesh of 5 vertices needs 10, which a
                // stride of 2 fills exactly.
                world.resize(size_t(v->worldVerticesLength));
                // The computation reads the slot's state as well as the attachment, so the slot is
                // given this attachment first.
                spSlot_setAttachment(slot, attachment);
                spVertexAttachment_computeWorldVertices(v, slot, 0, v->worldVerticesLength, world.data(), 0, 2);
            }
        }
    }
    // Every animation played a little past its end, so timelines and
    // constraints pose too.
    spAnimationStateData* mixes = spAnimationStateData_create(data);
    spAnimationState* state = spAnimationState_create(mixes);
    for (int a = 0; a < data->animationsCount; ++a) {
        spAnimationState_setAnimation(state, 0, data->animations[a], 1);
        // The steps add up on a looping track: a duration of 1 gives times 0, 0.3 and 1.3, the
        // last wrapping to 0.3 of the second round.
        for (float step : {0.0f, 0.3f, data->animations[a]->duration}) {
            // Update moves the track time, apply writes the pose into the skeleton, and only then
            // can the world transforms follow from it.
            spAnimationState_update(state, step);
            spAnimationState_apply(state, skeleton);
            spSkeleton_updateWorldTransform(skeleton);
        }
    }
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(mixes);
    spSkeleton_dispose(skeleton);
}

} // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // The 1 MiB cap also keeps the casts of size to int below in range.
    if (size > (1u << 20)) {
        return 0;
    }
#if SPINE_FUZZ_READER == 0
    spAtlas* atlas = spAtlas_create(reinterpret_cast<const char*>(bytes), int(size), "dir", nullptr);
    // A null atlas skips the walk.
    for (spAtlasRegion* r = atlas ? atlas->regions : nullptr; r; r = r->next) {
        spAtlas_findRegion(atlas, r->name);
    }
    spAtlas_dispose(atlas);
#else
    // Built on the first input and kept for all later ones, because the attachments read through
    // it refer to its regions.
    static spAtlas* atlas = spAtlas_create(kAtlas, int(strlen(kAtlas)), "", nullptr);
#if SPINE_FUZZ_READER == 1
    spSkeletonJson* reader = spSkeletonJson_createWithAtlas(atlas);
    spSkeletonData* data = spSkeletonJson_readSkeletonData(reader, reinterpret_cast<const char*>(bytes), int(size));
    spSkeletonJson_dispose(reader);
#else
    spSkeletonBinary* reader = spSkeletonBinary_createWithAtlas(atlas);
    spSkeletonData* data = spSkeletonBinary_readSkeletonData(reader, bytes, int(size));
    spSkeletonBinary_dispose(reader);
#endif
    // Null means the reader refused the input, so there is nothing to pose or free.
    if (data) {
        pose(data);
        spSkeletonData_dispose(data);
    }
#endif
    return 0;
}
