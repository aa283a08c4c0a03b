#pragma once
// Builds skeleton data from the JSON tree of FORMAT.md, whether it came from
// JSON text or from the binary form: one set of checks for both readers.

#include "engine/spine-runtime/SkeletonData.h"

#include <rapidjson/document.h>

#include <string>

struct spAttachmentLoader;

namespace spine_runtime {

// Nesting deeper than this is refused by both readers.
constexpr int kMaxDepth = 32;

// Null on the first fault, with *error saying what and where.
spSkeletonData* buildSkeletonData(const rapidjson::Value& root, spAttachmentLoader* loader, float scale,
                                  std::string* error);

} // namespace spine_runtime
