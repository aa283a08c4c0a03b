#include "engine/foundation/RetryInterrupted.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace engine {

namespace interrupted {

namespace {
thread_local int injected = 0;
} // namespace

void interruptNextCallsOnThisThread(int count)
{
    injected = count > 0 ? count : 0;
}

bool takeInjectedFailure()
{
    if (injected == 0)
        return false;
    --injected;
    return true;
}

} // namespace interrupted

int renameRetryingInterrupted(const char* from, const char* to)
{
    struct stat source {};
    const bool known = retryInterrupted([&] { return ::lstat(from, &source); }) == 0;
    bool wasInterrupted = false;
    if (retryInterrupted([&] { return std::rename(from, to); }, &wasInterrupted) == 0)
        return 0;
    const int error = errno;
    struct stat target {};
    if (error == ENOENT && wasInterrupted && known && retryInterrupted([&] { return ::lstat(to, &target); }) == 0 &&
        target.st_dev == source.st_dev && target.st_ino == source.st_ino)
        return 0;
    errno = error;
    return -1;
}

int removeRetryingInterrupted(const char* path)
{
    bool wasInterrupted = false;
    if (retryInterrupted([&] { return std::remove(path); }, &wasInterrupted) == 0)
        return 0;
    if (errno == ENOENT && wasInterrupted)
        return 0;
    return -1;
}

int createExclusiveRetryingInterrupted(const char* path, int flags, mode_t mode, bool* mayBeOwnFile)
{
    bool wasInterrupted = false;
    const int fd = retryInterrupted([&] { return ::open(path, flags | O_CREAT | O_EXCL, mode); }, &wasInterrupted);
    if (mayBeOwnFile)
        *mayBeOwnFile = fd < 0 && errno == EEXIST && wasInterrupted;
    return fd;
}

} // namespace engine
