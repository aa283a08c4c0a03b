/*
 * Puts wrappers over several C library functions and lets a test make the next call of one kind go
 * wrong. The arming functions fill the thread's `armed` record; each wrapper asks take() whether
 * it is the call meant, then either answers from that record or passes on to the real function
 * found by dlsym. An arming serves one call, and a new one replaces whatever was armed before.
 */
#include "InterruptingFileSystem.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace filetest {

namespace {

struct Armed {
    bool pending = false;
    Call call = Call::Rename;
    std::function<void()> instead;
    int error = 0; // fails with it without acting; 0: acts, then EINTR
    std::string pathEnd;
};
thread_local Armed armed;

// True when this call is the armed one: it is then disarmed.
bool take(Call call, const char* path = nullptr)
{
    if (!armed.pending || armed.call != call)
        return false;
    // Compares the end of the path, so an empty `pathEnd` fits every path. Checking the sizes
    // first keeps the subtraction from wrapping, and a path that does not fit leaves the call
    // armed.
    if (path) {
        const std::string text(path);
        if (text.size() < armed.pathEnd.size() ||
            text.compare(text.size() - armed.pathEnd.size(), armed.pathEnd.size(), armed.pathEnd) != 0)
            return false;
    }
    // Cleared before anything runs, so a replacement that uses the same functions gets the real
    // ones. The other fields stay readable for the caller.
    armed.pending = false;
    return true;
}

template <class Function> Function next(const char* name)
{
    // RTLD_NEXT skips this program's own definition; an ordinary lookup could find the wrapper
    // again and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Makes the call (or the replacement), then answers as interrupted.
template <class Make> int actThenInterrupt(Make make)
{
    std::function<void()> instead = std::move(armed.instead);
    if (instead)
        instead();
    else
        make();
    // Set last, because the call or its replacement may change errno.
    errno = EINTR;
    return -1;
}

// The call as the C library makes it, or made and then interrupted when it is
// the armed one.
template <class Result, class... Args> Result passOrInterrupt(Call call, Result (*real)(Args...), Args... args)
{
    if (take(call)) {
        if (armed.error) {
            errno = armed.error;
            return -1;
        }
        return actThenInterrupt([&] { real(args...); });
    }
    return real(args...);
}

int openWith(const char* path, int flags, va_list args)
{
    using Open = int (*)(const char*, int, ...);
    static Open real = next<Open>("open");
    mode_t mode = 0;
    // A caller passes the mode only with these flags; reading the argument without them would be
    // undefined.
    if (flags & (O_CREAT | __O_TMPFILE))
        mode = va_arg(args, mode_t);
    if (take(Call::Open, path)) {
        errno = armed.error;
        return -1;
    }
    // Both flags are needed: a plain O_CREAT open passes through and leaves CreateExclusive armed.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && take(Call::CreateExclusive)) {
        return actThenInterrupt([&] {
            int fd = real(path, flags, mode);
            if (fd >= 0)
                ::close(fd);
        });
    }
    return real(path, flags, mode);
}

} // namespace

void interruptAfterActing(Call call, std::function<void()> instead)
{
    armed.pending = true;
    armed.call = call;
    armed.instead = std::move(instead);
    // Zero is what makes passOrInterrupt act first instead of failing outright.
    armed.error = 0;
    armed.pathEnd.clear();
}

void failNext(Call call, int error, const char* pathEnd)
{
    armed.pending = true;
    armed.call = call;
    armed.instead = nullptr;
    armed.error = error;
    armed.pathEnd = pathEnd;
}

bool interruptionPending()
{
    return armed.pending;
}

} // namespace filetest

using filetest::Call;

extern "C" int rename(const char* from, const char* to) noexcept
{
    static auto real = filetest::next<int (*)(const char*, const char*)>("rename");
    return filetest::passOrInterrupt(Call::Rename, real, from, to);
}

extern "C" int remove(const char* path) noexcept
{
    static auto real = filetest::next<int (*)(const char*)>("remove");
    return filetest::passOrInterrupt(Call::Remove, real, path);
}

extern "C" int fsync(int fd)
{
    static auto real = filetest::next<int (*)(int)>("fsync");
    return filetest::passOrInterrupt(Call::Sync, real, fd);
}

extern "C" int fdatasync(int fd)
{
    static auto real = filetest::next<int (*)(int)>("fdatasync");
    return filetest::passOrInterrupt(Call::Sync, real, fd);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t at)
{
    static auto real = filetest::next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return filetest::passOrInterrupt(Call::Write, real, fd, bytes, size, at);
}

extern "C" int open(const char* path, int flags, ...)
{
    // C cannot forward `...` to another function, so the optional mode travels as a va_list.
    va_list args;
    va_start(args, flags);
    int fd = filetest::openWith(path, flags, args);
    va_end(args);
    return fd;
}

// The same function under the name of the large-file interface.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

// Fontconfig reads a font folder through it.
extern "C" DIR* opendir(const char* path)
{
    static auto real = filetest::next<DIR* (*)(const char*)>("opendir");
    if (filetest::take(Call::OpenDir, path)) {
        errno = filetest::armed.error;
        return nullptr;
    }
    return real(path);
}
