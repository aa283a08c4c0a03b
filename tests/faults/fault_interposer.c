// The fault interposer: preloaded into game-runtime (LD_PRELOAD), it counts
// the calls of each kind the runtime makes and fails the k-th one of a
// chosen kind with a chosen error, so that a driver can run a session once
// to count, then once per k (tests/faults/README.md).
//
//   FAULT_KIND    the kind to fail (none: count only): open, read, write,
//                 access, mkdir, rename, unlink, fsync, socket, socketpair,
//                 eventfd, pipe, connect, pthread_create, random, dlopen
//   FAULT_AT      k: the k-th counted call of that kind fails (from 1)
//   FAULT_TIMES   how many counted calls from the k-th on fail (default 1)
//   FAULT_ERRNO   the error: a name (EIO, EINTR, ...) or a number
//   FAULT_PATH    only calls on a path (or a descriptor opened from one)
//                 holding this text count, whatever their kind
//   FAULT_ARM     calls count only once a call named a path holding this
//                 text (a script marks the moment with a file check)
//   FAULT_UNTIL   and no longer once a call named a path holding this text
//   FAULT_COUNTS  a file: "count <kind> <n>" lines written at exit, and a
//                 "failed ..." line written when a call is failed
//   FAULT_PROGRAM the program whose calls count (default game-runtime)
//   FAULT_SKIP    ','-separated name prefixes of shared objects whose own
//                 calls never count (default: kSkippedObjects below)
//
// Which calls count: those the program makes from its main() on, in its own
// process (not a forked child, not another program it starts), that neither
// this library nor an object of FAULT_SKIP makes itself (the caller is the
// object holding the return address), and that reach the C library through
// its exported names (its own internal calls, such as fopen's open, are
// counted as the outer call; a stream's read or write counts only when its
// buffer cannot serve it). The dynamic loader's calls before main, the
// constructors of the libraries it starts with, and writes to standard
// output and error (the log) never count. Any thread.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Tests look this up (dlsym) to know that the interposer is loaded.
int fault_interposer_loaded = 1;

enum Kind {
    K_OPEN, K_READ, K_WRITE, K_ACCESS, K_MKDIR, K_RENAME, K_UNLINK, K_FSYNC, K_SOCKET, K_SOCKETPAIR,
    K_EVENTFD, K_PIPE, K_CONNECT, K_THREAD, K_RANDOM, K_DLOPEN, K_COUNT
};

static const char* const kKindNames[K_COUNT] = {
    "open", "read", "write", "access", "mkdir", "rename", "unlink", "fsync", "socket", "socketpair",
    "eventfd", "pipe", "connect", "pthread_create", "random", "dlopen",
};

// The GL driver stack and the script engine: a failure inside them is
// theirs to handle, and both end the process by design when they cannot
// start a thread or map their code. The web engine's calls are its own too,
// and so are GLib's thread and wake-up starts (g_thread_new and its main
// contexts' wake-up descriptor end the process when refused). An entry
// "name:kind+kind" skips only those kinds of the object's calls.
static const char kSkippedObjects[] =
    "libjavascriptcoregtk,libwebkit2gtk,swrast_dri,kms_swrast_dri,libgallium,libLLVM,libEGL,libGLESv2,libGLX,"
    "libGLdispatch,libglapi,libgbm,libdrm,libvulkan,libxcb,libX11,libwayland,"
    "libglib-2.0:pthread_create+eventfd+pipe";

struct Errno {
    const char* name;
    int value;
};
static const struct Errno kErrnos[] = {
    {"EINTR", EINTR},   {"EIO", EIO},       {"EMFILE", EMFILE},   {"ENFILE", ENFILE}, {"ENOSPC", ENOSPC},
    {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}, {"EACCES", EACCES},   {"EPERM", EPERM},   {"ENOENT", ENOENT},
    {"EBUSY", EBUSY},   {"EROFS", EROFS},   {"ENOBUFS", ENOBUFS}, {"EDQUOT", EDQUOT}, {"ECONNREFUSED", ECONNREFUSED},
    {"ENETUNREACH", ENETUNREACH}, {"ENOSYS", ENOSYS}, {"EEXIST", EEXIST},
};

static const char* errnoName(int value) {
    for (size_t i = 0; i < sizeof kErrnos / sizeof kErrnos[0]; ++i)
        if (kErrnos[i].value == value) return kErrnos[i].name;
    return "?";
}

// ---- Settings, read once main() begins ----

static int target = -1;
static unsigned long failAt = 0, failTimes = 1;
static int failErrno = EIO;
static char pathFilter[256], armText[256], untilText[256], countsFile[512];
static char skipped[32][48];
static unsigned skippedKinds[32]; // a mask of kinds; all of them when none are named
static int skippedCount = 0;
static atomic_int active;  // main() began in the program named
static pid_t mainPid;      // its process
static atomic_int armed;
static atomic_int ended; // FAULT_UNTIL came
static atomic_ulong counts[K_COUNT];
// FAULT_BY_OBJECT=1: counts per calling object too ("object <kind> <name> <n>").
static int byObject;
enum { kObjects = 64 };
static struct {
    _Atomic(const void*) base;
    char name[48];
    atomic_ulong counts[K_COUNT];
} objects[kObjects];


// The next definition of a C library function (after this library's).
#define DEFINE_REAL(ret, name, params)                                         \
    typedef ret(*name##_fn) params;                                            \
    static name##_fn real_##name(void) {                                       \
        static _Atomic(name##_fn) fn;                                          \
        name##_fn f = atomic_load_explicit(&fn, memory_order_acquire);         \
        if (!f) {                                                              \
            f = (name##_fn)dlsym(RTLD_NEXT, #name);                            \
            atomic_store_explicit(&fn, f, memory_order_release);               \
        }                                                                      \
        return f;                                                              \
    }

DEFINE_REAL(int, open, (const char*, int, ...))
DEFINE_REAL(ssize_t, write, (int, const void*, size_t))
DEFINE_REAL(int, close, (int))

// ---- Settings, read once main() begins ----

static void readSettings(const char* program) {
    const char* base = strrchr(program, '/');
    base = base ? base + 1 : program;
    const char* wanted = getenv("FAULT_PROGRAM");
    if (strcmp(base, wanted && *wanted ? wanted : "game-runtime") != 0) return;
    const char* kind = getenv("FAULT_KIND");
    for (int k = 0; kind && k < K_COUNT; ++k)
        if (strcmp(kind, kKindNames[k]) == 0) target = k;
    if (kind && *kind && target < 0) {
        fprintf(stderr, "fault interposer: no kind \"%s\"\n", kind);
        _exit(125);
    }
    const char* text;
    if ((text = getenv("FAULT_AT"))) failAt = strtoul(text, NULL, 10);
    if ((text = getenv("FAULT_TIMES"))) failTimes = strtoul(text, NULL, 10);
    if ((text = getenv("FAULT_ERRNO"))) {
        failErrno = atoi(text);
        for (size_t i = 0; i < sizeof kErrnos / sizeof kErrnos[0]; ++i)
            if (strcmp(text, kErrnos[i].name) == 0) failErrno = kErrnos[i].value;
    }
    snprintf(pathFilter, sizeof pathFilter, "%s", getenv("FAULT_PATH") ? getenv("FAULT_PATH") : "");
    snprintf(armText, sizeof armText, "%s", getenv("FAULT_ARM") ? getenv("FAULT_ARM") : "");
    snprintf(untilText, sizeof untilText, "%s", getenv("FAULT_UNTIL") ? getenv("FAULT_UNTIL") : "");
    snprintf(countsFile, sizeof countsFile, "%s", getenv("FAULT_COUNTS") ? getenv("FAULT_COUNTS") : "");
    char list[1024];
    snprintf(list, sizeof list, "%s", getenv("FAULT_SKIP") ? getenv("FAULT_SKIP") : kSkippedObjects);
    char* saved = NULL;
    for (char* item = strtok_r(list, ",", &saved); item && skippedCount < 32; item = strtok_r(NULL, ",", &saved)) {
        char* kinds = strchr(item, ':');
        unsigned mask = kinds ? 0 : ~0u;
        if (kinds) {
            *kinds++ = '\0';
            char* savedKind = NULL;
            for (char* name = strtok_r(kinds, "+", &savedKind); name; name = strtok_r(NULL, "+", &savedKind))
                for (int k = 0; k < K_COUNT; ++k)
                    if (strcmp(name, kKindNames[k]) == 0) mask |= 1u << k;
        }
        skippedKinds[skippedCount] = mask;
        snprintf(skipped[skippedCount++], sizeof skipped[0], "%s", item);
    }
    byObject = getenv("FAULT_BY_OBJECT") && strcmp(getenv("FAULT_BY_OBJECT"), "1") == 0;
    atomic_store(&armed, armText[0] == '\0');
    mainPid = getpid();
    atomic_store(&active, 1);
}

static void appendToCounts(const char* text) {
    if (!countsFile[0]) return;
    int fd = real_open()(countsFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t unused = real_write()(fd, text, strlen(text));
    (void)unused;
    real_close()(fd);
}

static void writeCounts(void) {
    if (getpid() != mainPid) return;
    char text[64 * K_COUNT];
    size_t used = 0;
    for (int k = 0; k < K_COUNT; ++k)
        used += (size_t)snprintf(text + used, sizeof text - used, "count %s %lu\n", kKindNames[k],
                                 atomic_load(&counts[k]));
    appendToCounts(text);
    for (int i = 0; byObject && i < kObjects && atomic_load(&objects[i].base); ++i) {
        used = 0;
        for (int k = 0; k < K_COUNT; ++k)
            if (atomic_load(&objects[i].counts[k]))
                used += (size_t)snprintf(text + used, sizeof text - used, "object %s %s %lu\n", kKindNames[k],
                                         objects[i].name, atomic_load(&objects[i].counts[k]));
        text[used] = '\0';
        appendToCounts(text);
    }
}

static void countByObject(int kind, const void* caller) {
    Dl_info info;
    if (!dladdr(caller, &info) || !info.dli_fbase) return;
    for (int i = 0; i < kObjects; ++i) {
        const void* base = atomic_load(&objects[i].base);
        if (!base) {
            const void* expected = NULL;
            if (!atomic_compare_exchange_strong(&objects[i].base, &expected, info.dli_fbase) &&
                expected != info.dli_fbase)
                continue;
            if (!expected) {
                const char* slash = info.dli_fname ? strrchr(info.dli_fname, '/') : NULL;
                snprintf(objects[i].name, sizeof objects[i].name, "%s",
                         slash ? slash + 1 : info.dli_fname ? info.dli_fname : "?");
            }
        } else if (base != info.dli_fbase) {
            continue;
        }
        atomic_fetch_add(&objects[i].counts[kind], 1);
        return;
    }
}

// ---- The files behind descriptors (for FAULT_PATH and the report) ----

enum { kTrackedFds = 1024 };
static char fdPaths[kTrackedFds][160];

static void rememberFd(int fd, const char* path) {
    if (fd >= 0 && fd < kTrackedFds) snprintf(fdPaths[fd], sizeof fdPaths[fd], "%s", path ? path : "");
}

static const char* pathOfFd(int fd) { return fd >= 0 && fd < kTrackedFds ? fdPaths[fd] : ""; }

// ---- Whether a call counts, and whether it fails ----

// Per page of code: the page number, a bit that the entry is known, and
// the mask of the kinds whose calls from there never count.
enum { kPages = 4096 };
static _Atomic uint64_t pageCache[kPages];

static int callerSkipped(int kind, const void* address) {
    const uint64_t page = (uint64_t)(uintptr_t)address >> 12;
    uint64_t entry = atomic_load_explicit(&pageCache[page % kPages], memory_order_relaxed);
    if (entry >> 20 != page || !(entry & (1u << 16))) {
        unsigned mask = 0;
        Dl_info info, self;
        if (dladdr(address, &info) && info.dli_fname) {
            const char* base = strrchr(info.dli_fname, '/');
            base = base ? base + 1 : info.dli_fname;
            for (int i = 0; i < skippedCount; ++i)
                if (strncmp(base, skipped[i], strlen(skipped[i])) == 0) mask |= skippedKinds[i];
            // This library's own calls never count.
            if (dladdr((const void*)&callerSkipped, &self) && self.dli_fbase == info.dli_fbase) mask = ~0u;
        }
        entry = page << 20 | 1u << 16 | (mask & 0xFFFFu);
        atomic_store_explicit(&pageCache[page % kPages], entry, memory_order_relaxed);
    }
    return (entry >> kind) & 1;
}

// "object+0xoffset" (and the nearest exported name) of a code address.
static size_t describeAddress(const void* address, char* out, size_t size) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname) return (size_t)snprintf(out, size, "%p", address);
    const char* base = strrchr(info.dli_fname, '/');
    base = base ? base + 1 : info.dli_fname;
    if (info.dli_sname)
        return (size_t)snprintf(out, size, "%s+0x%lx(%s)", base,
                                (unsigned long)((const char*)address - (const char*)info.dli_fbase), info.dli_sname);
    return (size_t)snprintf(out, size, "%s+0x%lx", base, (unsigned long)((const char*)address - (const char*)info.dli_fbase));
}

// The failed call, to standard error and the counts file: its kind, number,
// error, function, path and the callers (the first is the direct caller,
// then the stack as the unwinder reads it).
static void report(int kind, unsigned long n, const char* function, const void* caller, const char* path) {
    char text[4096];
    size_t used = (size_t)snprintf(text, sizeof text, "failed %s %lu %s %s path=%s from ", kKindNames[kind], n,
                                   errnoName(failErrno), function, path ? path : "");
    used += describeAddress((const char*)caller - 1, text + used, sizeof text - used);
    void* frames[24];
    const int depth = backtrace(frames, 24);
    Dl_info self, frame;
    dladdr((const void*)&report, &self);
    for (int i = 1; i < depth && used < sizeof text - 300; ++i) {
        if (dladdr(frames[i], &frame) && frame.dli_fbase == self.dli_fbase) continue;
        text[used++] = ' ';
        used += describeAddress((const char*)frames[i] - 1, text + used, sizeof text - used);
    }
    used += (size_t)snprintf(text + used, sizeof text - used, "\n");
    appendToCounts(text);
    char line[4200];
    snprintf(line, sizeof line, "fault interposer: %s", text);
    ssize_t unused = real_write()(2, line, strlen(line));
    (void)unused;
}

// Whether this call counts and is the one to fail: errno is then set.
static int fails(int kind, const char* path, const void* caller, const char* function) {
    if (!atomic_load_explicit(&active, memory_order_relaxed) || getpid() != mainPid) return 0;
    if (callerSkipped(kind, caller)) return 0;
    if (atomic_load_explicit(&ended, memory_order_relaxed)) return 0;
    if (untilText[0] && path && strstr(path, untilText)) {
        atomic_store(&ended, 1);
        return 0;
    }
    if (!atomic_load_explicit(&armed, memory_order_relaxed)) {
        if (path && strstr(path, armText)) atomic_store(&armed, 1);
        return 0;
    }
    if (pathFilter[0] && (!path || !strstr(path, pathFilter))) return 0;
    const unsigned long n = atomic_fetch_add(&counts[kind], 1) + 1;
    if (byObject) countByObject(kind, caller);
    if (kind != target || n < failAt || n - failAt >= failTimes) return 0;
    report(kind, n, function, caller, path);
    errno = failErrno;
    return 1;
}

#define CALLER __builtin_return_address(0)

static int randomDevice(const char* path) {
    return path && (strcmp(path, "/dev/urandom") == 0 || strcmp(path, "/dev/random") == 0);
}
static int openKind(const char* path) { return randomDevice(path) ? K_RANDOM : K_OPEN; }

// ---- main() ----

typedef int (*main_fn)(int, char**, char**);
static main_fn realMain;

static int mainWithCounting(int argc, char** argv, char** env) {
    readSettings(argc > 0 ? argv[0] : "");
    if (atomic_load(&active)) atexit(writeCounts);
    return realMain(argc, argv, env);
}

int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
    typedef int (*start_fn)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
    start_fn real = (start_fn)dlsym(RTLD_NEXT, "__libc_start_main");
    realMain = main;
    return real(mainWithCounting, argc, argv, init, fini, rtldFini, stackEnd);
}

// ---- open ----

static mode_t modeOf(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

#define WRAP_OPEN(name)                                                        \
    DEFINE_REAL(int, name, (const char*, int, ...))                            \
    int name(const char* path, int flags, ...) {                               \
        va_list ap;                                                            \
        va_start(ap, flags);                                                   \
        mode_t mode = modeOf(flags, ap);                                       \
        va_end(ap);                                                            \
        if (fails(openKind(path), path, CALLER, #name)) return -1;             \
        int fd = real_##name()(path, flags, mode);                             \
        rememberFd(fd, path);                                                  \
        return fd;                                                             \
    }
WRAP_OPEN(open64)
WRAP_OPEN(__open_2)
WRAP_OPEN(__open64_2)

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    if (fails(openKind(path), path, CALLER, "open")) return -1;
    int fd = real_open()(path, flags, mode);
    rememberFd(fd, path);
    return fd;
}

#define WRAP_OPENAT(name)                                                      \
    DEFINE_REAL(int, name, (int, const char*, int, ...))                       \
    int name(int dir, const char* path, int flags, ...) {                      \
        va_list ap;                                                            \
        va_start(ap, flags);                                                   \
        mode_t mode = modeOf(flags, ap);                                       \
        va_end(ap);                                                            \
        if (fails(openKind(path), path, CALLER, #name)) return -1;             \
        int fd = real_##name()(dir, path, flags, mode);                        \
        rememberFd(fd, path);                                                  \
        return fd;                                                             \
    }
WRAP_OPENAT(openat)
WRAP_OPENAT(openat64)
WRAP_OPENAT(__openat_2)
WRAP_OPENAT(__openat64_2)

#define WRAP_CREAT(name)                                                       \
    DEFINE_REAL(int, name, (const char*, mode_t))                              \
    int name(const char* path, mode_t mode) {                                  \
        if (fails(K_OPEN, path, CALLER, #name)) return -1;                     \
        int fd = real_##name()(path, mode);                                    \
        rememberFd(fd, path);                                                  \
        return fd;                                                             \
    }
WRAP_CREAT(creat)
WRAP_CREAT(creat64)

#define WRAP_FOPEN(name)                                                       \
    DEFINE_REAL(FILE*, name, (const char*, const char*))                       \
    FILE* name(const char* path, const char* mode) {                           \
        if (fails(openKind(path), path, CALLER, #name)) return NULL;           \
        FILE* file = real_##name()(path, mode);                                \
        if (file) rememberFd(fileno(file), path);                              \
        return file;                                                           \
    }
WRAP_FOPEN(fopen)
WRAP_FOPEN(fopen64)

DEFINE_REAL(DIR*, opendir, (const char*))
DIR* opendir(const char* path) {
    if (fails(K_OPEN, path, CALLER, "opendir")) return NULL;
    return real_opendir()(path);
}

int close(int fd) {
    rememberFd(fd, NULL);
    return real_close()(fd);
}

DEFINE_REAL(int, fclose, (FILE*))
int fclose(FILE* file) {
    if (file) rememberFd(fileno(file), NULL);
    return real_fclose()(file);
}

// ---- read and write ----

#define WRAP_FD_IO(kind, ret, name, params, args)                              \
    DEFINE_REAL(ret, name, params)                                             \
    WRAP_FD_IO_DEFINED(kind, ret, name, params, args)
#define WRAP_FD_IO_DEFINED(kind, ret, name, params, args)                      \
    ret name params {                                                          \
        if (fd > 2 && fails(kind, pathOfFd(fd), CALLER, #name)) return -1;     \
        return real_##name() args;                                             \
    }
WRAP_FD_IO(K_READ, ssize_t, read, (int fd, void* buf, size_t n), (fd, buf, n))
WRAP_FD_IO(K_READ, ssize_t, __read_chk, (int fd, void* buf, size_t n, size_t room), (fd, buf, n, room))
WRAP_FD_IO(K_READ, ssize_t, pread, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at))
WRAP_FD_IO(K_READ, ssize_t, pread64, (int fd, void* buf, size_t n, off64_t at), (fd, buf, n, at))
WRAP_FD_IO(K_READ, ssize_t, __pread64_chk, (int fd, void* buf, size_t n, off64_t at, size_t room), (fd, buf, n, at, room))
WRAP_FD_IO(K_READ, ssize_t, readv, (int fd, const struct iovec* v, int n), (fd, v, n))
WRAP_FD_IO(K_READ, ssize_t, preadv, (int fd, const struct iovec* v, int n, off_t at), (fd, v, n, at))
WRAP_FD_IO(K_READ, ssize_t, preadv64, (int fd, const struct iovec* v, int n, off64_t at), (fd, v, n, at))
WRAP_FD_IO(K_READ, ssize_t, recv, (int fd, void* buf, size_t n, int flags), (fd, buf, n, flags))
WRAP_FD_IO(K_READ, ssize_t, recvfrom, (int fd, void* buf, size_t n, int flags, struct sockaddr* from, socklen_t* size),
           (fd, buf, n, flags, from, size))
WRAP_FD_IO(K_READ, ssize_t, recvmsg, (int fd, struct msghdr* message, int flags), (fd, message, flags))
WRAP_FD_IO_DEFINED(K_WRITE, ssize_t, write, (int fd, const void* buf, size_t n), (fd, buf, n))
WRAP_FD_IO(K_WRITE, ssize_t, pwrite, (int fd, const void* buf, size_t n, off_t at), (fd, buf, n, at))
WRAP_FD_IO(K_WRITE, ssize_t, pwrite64, (int fd, const void* buf, size_t n, off64_t at), (fd, buf, n, at))
WRAP_FD_IO(K_WRITE, ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n))
WRAP_FD_IO(K_WRITE, ssize_t, pwritev, (int fd, const struct iovec* v, int n, off_t at), (fd, v, n, at))
WRAP_FD_IO(K_WRITE, ssize_t, pwritev64, (int fd, const struct iovec* v, int n, off64_t at), (fd, v, n, at))
WRAP_FD_IO(K_WRITE, ssize_t, send, (int fd, const void* buf, size_t n, int flags), (fd, buf, n, flags))
WRAP_FD_IO(K_WRITE, ssize_t, sendto,
           (int fd, const void* buf, size_t n, int flags, const struct sockaddr* to, socklen_t size),
           (fd, buf, n, flags, to, size))
WRAP_FD_IO(K_WRITE, ssize_t, sendmsg, (int fd, const struct msghdr* message, int flags), (fd, message, flags))
WRAP_FD_IO(K_FSYNC, int, fsync, (int fd), (fd))
WRAP_FD_IO(K_FSYNC, int, fdatasync, (int fd), (fd))

#undef fread_unlocked
#undef fwrite_unlocked
// A stream reads or writes its file only when its buffer cannot serve the
// call (the C library's own read or write, which this library cannot see):
// only such a call counts, and fails as that read or write would, leaving
// the stream's error flag set. A call the buffer serves cannot fail.
static size_t bufferServes(FILE* file, int writing) {
    if (writing) return file->_IO_write_ptr && file->_IO_buf_end > file->_IO_write_ptr
                            ? (size_t)(file->_IO_buf_end - file->_IO_write_ptr) : 0;
    return file->_IO_read_end > file->_IO_read_ptr ? (size_t)(file->_IO_read_end - file->_IO_read_ptr) : 0;
}

#define WRAP_STDIO(kind, name, type)                                           \
    DEFINE_REAL(size_t, name, (type, size_t, size_t, FILE*))                   \
    size_t name(type data, size_t size, size_t n, FILE* file) {                \
        const int fd = fileno(file);                                           \
        if (fd > 2 && size && n && size * n > bufferServes(file, kind == K_WRITE) && \
            fails(kind, pathOfFd(fd), CALLER, #name)) {                        \
            file->_flags |= _IO_ERR_SEEN;                                      \
            return 0;                                                          \
        }                                                                      \
        return real_##name()(data, size, n, file);                             \
    }
WRAP_STDIO(K_READ, fread, void*)
WRAP_STDIO(K_READ, fread_unlocked, void*)
WRAP_STDIO(K_WRITE, fwrite, const void*)
WRAP_STDIO(K_WRITE, fwrite_unlocked, const void*)

// ---- access and stat ----

#define WRAP_PATH(kind, ret, name, params, path, args)                         \
    DEFINE_REAL(ret, name, params)                                             \
    ret name params {                                                          \
        if (fails(kind, path, CALLER, #name)) return -1;                       \
        return real_##name() args;                                             \
    }
WRAP_PATH(K_ACCESS, int, access, (const char* p, int mode), p, (p, mode))
WRAP_PATH(K_ACCESS, int, faccessat, (int dir, const char* p, int mode, int flags), p, (dir, p, mode, flags))
WRAP_PATH(K_ACCESS, int, euidaccess, (const char* p, int mode), p, (p, mode))
WRAP_PATH(K_ACCESS, int, eaccess, (const char* p, int mode), p, (p, mode))
WRAP_PATH(K_ACCESS, int, stat, (const char* p, struct stat* s), p, (p, s))
WRAP_PATH(K_ACCESS, int, stat64, (const char* p, struct stat64* s), p, (p, s))
WRAP_PATH(K_ACCESS, int, lstat, (const char* p, struct stat* s), p, (p, s))
WRAP_PATH(K_ACCESS, int, lstat64, (const char* p, struct stat64* s), p, (p, s))
WRAP_PATH(K_ACCESS, int, fstatat, (int dir, const char* p, struct stat* s, int flags), p, (dir, p, s, flags))
WRAP_PATH(K_ACCESS, int, fstatat64, (int dir, const char* p, struct stat64* s, int flags), p, (dir, p, s, flags))
WRAP_PATH(K_ACCESS, int, statx, (int dir, const char* p, int flags, unsigned mask, struct statx* s), p,
          (dir, p, flags, mask, s))
WRAP_PATH(K_ACCESS, int, __xstat, (int v, const char* p, struct stat* s), p, (v, p, s))
WRAP_PATH(K_ACCESS, int, __xstat64, (int v, const char* p, struct stat64* s), p, (v, p, s))
WRAP_PATH(K_ACCESS, int, __lxstat, (int v, const char* p, struct stat* s), p, (v, p, s))
WRAP_PATH(K_ACCESS, int, __lxstat64, (int v, const char* p, struct stat64* s), p, (v, p, s))
WRAP_PATH(K_ACCESS, int, __fxstatat, (int v, int dir, const char* p, struct stat* s, int flags), p, (v, dir, p, s, flags))
WRAP_PATH(K_ACCESS, int, __fxstatat64, (int v, int dir, const char* p, struct stat64* s, int flags), p,
          (v, dir, p, s, flags))
WRAP_PATH(K_ACCESS, int, fstat, (int fd, struct stat* s), pathOfFd(fd), (fd, s))
WRAP_PATH(K_ACCESS, int, fstat64, (int fd, struct stat64* s), pathOfFd(fd), (fd, s))
WRAP_PATH(K_ACCESS, int, __fxstat, (int v, int fd, struct stat* s), pathOfFd(fd), (v, fd, s))
WRAP_PATH(K_ACCESS, int, __fxstat64, (int v, int fd, struct stat64* s), pathOfFd(fd), (v, fd, s))

// ---- names: mkdir, rename, unlink ----

WRAP_PATH(K_MKDIR, int, mkdir, (const char* p, mode_t mode), p, (p, mode))
WRAP_PATH(K_MKDIR, int, mkdirat, (int dir, const char* p, mode_t mode), p, (dir, p, mode))
WRAP_PATH(K_RENAME, int, rename, (const char* from, const char* p), p, (from, p))
WRAP_PATH(K_RENAME, int, renameat, (int fromDir, const char* from, int dir, const char* p), p, (fromDir, from, dir, p))
WRAP_PATH(K_RENAME, int, renameat2, (int fromDir, const char* from, int dir, const char* p, unsigned flags), p,
          (fromDir, from, dir, p, flags))
WRAP_PATH(K_UNLINK, int, unlink, (const char* p), p, (p))
WRAP_PATH(K_UNLINK, int, unlinkat, (int dir, const char* p, int flags), p, (dir, p, flags))
WRAP_PATH(K_UNLINK, int, remove, (const char* p), p, (p))
WRAP_PATH(K_UNLINK, int, rmdir, (const char* p), p, (p))

// ---- descriptors: socket, socketpair, eventfd, pipe, connect ----

#define WRAP_NEW_FD(kind, name, params, label, args)                           \
    DEFINE_REAL(int, name, params)                                             \
    int name params {                                                          \
        if (fails(kind, NULL, CALLER, #name)) return -1;                       \
        int fd = real_##name() args;                                           \
        rememberFd(fd, label);                                                 \
        return fd;                                                             \
    }
WRAP_NEW_FD(K_SOCKET, socket, (int domain, int type, int protocol), "socket", (domain, type, protocol))
WRAP_NEW_FD(K_EVENTFD, eventfd, (unsigned int value, int flags), "eventfd", (value, flags))

DEFINE_REAL(int, socketpair, (int, int, int, int[2]))
int socketpair(int domain, int type, int protocol, int fds[2]) {
    if (fails(K_SOCKETPAIR, NULL, CALLER, "socketpair")) return -1;
    int result = real_socketpair()(domain, type, protocol, fds);
    if (result == 0) rememberFd(fds[0], "socketpair"), rememberFd(fds[1], "socketpair");
    return result;
}

DEFINE_REAL(int, pipe, (int[2]))
int pipe(int fds[2]) {
    if (fails(K_PIPE, NULL, CALLER, "pipe")) return -1;
    int result = real_pipe()(fds);
    if (result == 0) rememberFd(fds[0], "pipe"), rememberFd(fds[1], "pipe");
    return result;
}

DEFINE_REAL(int, pipe2, (int[2], int))
int pipe2(int fds[2], int flags) {
    if (fails(K_PIPE, NULL, CALLER, "pipe2")) return -1;
    int result = real_pipe2()(fds, flags);
    if (result == 0) rememberFd(fds[0], "pipe"), rememberFd(fds[1], "pipe");
    return result;
}

DEFINE_REAL(int, connect, (int, const struct sockaddr*, socklen_t))
int connect(int fd, const struct sockaddr* address, socklen_t size) {
    if (fails(K_CONNECT, pathOfFd(fd), CALLER, "connect")) return -1;
    return real_connect()(fd, address, size);
}

// ---- threads, random bytes, libraries ----

DEFINE_REAL(int, pthread_create, (pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    if (fails(K_THREAD, NULL, CALLER, "pthread_create")) return failErrno;
    return real_pthread_create()(thread, attr, start, arg);
}

DEFINE_REAL(ssize_t, getrandom, (void*, size_t, unsigned))
ssize_t getrandom(void* buffer, size_t size, unsigned flags) {
    if (fails(K_RANDOM, NULL, CALLER, "getrandom")) return -1;
    return real_getrandom()(buffer, size, flags);
}

DEFINE_REAL(int, getentropy, (void*, size_t))
int getentropy(void* buffer, size_t size) {
    if (fails(K_RANDOM, NULL, CALLER, "getentropy")) return -1;
    return real_getentropy()(buffer, size);
}

// A refused load leaves dlerror() a text, as a missing file would.
DEFINE_REAL(void*, dlopen, (const char*, int))
void* dlopen(const char* path, int flags) {
    if (fails(K_DLOPEN, path, CALLER, "dlopen")) {
        real_dlopen()("/nonexistent/fault-interposer-refused.so", RTLD_NOW);
        return NULL;
    }
    return real_dlopen()(path, flags);
}

DEFINE_REAL(void*, dlmopen, (Lmid_t, const char*, int))
void* dlmopen(Lmid_t list, const char* path, int flags) {
    if (fails(K_DLOPEN, path, CALLER, "dlmopen")) {
        real_dlopen()("/nonexistent/fault-interposer-refused.so", RTLD_NOW);
        return NULL;
    }
    return real_dlmopen()(list, path, flags);
}
