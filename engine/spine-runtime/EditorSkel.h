#pragma once
// The animation editor's binary skeleton export (`.skel`, version 3.8),
// decoded into the JSON tree of the editor's skeleton JSON, so the builder
// that reads the JSON checks and builds the data of both (FORMAT.md,
// "Editor binary skeleton"). The bone timelines, most of a file's bytes,
// are made straight into their records with the builder's record and
// checks, and handed to it beside the tree. Main thread only.

#include "engine/spine-runtime/SkeletonBuilder.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <memory>
#include <string>

namespace spine_runtime {

class EditorSkel {
public:
    // Fills *document from the bytes and timelines() with the bone
    // timelines (translations times scale, counted against the budget);
    // false on the first fault, with *error naming the section, the item
    // and the byte, or the budget's refusal. The document refers to strings
    // this decoder keeps: keep it until the data is built.
    bool decode(const unsigned char* bytes, size_t length, float scale, rapidjson::Document* document,
                std::string* error, engine::LoadBudget* budget);
    // For buildSkeletonData, which takes them.
    MadeTimelines* timelines() { return &timelines_; }

private:
    std::unique_ptr<char[]> strings_;
    MadeTimelines timelines_;
};

} // namespace spine_runtime
