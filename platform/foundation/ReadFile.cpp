/*
 * Reads a file in chunks up to its end and reports either the bytes or the errno. Both public
 * functions go through one reader: readFileContents hands its result on as it is, while readFile
 * logs a failure and reduces the result to an optional.
 */
#include "platform/foundation/ReadFile.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Which call failed, for readFile's line.
FileContents readLogging(const std::string& path, const char** failedCall) {
    FileContents out;
    const int fd = engine::retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
        out.error = errno;
        out.status = out.error == ENOENT || out.error == ENOTDIR ? FileContents::Status::Absent
                                                                   : FileContents::Status::Failed;
        *failedCall = "open";
        return out;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = engine::retryInterrupted([&] { return ::read(fd, chunk, sizeof chunk); });
        if (n < 0) {
            // Saved before close, which may change errno. The status is still its initial Failed.
            out.error = errno;
            ::close(fd);
            // Drops the chunks read before the failure, so a partial file is never handed out.
            out.bytes.clear();
            *failedCall = "read";
            return out;
        }
        // Zero means end of file; a short read does not and the loop goes on. An empty file ends
        // here as Read with no bytes.
        if (n == 0) break;
        out.bytes.append(chunk, size_t(n));
    }
    ::close(fd);
    out.status = FileContents::Status::Read;
    return out;
}

} // namespace

FileContents readFileContents(const std::string& path) {
    const char* failedCall = nullptr;
    return readLogging(path, &failedCall);
}

std::optional<std::string> readFile(const std::string& path) {
    const char* failedCall = nullptr;
    FileContents contents = readLogging(path, &failedCall);
    if (!contents.read()) {
        // Absence is logged too. The reader names the failed call on both of its error returns, so
        // the pointer is set here.
        engine::log("cannot %s %s: %s", failedCall, path.c_str(), strerror(contents.error));
        return std::nullopt;
    }
    return std::move(contents.bytes);
}

} // namespace platform
