// A clock shim for tests, loaded with LD_PRELOAD: the time of day steps back
// one second at every reading (clock_gettime of CLOCK_REALTIME and its coarse
// form, gettimeofday, time), as if someone kept setting the clock back. The
// first reading is the real time. Monotonic clocks are left alone, so code
// on a monotonic clock sees no difference and code on the time of day sees
// time run backwards. Any thread.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stddef.h>
#include <sys/time.h>
#include <time.h>

// Tests look this up (dlsym) to know that the shim is loaded.
int time_of_day_back_shim = 1;

static _Atomic long long last_reading_ns;

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

static clock_gettime_fn real_clock_gettime(void) {
    static _Atomic(clock_gettime_fn) real;
    clock_gettime_fn fn = atomic_load(&real);
    if (!fn) {
        fn = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
        atomic_store(&real, fn);
    }
    return fn;
}

// The next reading of the time of day, in nanoseconds since the epoch.
static long long next_reading(void) {
    struct timespec now;
    if (real_clock_gettime()(CLOCK_REALTIME, &now) != 0) return 0;
    const long long real_ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    long long previous = atomic_load(&last_reading_ns);
    for (;;) {
        const long long next = previous == 0 ? real_ns : previous - 1000000000LL;
        if (atomic_compare_exchange_weak(&last_reading_ns, &previous, next)) return next;
    }
}

int clock_gettime(clockid_t id, struct timespec* ts) {
    if (id != CLOCK_REALTIME && id != CLOCK_REALTIME_COARSE) return real_clock_gettime()(id, ts);
    if (!ts) return real_clock_gettime()(id, ts);
    const long long ns = next_reading();
    ts->tv_sec = (time_t)(ns / 1000000000LL);
    ts->tv_nsec = (long)(ns % 1000000000LL);
    return 0;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz) {
    (void)tz;
    if (!tv) return 0;
    const long long ns = next_reading();
    tv->tv_sec = (time_t)(ns / 1000000000LL);
    tv->tv_usec = (suseconds_t)(ns % 1000000000LL / 1000);
    return 0;
}

time_t time(time_t* out) {
    const time_t seconds = (time_t)(next_reading() / 1000000000LL);
    if (out) *out = seconds;
    return seconds;
}
