#include "InterruptingFileSystem.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace filetest {

namespace {

struct Armed {
    bool pending = false;
    Call call = Call::Rename;
    std::function<void()> instead;
};
thread_local Armed armed;

// True when this call is the armed one: it is then disarmed.
bool take(Call call)
{
    if (!armed.pending || armed.call != call)
        return false;
    armed.pending = false;
    return true;
}

template <class Function> Function next(const char* name)
{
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
    errno = EINTR;
    return -1;
}

int openWith(const char* path, int flags, va_list args)
{
    using Open = int (*)(const char*, int, ...);
    static Open real = next<Open>("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | __O_TMPFILE))
        mode = va_arg(args, mode_t);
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
}

bool interruptionPending()
{
    return armed.pending;
}

} // namespace filetest

using filetest::Call;

extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static Rename real = filetest::next<Rename>("rename");
    if (filetest::take(Call::Rename))
        return filetest::actThenInterrupt([&] { real(from, to); });
    return real(from, to);
}

extern "C" int remove(const char* path) noexcept
{
    using Remove = int (*)(const char*);
    static Remove real = filetest::next<Remove>("remove");
    if (filetest::take(Call::Remove))
        return filetest::actThenInterrupt([&] { real(path); });
    return real(path);
}

extern "C" int unlink(const char* path) noexcept
{
    using Unlink = int (*)(const char*);
    static Unlink real = filetest::next<Unlink>("unlink");
    if (filetest::take(Call::Unlink))
        return filetest::actThenInterrupt([&] { real(path); });
    return real(path);
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = filetest::openWith(path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = filetest::openWith(path, flags, args);
    va_end(args);
    return fd;
}
