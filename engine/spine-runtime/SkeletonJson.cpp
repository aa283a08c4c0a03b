/*
 * Turns skeleton JSON, from memory or from a file, into spSkeletonData. Both read calls go through
 * readSkeleton, which parses the text into a rapidjson document with a depth cap, then hands it to
 * the shared builder along with a budget based on the text's length. The outcome stays on the
 * reader, as an error message or a count of bytes made.
 */
#include "engine/foundation/JsonDepthLimit.h"
#include "engine/spine-runtime/AttachmentLoader.h"
#include "engine/spine-runtime/Extension.h"
#include "engine/spine-runtime/ReaderCommon.h"
#include "engine/spine-runtime/SkeletonBuilder.h"
#include "engine/spine-runtime/SkeletonReader.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdlib>
#include <string>

namespace {

using spine_reader::setError;

// `what` names the load in a refusal by its budget.
spSkeletonData* readSkeleton(spSkeletonJson* self, const char* text, int length, const std::string& what) {
    setError(&self->error, "");
    // Cleared before the checks, so an early return below can't leave the previous read's count.
    self->madeBytes = 0;
    // A length of 0 passes here and fails in the parser, as an empty document at offset 0.
    if (!text || length < 0) {
        setError(&self->error, "no skeleton text");
        return nullptr;
    }
    // The document is filled through the capped handler, so the parser's
    // recursion stays within the cap; the parser and its recursive form are
    // those of Document::Parse.
    rapidjson::Document document;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    auto parse = [&](rapidjson::Document& handlerDocument) {
        rapidjson::MemoryStream memory(text, size_t(length));
        // Skips a leading UTF-8 byte order mark.
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        rapidjson::Reader reader;
        engine::JsonDepthLimit handler(handlerDocument, spine_runtime::kMaxDepth);
        result = reader.Parse(input, handler);
        tooDeep = handler.tooDeep();
        // Populate takes the root value only when this is true; otherwise the document stays null.
        return !result.IsError();
    };
    document.Populate(parse);
    // Tested first, since a parse stopped by the handler is also an error, with a vaguer message.
    if (tooDeep) {
        setError(&self->error, "skeleton JSON nested too deeply");
        return nullptr;
    }
    if (result.IsError()) {
        setError(&self->error, std::string("Invalid skeleton JSON at ") + std::to_string(result.Offset()) + ": " +
                                   rapidjson::GetParseError_En(result.Code()));
        return nullptr;
    }
    std::string error;
    engine::LoadBudget budget(size_t(length), what);
    spSkeletonData* data =
        spine_runtime::buildSkeletonData(document, self->attachmentLoader, self->scale, &error, &budget);
    setError(&self->error, error);
    self->madeBytes = data ? budget.made() : 0;
    return data;
}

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
    return readSkeleton(self, text, length, "skeleton JSON");
}

spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path) {
    int length = 0;
    char* text = path ? spHooks_get()->readFile(path, &length) : nullptr;
    if (!text) {
        setError(&self->error, std::string("Unable to read skeleton file: ") + (path ? path : ""));
        return nullptr;
    }
    // The path becomes the budget's name for this load.
    spSkeletonData* data = readSkeleton(self, text, length, path);
    // Runs whether or not the read succeeded; a readFile hook must therefore return malloc memory.
    free(text);
    return data;
}
