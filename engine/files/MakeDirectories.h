#pragma once
// Makes a folder and the folders above it that are missing. Any thread.

#include <string>

namespace engine {

// 0 when `path` is a directory at the end (made or already there), else the
// errno of the step that failed, with that step's path in `failedAt`. A
// signal that interrupts a step does not fail it: the step is made again.
int makeDirectories(const std::string& path, std::string* failedAt = nullptr);

} // namespace engine
