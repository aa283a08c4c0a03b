#pragma once
// The bundle's translations: "<language>.lproj/Localizable.strings" for the
// device profile's preferred languages, in their order, each also without
// its region and script ("zh-Hans-CN", "zh-Hans", "zh"); the first table
// found answers. Tables in the text form ("key" = "value"; with comments,
// UTF-8 or UTF-16 with a byte-order mark) are read here; XML and binary
// property lists go to engine::PlistValue.
//
// Threads: main thread (file access of the bundle).

#include <map>
#include <string>

namespace engine {

// The translation of `key`, or `key` itself when no table has it.
std::string localizedString(const std::string& key);

// The text form into `out`; false (logged with the line) when it does not parse.
bool parseStringsText(const std::string& text, std::map<std::string, std::string>& out);

} // namespace engine
