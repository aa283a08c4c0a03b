/*
 * Runs rapidjson's reader over a byte buffer and fills a document through a depth-counting
 * handler. The logging overload calls the other with a local string and logs the text left there.
 * That one hands Populate a generator, which copies the parse result and depth flag out because
 * the handler is gone when the message is made.
 */
#include "engine/foundation/Json.h"
#include "engine/foundation/JsonDepthLimit.h"

#include "engine/foundation/Log.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/reader.h>

#include <cstdio>

namespace engine {

namespace {


} // namespace

bool parseJson(const char* text, size_t length, rapidjson::Document& doc, const char* what) {
    std::string error;
    if (parseJson(text, length, doc, what, &error)) return true;
    log("%s", error.c_str());
    return false;
}

bool parseJson(const char* text, size_t length, rapidjson::Document& doc, const char* what, std::string* error) {
    rapidjson::ParseResult result;
    bool tooDeep = false;
    auto generate = [&](rapidjson::Document& target) {
        JsonDepthLimit limit(target, kJsonMaxDepth);
        // A null text is read as zero bytes whatever length says, so it ends in a parse error.
        rapidjson::MemoryStream bytes(text, text ? length : 0);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(in, limit);
        tooDeep = limit.tooDeep();
        return !result.IsError();
    };
    doc.SetNull();
    doc.Populate(generate);
    if (!result.IsError()) return true;
    doc.SetNull();
    if (!error) return false;
    char line[256];
    // A refusing handler gives rapidjson's general termination error, so the flag picks the
    // message that names the cap.
    if (tooDeep) {
        snprintf(line, sizeof line, "%s: JSON nests deeper than %d levels (at offset %zu)", what, kJsonMaxDepth,
                 result.Offset());
    } else {
        snprintf(line, sizeof line, "%s: JSON parse error at offset %zu: %s", what, result.Offset(),
                 rapidjson::GetParseError_En(result.Code()));
    }
    *error = line;
    return false;
}

} // namespace engine
