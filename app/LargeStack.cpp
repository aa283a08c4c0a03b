/*
 * Runs a function on a new thread with a chosen stack size and waits for it, so to the caller it
 * looks like an ordinary call. Arguments and result travel through one Run on the caller's stack.
 */
#include "app/LargeStack.h"

#include "platform/ui/MainThread.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

namespace app {

namespace {

struct Run {
    int (*body)(int, char**);
    int argc;
    char** argv;
    int status;
};

void* runBody(void* argument) {
    auto* run = static_cast<Run*>(argument);
    // Must come before the body, whose main-thread checks would otherwise not recognise this
    // thread.
    platform::ui::adoptMainThread();
    run->status = run->body(run->argc, run->argv);
    return nullptr;
}

} // namespace

int runOnLargeStack(size_t bytes, int (*body)(int, char**), int argc, char** argv) {
    // The new thread uses this object by pointer; that works because pthread_join below holds this
    // frame until the thread has ended.
    Run run{body, argc, argv, 0};
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstacksize(&attributes, bytes);
        pthread_t thread;
        if (error == 0) error = pthread_create(&thread, &attributes, runBody, &run);
        pthread_attr_destroy(&attributes);
        if (error == 0) {
            pthread_join(thread, nullptr);
            return run.status;
        }
    }
    // The pthread calls return their error code, so strerror gets that value and not errno. The
    // shift turns bytes into MiB: 268435456 prints as 256.
    fprintf(stderr, "game-runtime: no thread with a %zu MiB stack (%s); running on the first thread\n", bytes >> 20,
            strerror(error));
    return body(argc, argv);
}

} // namespace app
