#include "engine/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

namespace engine::AtomicFile {

namespace {

bool writeAll(int fd, const void* bytes, size_t size)
{
    auto* next = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        ssize_t written = retryInterrupted([&] { return ::write(fd, next, size); });
        if (written <= 0)
            return false;
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool write(const std::string& path, const void* bytes, size_t size, unsigned mode)
{
    FAIL_IF(path.empty(), false, "no path to write");
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const mode_t newMode = static_cast<mode_t>(mode & 07777);
        bool mayBeOwnFile = false;
        fd = createExclusiveRetryingInterrupted(temp.c_str(), O_WRONLY | O_CLOEXEC, newMode, &mayBeOwnFile);
        if (fd < 0 && errno != EEXIST)
            break;
        // The name is this process's own: the file there is the one the
        // interrupted create made (or a dead process's with this id).
        if (mayBeOwnFile)
            removeRetryingInterrupted(temp.c_str());
    }
    FAIL_IF(fd < 0, false, "cannot create %s: %s", temp.c_str(), strerrordesc_np(errno));

    const char* failed = nullptr;
    if (!writeAll(fd, bytes, size))
        failed = "write";
    else if (retryInterrupted([&] { return ::fsync(fd); }) != 0)
        failed = "fsync";
    int error = errno;
    // Linux frees the descriptor even when close is interrupted: never close
    // it again, and after a good fsync an interruption loses nothing.
    if (::close(fd) != 0 && errno != EINTR && !failed) {
        failed = "close";
        error = errno;
    }
    if (!failed && renameRetryingInterrupted(temp.c_str(), path.c_str()) != 0) {
        failed = "rename";
        error = errno;
    }
    if (failed)
        removeRetryingInterrupted(temp.c_str());
    FAIL_IF(failed, false, "%s of %s failed: %s", failed, path.c_str(), strerrordesc_np(error));
    return true;
}

} // namespace engine::AtomicFile
