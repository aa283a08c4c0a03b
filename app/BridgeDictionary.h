#pragma once
// Dictionaries handed to scripts through the class-method bridge. Any thread.

#include "platform/runtime/ClassMethodRegistry.h"

#include <map>
#include <string>

namespace app {

// A string-to-string map as a dictionary of strings.
platform::BridgeObject bridgeDictionary(const std::map<std::string, std::string>& entries);

// JSON object text from a script, read as all outside JSON is
// (engine::parseJson, one line on failure), as a dictionary: objects become dictionaries, strings strings, numbers
// numbers ("d"), true and false booleans ("B"), and arrays and null the
// description text other objects cross as: the array's compact JSON text and
// "<null>". Nil when the text is not a JSON object or nests deeper than 512.
platform::BridgeObject bridgeDictionaryFromJson(const std::string& json);

} // namespace app
