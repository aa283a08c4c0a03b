/*
 * Repeats rename, removal and exclusive creation after an interruption, and settles what a later
 * failure means, since the interrupted try may already have done the work. Removal then takes a
 * missing name as success, rename compares file identities, and creation reports the doubt to its
 * caller. A separate per-thread counter holds injected failures, which takeInjectedFailure uses up
 * one at a time.
 */
#include "engine/foundation/RetryInterrupted.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// A removal made again after an interruption: ENOENT then is success.
template <class Remove> int removeReadingTheOutcome(Remove remove)
{
    bool wasInterrupted = false;
    if (retryInterrupted(remove, &wasInterrupted) == 0)
        return 0;
    // Without an interruption ENOENT remains an error, as this call cannot have removed the name.
    if (errno == ENOENT && wasInterrupted)
        return 0;
    return -1;
}

} // namespace

int renameRetryingInterrupted(const char* from, const char* to)
{
    return renameAtRetryingInterrupted(AT_FDCWD, from, AT_FDCWD, to);
}

int renameAtRetryingInterrupted(int fromDir, const char* from, int toDir, const char* to)
{
    // The identity is read before the rename, while the old name still exists. Links are not
    // followed because rename moves the link itself.
    struct stat source {};
    const bool known =
        retryInterrupted([&] { return ::fstatat(fromDir, from, &source, AT_SYMLINK_NOFOLLOW); }) == 0;
    bool wasInterrupted = false;
    // rename itself for names of the working folder: a program may wrap it
    // alone (a sanitizer, a test's file system).
    auto rename = [&] {
        return fromDir == AT_FDCWD && toDir == AT_FDCWD ? std::rename(from, to) : ::renameat(fromDir, from, toDir, to);
    };
    if (retryInterrupted(rename, &wasInterrupted) == 0)
        return 0;
    // Saved because the fstatat below can overwrite errno, and the caller must see the rename's
    // own error.
    const int error = errno;
    struct stat target {};
    // The same device and inode at the target show that the earlier try moved the file. If the
    // first fstatat failed there is nothing to compare, and the error stands.
    if (error == ENOENT && wasInterrupted && known &&
        retryInterrupted([&] { return ::fstatat(toDir, to, &target, AT_SYMLINK_NOFOLLOW); }) == 0 &&
        target.st_dev == source.st_dev && target.st_ino == source.st_ino)
        return 0;
    errno = error;
    return -1;
}

int removeRetryingInterrupted(const char* path)
{
    return removeReadingTheOutcome([&] { return std::remove(path); });
}

int unlinkRetryingInterrupted(const char* path)
{
    return removeReadingTheOutcome([&] { return ::unlink(path); });
}

int unlinkAtRetryingInterrupted(int dir, const char* name, int flags)
{
    return removeReadingTheOutcome([&] { return ::unlinkat(dir, name, flags); });
}

int createExclusiveRetryingInterrupted(const char* path, int flags, mode_t mode, bool* mayBeOwnFile)
{
    bool wasInterrupted = false;
    const int fd = retryInterrupted([&] { return ::open(path, flags | O_CREAT | O_EXCL, mode); }, &wasInterrupted);
    // EEXIST after an interruption may come from this call's own earlier try or from another
    // creator. The call still returns -1, and the caller decides.
    if (mayBeOwnFile)
        *mayBeOwnFile = fd < 0 && errno == EEXIST && wasInterrupted;
    return fd;
}

} // namespace engine
