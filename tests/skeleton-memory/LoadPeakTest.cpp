// Skeleton files of many small keys beside a large mesh or slot list (made
// by make_quadratic_files.py at the start): each loads holding memory in
// proportion to its bytes, counted as the heap's peak during the load.

#include "engine/dragonbones-runtime/DataParser.h"
#include "engine/spine-runtime/Spine.h"
#include "tests/skeleton-memory/LoadSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loadtest::kBound;
using loadtest::peakOf;
using loadtest::readAll;

// The static local runs the script on the first call and is reused by later ones, so both tests
// read the same files and the folder is removed at process exit. An empty result means the script
// failed, hence each test asserts on it before building a path.
std::string folder() {
    static const loadtest::Folder files("make_quadratic_files.py");
    return files.prefix();
}

// The type and frame count are what the first timeline of the file's single animation must show
// after loading, so a parser that drops keys can't pass by using little memory.
struct SpineCase {
    const char* file;
    int timelineType;
    int frameCount;
};

TEST(SkeletonMemory, SpineKeysCostWhatTheFileGivesThem) {
    ASSERT_FALSE(folder().empty());
    const SpineCase cases[] = {
        {"spine_deform.skel", SP_TIMELINE_DEFORM, 8000},
        {"spine_deform.json", SP_TIMELINE_DEFORM, 8000},
        {"spine_draworder.skel", SP_TIMELINE_DRAWORDER, 8000},
        {"spine_draworder.json", SP_TIMELINE_DRAWORDER, 8000},
        {"spine_events.skel", SP_TIMELINE_EVENT, 8000},
        {"spine_events.json", SP_TIMELINE_EVENT, 8000},
    };
    // Loaded outside the measured call, so its memory is not counted against any file. The
    // skeletons' attachments refer to its regions, so it is disposed only after the last skeleton.
    spAtlas* atlas = spAtlas_createFromFile((std::string(ENGINE_SOURCE_DIR) + "/tests/data/spine/editor/fixtures.atlas").c_str(),
                                            nullptr);
    ASSERT_TRUE(atlas);
    for (const SpineCase& c : cases) {
        const std::string bytes = readAll(folder() + c.file);
        // The size range keeps the bound meaningful: at 700000 bytes, the 20971520 of kBound are
        // about 30 times the file. Spread over 8000 keys that is some 2600 bytes each, so a full
        // copy of a large mesh or slot list per key would exceed it.
        ASSERT_GT(bytes.size(), 100000u) << c.file;
        ASSERT_LT(bytes.size(), 700000u) << c.file;
        const bool binary = std::string(c.file).find(".skel") != std::string::npos;
        spSkeletonData* data = nullptr;
        std::string error;
        // The file's bytes are already in memory and stay out of the count, while the reader is
        // created and disposed inside the call, so its working memory is part of the peak.
        const long added = peakOf([&] {
            if (binary) {
                spSkeletonBinary* reader = spSkeletonBinary_createWithAtlas(atlas);
                data = spSkeletonBinary_readSkeletonData(reader, reinterpret_cast<const unsigned char*>(bytes.data()),
                                                         int(bytes.size()));
                // Copied before the dispose, because the reader owns the text and frees it.
                error = reader->error ? reader->error : "";
                spSkeletonBinary_dispose(reader);
            } else {
                spSkeletonJson* reader = spSkeletonJson_createWithAtlas(atlas);
                data = spSkeletonJson_readSkeletonData(reader, bytes.data(), int(bytes.size()));
                error = reader->error ? reader->error : "";
                spSkeletonJson_dispose(reader);
            }
        });
        ASSERT_TRUE(data) << c.file << ": " << error;
        // Checked fatally because the next line indexes the first animation.
        ASSERT_EQ(data->animationsCount, 1) << c.file;
        const spTimeline* timeline = data->animations[0]->timelines[0];
        EXPECT_EQ(timeline->type, c.timelineType) << c.file;
        EXPECT_EQ(timeline->frameCount, c.frameCount) << c.file;
        EXPECT_LT(added, kBound) << c.file << " (" << bytes.size() << " bytes) added " << added << " bytes at its peak";
        spSkeletonData_dispose(data);
    }
    spAtlas_dispose(atlas);
}

TEST(SkeletonMemory, DragonBonesKeysCostWhatTheFileGivesThem) {
    ASSERT_FALSE(folder().empty());
    using dragonBones::TimelineType;
    const struct {
        const char* file;
        TimelineType type;
    } cases[] = {
        {"dragonbones_deform_ske.json", TimelineType::SlotDeform},
        {"dragonbones_zorder_ske.json", TimelineType::ZOrder},
    };
    for (const auto& c : cases) {
        const std::string bytes = readAll(folder() + c.file);
        ASSERT_GT(bytes.size(), 100000u) << c.file;
        ASSERT_LT(bytes.size(), 500000u) << c.file;
        dragonBones::DragonBonesData* data = nullptr;
        // The parsed data outlives the lambda, so the peak covers what the result keeps as well as
        // the parser's temporary memory.
        const long added = peakOf([&] { data = dragonBones::parseSkeleton(bytes.data(), bytes.size()); });
        ASSERT_TRUE(data) << c.file;
        const dragonBones::ArmatureData* armature = data->getArmature("quadratic");
        ASSERT_TRUE(armature) << c.file;
        ASSERT_EQ(armature->animationNames.size(), 1u) << c.file;
        const dragonBones::AnimationData* animation = armature->getAnimation(armature->animationNames[0]);
        ASSERT_TRUE(animation) << c.file;
        // The draw order timeline has its own accessor, apart from the list that holds the deform
        // timeline. On an empty list, at(0) throws instead of reading out of range.
        const dragonBones::TimelineData* timeline =
            c.type == TimelineType::ZOrder ? animation->getZOrderTimeline() : animation->timelines.at(0);
        ASSERT_TRUE(timeline) << c.file;
        EXPECT_EQ(timeline->type, c.type) << c.file;
        EXPECT_EQ(timeline->frames.size(), 8000u) << c.file;
        EXPECT_LT(added, kBound) << c.file << " (" << bytes.size() << " bytes) added " << added << " bytes at its peak";
        data->returnToPoolUnchecked();
    }
}

} // namespace
