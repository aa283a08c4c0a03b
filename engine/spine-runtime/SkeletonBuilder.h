#pragma once
// Builds skeleton data from the JSON tree of FORMAT.md, whether it came from
// JSON text or from the binary form: one set of checks for both readers.
// The editor's binary export makes its bone timelines straight from its
// bytes with the record and checks below, and hands them in beside the tree.

#include "engine/foundation/LoadBudget.h"
#include "engine/spine-runtime/SkeletonData.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

struct spAttachmentLoader;

namespace spine_runtime {

// Nesting deeper than this is refused by both readers.
constexpr int kMaxDepth = 32;
// Longest list (and most frames in a timeline) either reader takes.
constexpr int kMaxItems = 65535;

// Timelines made outside the tree, per animation in the tree's order: the
// builder puts each animation's first in its list, where the tree's bone
// timelines go, and owns them from then on; those not taken (a build that
// stopped early) are disposed here.
struct MadeTimelines {
    struct Animation {
        std::vector<spTimeline*> timelines;
        float duration = 0;
    };
    std::vector<Animation> animations;

    MadeTimelines() = default;
    MadeTimelines(const MadeTimelines&) = delete;
    MadeTimelines& operator=(const MadeTimelines&) = delete;
    ~MadeTimelines();
};

// A timeline record with its frames and curves (zeroed: linear) in one
// block, which spTimeline_dispose frees; and the block's bytes.
spTimeline* newTimelineRecord(spTimelineType type, int frameCount, int stride);
size_t timelineRecordBytes(int frameCount, int stride);
// The fault of frame i's time (null when fine): times start at 0 or later
// and never fall.
const char* frameTimeFault(const spTimeline* timeline, int i, float time);
// The fault of a bezier curve's control values (null when fine).
const char* curveFault(const float* curve);

// Null on the first fault, with *error saying what and where. What the
// data is made of counts against the load's budget (the timelines made
// outside the tree were counted where they were made).
spSkeletonData* buildSkeletonData(const rapidjson::Value& root, spAttachmentLoader* loader, float scale,
                                  std::string* error, engine::LoadBudget* budget, MadeTimelines* made = nullptr);

} // namespace spine_runtime
