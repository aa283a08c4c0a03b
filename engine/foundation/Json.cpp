#include "engine/foundation/Json.h"

#include "engine/foundation/Log.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/reader.h>

#include <cstdio>

namespace engine {

namespace {

// Passes SAX events to the document and stops the reader at the first array
// or object one level too deep: the reader's iterative mode keeps its own
// stack on the heap, so the count here is the only bound.
struct DepthLimit {
    rapidjson::Document& doc;
    int depth = 0;
    bool tooDeep = false;

    bool enter() {
        if (++depth <= kJsonMaxDepth) return true;
        tooDeep = true;
        return false;
    }
    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned i) { return doc.Uint(i); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t i) { return doc.Uint64(i); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return enter() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return doc.EndObject(members);
    }
    bool StartArray() { return enter() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return doc.EndArray(elements);
    }
};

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
        DepthLimit limit{target};
        rapidjson::MemoryStream bytes(text, text ? length : 0);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(in, limit);
        tooDeep = limit.tooDeep;
        return !result.IsError();
    };
    doc.SetNull();
    doc.Populate(generate);
    if (!result.IsError()) return true;
    doc.SetNull();
    if (!error) return false;
    char line[256];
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
