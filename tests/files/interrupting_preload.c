// Preloaded into a program (LD_PRELOAD): a file system that carries a change
// out and then answers EINTR, as a network or FUSE mount can when a signal
// lands while the server works. ENGINE_TEST_INTERRUPT_AFTER_ACTING names the
// calls, "call:end" entries separated by ';' or ',' (call: rename, renameat,
// remove, unlink, unlinkat or opendir): the first call of that kind whose path (a
// rename's new name; for the "at" calls the name within its folder) ends
// with `end` is made and answers -1 (opendir: null) with errno EINTR, once per entry. Each such
// call writes "interrupting fs: <call> <path>" to standard error, so that a
// test can see it came. Every other call passes straight through.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMostEntries = 16 };

struct Entry {
    char call[16];
    char end[240];
    int spent;
};

static struct Entry entries[kMostEntries];
static int entryCount = 0;
static pthread_once_t readOnce = PTHREAD_ONCE_INIT;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static void readEntries(void) {
    const char* text = getenv("ENGINE_TEST_INTERRUPT_AFTER_ACTING");
    if (!text) return;
    char copy[4096];
    snprintf(copy, sizeof(copy), "%s", text);
    char* saved = NULL;
    for (char* item = strtok_r(copy, ";,", &saved); item && entryCount < kMostEntries;
         item = strtok_r(NULL, ";,", &saved)) {
        char* colon = strchr(item, ':');
        if (!colon) continue;
        *colon = '\0';
        struct Entry* e = &entries[entryCount++];
        snprintf(e->call, sizeof(e->call), "%s", item);
        snprintf(e->end, sizeof(e->end), "%s", colon + 1);
    }
}

static int endsWith(const char* text, const char* end) {
    size_t n = strlen(text), m = strlen(end);
    return n >= m && strcmp(text + n - m, end) == 0;
}

// Whether this call is one to interrupt: its entry is then spent.
static int armed(const char* call, const char* path) {
    pthread_once(&readOnce, readEntries);
    int found = 0;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < entryCount && !found; ++i) {
        struct Entry* e = &entries[i];
        if (e->spent || strcmp(e->call, call) != 0 || !path || !endsWith(path, e->end)) continue;
        e->spent = 1;
        found = 1;
    }
    pthread_mutex_unlock(&lock);
    if (found) fprintf(stderr, "interrupting fs: %s %s\n", call, path);
    return found;
}

static int interrupted(int result) {
    (void)result;
    errno = EINTR;
    return -1;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (armed("rename", to)) return interrupted(real(from, to));
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (armed("renameat", to)) return interrupted(real(fromDir, from, toDir, to));
    return real(fromDir, from, toDir, to);
}

int remove(const char* path) {
    static int (*real)(const char*);
    if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
    if (armed("remove", path)) return interrupted(real(path));
    return real(path);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    if (armed("unlink", path)) return interrupted(real(path));
    return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
    static int (*real)(int, const char*, int);
    if (!real) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
    if (armed("unlinkat", path)) return interrupted(real(dir, path, flags));
    return real(dir, path, flags);
}

// A folder opened and closed again: the listing is lost.
DIR* opendir(const char* path) {
    static DIR* (*real)(const char*);
    if (!real) real = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
    if (armed("opendir", path)) {
        DIR* dir = real(path);
        if (dir) closedir(dir);
        errno = EINTR;
        return NULL;
    }
    return real(path);
}
