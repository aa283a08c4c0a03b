#pragma once
// The application's property list: "Info.plist" of the bundle, read through
// the engine's file access at the moment of use (nothing is cached, as the
// publisher SDK reads its keys afresh on every call). Main thread only.

#include <optional>
#include <string>

namespace sdk {

struct InfoPlist {
    // The text under `key`, or nothing when the file or the key is missing
    // or the value is no text (numbers are given as their text).
    static std::optional<std::string> value(const std::string& key);
};

} // namespace sdk
