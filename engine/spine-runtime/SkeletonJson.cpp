#include "engine/spine-runtime/AttachmentLoader.h"
#include "engine/spine-runtime/Extension.h"
#include "engine/spine-runtime/ReaderCommon.h"
#include "engine/spine-runtime/SkeletonBuilder.h"
#include "engine/spine-runtime/SkeletonReader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdlib>
#include <string>

namespace {

// Refuses nesting past the cap before the parser builds anything.
bool depthWithinCap(const char* text, size_t length) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > spine_runtime::kMaxDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

using spine_reader::setError;

} // namespace

spSkeletonJson* spSkeletonJson_create(spAttachmentLoader* loader) {
    return spine_reader::create<spSkeletonJson>(loader);
}

spSkeletonJson* spSkeletonJson_createWithAtlas(spAtlas* atlas) {
    return spine_reader::createWithAtlas<spSkeletonJson>(atlas);
}

void spSkeletonJson_dispose(spSkeletonJson* self) {
    spine_reader::dispose(self);
}

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* text, int length) {
    setError(&self->error, "");
    if (!text || length < 0) {
        setError(&self->error, "no skeleton text");
        return nullptr;
    }
    if (!depthWithinCap(text, size_t(length))) {
        setError(&self->error, "skeleton JSON nested too deeply");
        return nullptr;
    }
    // The nesting is capped above, so the parser's recursion is bounded and
    // its recursive form (faster than the iterative one) is safe.
    rapidjson::Document document;
    document.Parse(text, size_t(length));
    if (document.HasParseError()) {
        setError(&self->error, std::string("Invalid skeleton JSON at ") + std::to_string(document.GetErrorOffset()) +
                                   ": " + rapidjson::GetParseError_En(document.GetParseError()));
        return nullptr;
    }
    std::string error;
    spSkeletonData* data = spine_runtime::buildSkeletonData(document, self->attachmentLoader, self->scale, &error);
    setError(&self->error, error);
    return data;
}

spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path) {
    int length = 0;
    char* text = path ? spHooks_get()->readFile(path, &length) : nullptr;
    if (!text) {
        setError(&self->error, std::string("Unable to read skeleton file: ") + (path ? path : ""));
        return nullptr;
    }
    spSkeletonData* data = spSkeletonJson_readSkeletonData(self, text, length);
    free(text);
    return data;
}
