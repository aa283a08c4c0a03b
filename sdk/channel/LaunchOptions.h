#pragma once
// The launch options handed to the application delegate and passed on to the
// SDKs and service classes (empty for a plain launch). Plain data.

#include <map>
#include <string>

namespace sdk {

using LaunchOptions = std::map<std::string, std::string>;

} // namespace sdk
