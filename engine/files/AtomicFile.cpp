#include "engine/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/foundation/StaleTemporaries.h"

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

// "<name>.tmp-<pid>-<n>": the process id of one of our temporaries, or 0.
pid_t temporaryOwner(const char* name)
{
    const char* mark = strstr(name, ".tmp-");
    while (mark && strstr(mark + 1, ".tmp-"))
        mark = strstr(mark + 1, ".tmp-");
    if (!mark || mark == name)
        return 0;
    const char* p = mark + 5;
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 1L << 30)
        pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p++ != '-' || *p < '0' || *p > '9')
        return 0;
    while (*p >= '0' && *p <= '9')
        ++p;
    return *p == '\0' ? static_cast<pid_t>(pid) : 0;
}

// The first write into a folder clears what interrupted writes left there.
void clearOnceFor(const std::string& path)
{
    static std::mutex mutex;
    static std::set<std::string> cleared;
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!cleared.insert(folder).second)
            return;
    }
    clearStaleTemporaries(folder);
}

} // namespace

int clearStaleTemporaries(const std::string& folder)
{
    return removeTemporariesOfEndedProcesses(folder, temporaryOwner);
}

bool write(const std::string& path, const void* bytes, size_t size, unsigned mode)
{
    FAIL_IF(path.empty(), false, "no path to write");
    clearOnceFor(path);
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
