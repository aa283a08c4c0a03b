#pragma once
// System calls a signal cut short are made again. The script engine's
// collector stops the engine thread and the workers that touch script values
// with a signal; a call it lands in can come back with EINTR although the
// handler asks for restarts, and that is no failure of the call. Any thread.
//
// Which calls retryInterrupted may wrap: those that a signal stops before
// they act, or whose repetition finds the same outcome. stat, lstat, fstat;
// open without O_EXCL (with O_CREAT alone the repetition opens the file the
// first attempt made); opendir, fopen for reading; read; write (an
// interrupted write answers EINTR only when it wrote nothing, after a part it
// answers the part's length); fsync; waitpid; mkdir where the caller reads an
// EEXIST by asking whether a directory stands there (makeDirectories).
//
// Not the calls that change names: rename, unlink, remove, rmdir and open
// with O_CREAT|O_EXCL. On a network or FUSE file system the request a signal
// interrupted may have been carried out (the server made the change, the
// answer was lost), and the repetition then fails for work that was done:
// ENOENT for the rename and the removal, EEXIST for the create. Those go
// through the functions at the end, which read the outcome (and so do their
// forms relative to an open folder, renameat and unlinkat).

#include <cerrno>
#include <sys/types.h>
#include <type_traits>

namespace engine {

// The most times one call is made.
inline constexpr int kInterruptedTries = 64;

namespace interrupted {

// Test seam: the next `count` calls through retryInterrupted on the calling
// thread are interrupted once each: their first attempt fails with EINTR
// without being made.
void interruptNextCallsOnThisThread(int count);

// True (and one fewer left) when the seam interrupts this call.
bool takeInjectedFailure();

} // namespace interrupted

// Makes `call` (a system call's form: -1 or a null pointer with errno set on
// failure) until it ends other than by EINTR, at most kInterruptedTries
// times; the last answer and errno stand. *wasInterrupted, when given, tells
// whether any attempt was.
template <class Call>
auto retryInterrupted(Call&& call, bool* wasInterrupted = nullptr) -> decltype(call())
{
    using Result = decltype(call());
    for (int tries = 1;; ++tries) {
        Result result;
        if (tries == 1 && interrupted::takeInjectedFailure()) {
            errno = EINTR;
            if constexpr (std::is_pointer_v<Result>)
                result = nullptr;
            else
                result = Result(-1);
        } else {
            result = call();
        }
        bool failed;
        if constexpr (std::is_pointer_v<Result>)
            failed = result == nullptr;
        else
            failed = result == Result(-1);
        if (failed && errno == EINTR && wasInterrupted)
            *wasInterrupted = true;
        if (!failed || errno != EINTR || tries >= kInterruptedTries)
            return result;
    }
}

// rename(from, to), made again after an interruption. When the repetition
// finds no `from` and `to` is the file `from` was before the call (its device
// and inode), the interrupted attempt renamed it: 0. -1 with errno otherwise.
int renameRetryingInterrupted(const char* from, const char* to);

// renameat(fromDir, from, toDir, to): the same, relative to open folders.
int renameAtRetryingInterrupted(int fromDir, const char* from, int toDir, const char* to);

// remove(path) (a file, or an empty folder), made again after an
// interruption. ENOENT after an interrupted attempt is success: the path is
// gone, which is what was asked.
int removeRetryingInterrupted(const char* path);

// unlink(path) and unlinkat(dir, name, flags) (AT_REMOVEDIR: an empty
// folder): the same.
int unlinkRetryingInterrupted(const char* path);
int unlinkAtRetryingInterrupted(int dir, const char* name, int flags);

// open(path, flags | O_CREAT | O_EXCL, mode), made again after an
// interruption. An EEXIST after an interrupted attempt may be the file that
// attempt made, or another's: the answer stays -1 with EEXIST, and
// *mayBeOwnFile says which case it was, for a caller whose names no one else
// uses to clear its own file.
int createExclusiveRetryingInterrupted(const char* path, int flags, mode_t mode, bool* mayBeOwnFile);

} // namespace engine
