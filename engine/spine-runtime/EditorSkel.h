#pragma once
// The animation editor's binary skeleton export (`.skel`, version 3.8),
// decoded into the JSON tree of the editor's skeleton JSON, so the builder
// that reads the JSON checks and builds the data of both (FORMAT.md,
// "Editor binary skeleton"). Main thread only.

#include <rapidjson/document.h>

#include <cstddef>
#include <memory>
#include <string>

namespace spine_runtime {

class EditorSkel {
public:
    // Fills *document from the bytes; false on the first fault, with *error
    // naming the section, the item and the byte. The document refers to
    // strings this decoder keeps: keep it until the data is built.
    bool decode(const unsigned char* bytes, size_t length, rapidjson::Document* document, std::string* error);

private:
    std::unique_ptr<char[]> strings_;
};

} // namespace spine_runtime
