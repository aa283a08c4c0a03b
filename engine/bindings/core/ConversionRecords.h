#pragma once
// The plain records that the script-value conversions read or fill: the
// downloader's settings and tasks, the hot-update manifest asset, and the
// fields of the skeletal-animation runtime's records that scripts see.
// The subsystems that own these records (downloader, hot update, skeletal
// animation) add their behaviour around them; the field sets here are the
// ones the conversions touch.
// Threads: plain values; any thread.

#include "engine/foundation/MathTypes.h"

#include <cstdint>
#include <string>

namespace engine {

namespace network {

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 6;
    uint32_t timeoutInSeconds = 45;
    std::string tempFileNameSuffix = ".tmp";
};

struct DownloadTask {
    std::string identifier;
    std::string requestURL;
    // Empty for a download into memory.
    std::string storagePath;
};

} // namespace network

namespace extension {

struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed = false;
    // A double: a float loses whole bytes above 16 MiB.
    double size = 0;
    int32_t downloadState = 0;
};

} // namespace extension

} // namespace engine

// Records of the skeletal-animation runtime (C structs, global names as that
// runtime has them). A null record pointer is allowed wherever one is held.

struct spEventData {
    const char* name = nullptr;
    int32_t intValue = 0;
    float floatValue = 0;
    const char* stringValue = nullptr;
};

struct spEvent {
    const spEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    const char* stringValue = nullptr;
};

struct spBoneData {
    int32_t index = 0;
    const char* name = nullptr;
    const spBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    int32_t transformMode = 0;
};

struct spBone {
    const spBoneData* data = nullptr;
    const spBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // The world transform, a 2x3 matrix stored row by row.
    float m00 = 1, m01 = 0, worldX = 0;
    float m10 = 0, m11 = 1, worldY = 0;
};

struct spSkeleton {
    int32_t boneCount = 0;
    int32_t slotCount = 0;
    float time = 0;
    int32_t flipX = 0, flipY = 0;
    float x = 0, y = 0;
};

struct spAttachment {
    const char* name = nullptr;
    int32_t type = 0;
};

struct spSlotData {
    const char* name = nullptr;
    const spBoneData* boneData = nullptr;
    const char* attachmentName = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    int32_t blendMode = 0;
};

struct spSlot {
    const spSlotData* data = nullptr;
    const spBone* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    const spAttachment* attachment = nullptr;
};

struct spTimeline {
    int32_t type = 0;
};

struct spAnimationState {
    int32_t trackCount = 0;
    float timeScale = 1;
};

struct spAnimation {
    const char* name = nullptr;
    float duration = 0;
    int32_t timelineCount = 0;
    spTimeline** timelines = nullptr;
};

// Scripts see a track entry only as the object that stands for it; its
// fields belong to the animation runtime.
struct spTrackEntry {
    int32_t trackIndex = 0;
};
