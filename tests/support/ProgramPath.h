#pragma once
// Where a program named without a folder is found on PATH, as posix_spawnp
// and execvp look for it.

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

// The full path of `name` in the first PATH folder that has it executable;
// empty when none does.
inline std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace testsupport
