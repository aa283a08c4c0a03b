// Files that name one item many times (made by make_reference_files.py when
// a test first needs them): a mesh that linked meshes follow, a long name of the .skel
// string table, a range of the DragonBones binary arrays, an armature that
// slots show again and again. Each load adds under 20 MB of heap at its
// peak or is refused with its text, leaving nothing made; each file's
// one-reference twin loads.

#include "engine/dragonbones-runtime/DataParser.h"
#include "engine/spine-adaptor/EngineAttachmentLoader.h"
#include "engine/spine-runtime/Spine.h"
#include "tests/dragonbones-runtime/PlainParts.h"
#include "tests/skeleton-memory/LoadSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using loadtest::kBound;
using loadtest::peakOf;
using loadtest::readAll;

// The folder holding a shape's file, its twin and the atlas, made when a
// test first asks (each ctest entry runs one test: it makes only its own).
std::string folder(const char* file) {
    static std::map<std::string, std::unique_ptr<loadtest::Folder>> made;
    std::unique_ptr<loadtest::Folder>& files = made[file];
    if (!files) {
        files = std::make_unique<loadtest::Folder>("make_reference_files.py", std::vector<std::string>{file});
    }
    return files->prefix();
}

enum class Reader { SpineJson, SpineSkel, DragonBones, DragonBonesBuild };

struct Shape {
    const char* file;
    const char* twin;
    Reader reader;
    // The armature a build row builds (with its child armatures).
    const char* armature;
    // What the loaded data holds (Spine: skin entries, slots and timeline
    // frames; DragonBones: displays and frames; a build: the armatures made),
    // and the same for the twin.
    int holds;
    int twinHolds;
    // A part of the refusal's text; null when the file loads.
    const char* refusal;
};

const Shape kShapes[] = {
    {"spine_linked_7000.skel", "spine_linked_7000_twin.skel", Reader::SpineSkel, nullptr, 7002, 3, nullptr},
    {"spine_linked_5400.skel", "spine_linked_5400_twin.skel", Reader::SpineSkel, nullptr, 5402, 3, nullptr},
    {"spine_linked_3000.json", "spine_linked_3000_twin.json", Reader::SpineJson, nullptr, 3002, 3, nullptr},
    {"spine_linked_long_slot.json", "spine_linked_long_slot_twin.json", Reader::SpineJson, nullptr, 2002, 3,
     nullptr},
    {"spine_name_keys.skel", "spine_name_keys_twin.skel", Reader::SpineSkel, nullptr, 8001, 2, nullptr},
    {"spine_name_setup.skel", "spine_name_setup_twin.skel", Reader::SpineSkel, nullptr, 8000, 1, nullptr},
    {"spine_name_points.skel", "spine_name_points_twin.skel", Reader::SpineSkel, nullptr, 6001, 2, nullptr},
    {"spine_linked_regions.json", "spine_linked_regions_twin.json", Reader::SpineJson, nullptr, 0, 3,
     "load budget"},
    {"dragonbones_zorder_ske.dbbin", "dragonbones_zorder_twin_ske.dbbin", Reader::DragonBones, nullptr, 5000, 1,
     nullptr},
    {"dragonbones_curve_ske.dbbin", "dragonbones_curve_twin_ske.dbbin", Reader::DragonBones, nullptr, 3500, 1,
     nullptr},
    {"dragonbones_weighted_ske.dbbin", "dragonbones_weighted_twin_ske.dbbin", Reader::DragonBones, nullptr, 4501,
     2, nullptr},
    {"dragonbones_deform_ske.dbbin", "dragonbones_deform_twin_ske.dbbin", Reader::DragonBones, nullptr, 5001, 2,
     nullptr},
    {"dragonbones_meshes_ske.dbbin", "dragonbones_meshes_twin_ske.dbbin", Reader::DragonBones, nullptr, 1500, 1,
     nullptr},
    // The armature of that file: one slot that can show any of the meshes.
    {"dragonbones_meshes_ske.dbbin", "dragonbones_meshes_twin_ske.dbbin", Reader::DragonBonesBuild, "shared", 1, 1,
     nullptr},
    {"dragonbones_nest8_ske.json", "dragonbones_nest8_twin_ske.json", Reader::DragonBonesBuild, "a0", 0, 7,
     "child armatures"},
    {"dragonbones_nest2_ske.json", "dragonbones_nest2_twin_ske.json", Reader::DragonBonesBuild, "a0", 0, 17,
     "child armatures"},
    {"dragonbones_pairs_ske.json", "dragonbones_pairs_twin_ske.json", Reader::DragonBones, nullptr, 0, 2,
     "load budget"},
};

int holdings(const spSkeletonData* data) {
    int count = data->slotsCount;
    for (int s = 0; s < data->skinsCount; ++s) {
        count += data->skins[s]->entriesCount;
    }
    for (int a = 0; a < data->animationsCount; ++a) {
        for (int t = 0; t < data->animations[a]->timelineCount; ++t) {
            count += data->animations[a]->timelines[t]->frameCount;
        }
    }
    return count;
}

int holdings(const dragonBones::DragonBonesData* data) {
    std::size_t count = 0;
    for (const auto& armature : data->armatures) {
        for (const auto& skin : armature.second->skins) {
            for (const auto& slot : skin.second->displays) {
                count += slot.second.size();
            }
        }
        for (const auto& animation : armature.second->animations) {
            for (const dragonBones::TimelineData* timeline : animation.second->timelines) {
                count += timeline->frames.size();
            }
            if (const dragonBones::TimelineData* order = animation.second->getZOrderTimeline()) {
                count += order->frames.size();
            }
        }
    }
    return int(count);
}

// The armature and every child armature its slots hold.
int armatures(const dragonBones::Armature* armature) {
    int count = 1;
    for (const dragonBones::Slot* slot : armature->getSlots()) {
        for (const dragonBones::DisplayEntry& entry : slot->getDisplayList()) {
            count += entry.armature ? armatures(entry.armature) : 0;
        }
    }
    return count;
}

// Runtime objects out of the pool (made and not given back).
std::size_t objectsInUse() {
    std::size_t count = 0;
    for (dragonBones::BaseObject* object : dragonBones::BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

struct Outcome {
    long added = 0;   // the heap's peak above what was in use
    int holds = -1;   // -1: refused
    std::string text; // the reader's error, or what was logged
};

Outcome loadSpine(const std::string& folder, const std::string& path, bool skel) {
    const std::string bytes = readAll(path);
    spAtlas* atlas = spAtlas_createFromFile((folder + "shapes.atlas").c_str(), nullptr);
    EXPECT_TRUE(atlas);
    // The engine's loader: every region and mesh gets its render record.
    EngineAttachmentLoader* loader = EngineAttachmentLoader_create(atlas);
    Outcome out;
    spSkeletonData* data = nullptr;
    out.added = peakOf([&] {
        if (skel) {
            spSkeletonBinary* reader = spSkeletonBinary_create(&loader->super);
            data = spSkeletonBinary_readSkeletonData(reader, reinterpret_cast<const unsigned char*>(bytes.data()),
                                                     int(bytes.size()));
            out.text = reader->error ? reader->error : "";
            spSkeletonBinary_dispose(reader);
        } else {
            spSkeletonJson* reader = spSkeletonJson_create(&loader->super);
            data = spSkeletonJson_readSkeletonData(reader, bytes.data(), int(bytes.size()));
            out.text = reader->error ? reader->error : "";
            spSkeletonJson_dispose(reader);
        }
    });
    if (data) {
        out.holds = holdings(data);
        spSkeletonData_dispose(data);
    }
    spAttachmentLoader_dispose(&loader->super);
    spAtlas_dispose(atlas);
    return out;
}

Outcome loadDragonBones(const std::string& path, const char* build) {
    const std::string bytes = readAll(path);
    Outcome out;
    dragonBones::plain::PlainFactory factory;
    const std::size_t before = objectsInUse();
    testing::internal::CaptureStderr();
    dragonBones::DragonBonesData* data = nullptr;
    dragonBones::Armature* armature = nullptr;
    out.added = peakOf([&] {
        data = factory.parseDragonBonesData(bytes.data(), bytes.size(), "shared");
        armature = build && data ? factory.buildArmature(build, "shared") : nullptr;
    });
    out.text = testing::internal::GetCapturedStderr();
    if (data && !build) {
        out.holds = holdings(data);
    }
    if (armature) {
        out.holds = armatures(armature);
        armature->returnToPoolUnchecked();
    }
    EXPECT_TRUE(!build || data) << path << ": " << out.text;
    factory.clear();
    // A refused load or build leaves no object made.
    EXPECT_EQ(objectsInUse(), before) << path;
    return out;
}

Outcome load(const Shape& shape, const std::string& file) {
    const std::string path = folder(shape.file) + file;
    switch (shape.reader) {
    case Reader::SpineJson: return loadSpine(folder(shape.file), path, false);
    case Reader::SpineSkel: return loadSpine(folder(shape.file), path, true);
    case Reader::DragonBones: return loadDragonBones(path, nullptr);
    case Reader::DragonBonesBuild: return loadDragonBones(path, shape.armature);
    }
    return {};
}

// Cases print as their file.
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.file; }

class SharedReference : public testing::TestWithParam<Shape> {};

TEST_P(SharedReference, LoadsWithinTheBoundOrIsRefusedWithItsText) {
    const Shape& shape = GetParam();
    ASSERT_FALSE(folder(shape.file).empty());
    const Outcome out = load(shape, shape.file);
    RecordProperty("peak", std::to_string(out.added));
    EXPECT_LT(out.added, kBound) << shape.file << " added " << out.added << " bytes at its peak";
    if (shape.refusal) {
        EXPECT_EQ(out.holds, -1) << shape.file;
        EXPECT_NE(out.text.find(shape.refusal), std::string::npos) << shape.file << ": " << out.text;
    } else {
        EXPECT_EQ(out.holds, shape.holds) << shape.file << ": " << out.text;
    }
}

TEST_P(SharedReference, TheOneReferenceTwinLoads) {
    const Shape& shape = GetParam();
    ASSERT_FALSE(folder(shape.file).empty());
    const Outcome out = load(shape, shape.twin);
    RecordProperty("peak", std::to_string(out.added));
    EXPECT_EQ(out.holds, shape.twinHolds) << shape.twin << ": " << out.text;
    EXPECT_LT(out.added, kBound) << shape.twin << " added " << out.added << " bytes at its peak";
}

std::string shapeName(const testing::TestParamInfo<Shape>& info) {
    std::string name = std::string(info.param.file) + (info.param.reader == Reader::DragonBonesBuild ? "_build" : "");
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, SharedReference, testing::ValuesIn(kShapes), shapeName);

} // namespace
