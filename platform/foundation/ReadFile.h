#pragma once
// Reads a whole small file (a profile, a replay, a trust file) into memory.
// Any thread.

#include <optional>
#include <string>

namespace platform {

// What one read of a whole file found. Only a file that is not there
// (ENOENT or ENOTDIR at open) is Absent; any other failed open or read is
// Failed, with its errno: a failed read is never taken for a missing file.
struct FileContents {
    enum class Status { Read, Absent, Failed };
    Status status = Status::Failed;
    std::string bytes; // empty unless Read
    int error = 0;     // errno of the failed call, 0 when Read
    bool read() const { return status == Status::Read; }
};

// Quiet: the caller says what the outcome means to it. A directory fails at
// read (EISDIR). An open or read a signal interrupted is made again.
FileContents readFileContents(const std::string& path);

// The file's bytes; nothing on failure or absence, with one line naming the
// call that failed (open or read) and its reason.
std::optional<std::string> readFile(const std::string& path);

} // namespace platform
