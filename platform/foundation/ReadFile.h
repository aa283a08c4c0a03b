#pragma once
// Reads a whole small file (a profile, a replay) into memory. Any thread.

#include <optional>
#include <string>

namespace platform {

// The file's bytes; nothing on failure, with one line naming the call that
// failed (open or read) and its reason (a directory fails at read: "Is a
// directory"). An open or read a signal interrupted is made again.
std::optional<std::string> readFile(const std::string& path);

} // namespace platform
