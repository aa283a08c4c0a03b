#pragma once
// The one reader for JSON that comes from outside the program (bundle files,
// profiles, script strings). It parses without recursion and refuses a
// document nested deeper than kJsonMaxDepth while reading, so nothing that
// later walks the tree recursively (Accept, conversions to script values)
// can run out of stack. Any thread.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace engine {

// Arrays and objects inside one another; the property lists take the same.
constexpr int kJsonMaxDepth = 512;

// Parses `length` bytes of UTF-8 JSON into `doc`. False, with `doc` null and
// one log line "<what>: ..." naming the error and its byte offset, when the
// text is not one JSON value or nests deeper than kJsonMaxDepth.
bool parseJson(const char* text, size_t length, rapidjson::Document& doc, const char* what);
// The same, with the line's text put into *error (when not null) instead of
// the log: for callers that log it their own way.
bool parseJson(const char* text, size_t length, rapidjson::Document& doc, const char* what, std::string* error);
inline bool parseJson(const std::string& text, rapidjson::Document& doc, const char* what) {
    return parseJson(text.data(), text.size(), doc, what);
}

} // namespace engine
