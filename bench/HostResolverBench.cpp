// Host name lookups behind names that take long to answer (the WebSocket
// client's resolver, platform/net/HostResolver.h, with the client's limits):
// how long 1,000 names of 0.2 s each take in all, and how long a name that
// answers at once waits behind 20 names of 2 s. This executable's own
// getaddrinfo takes its time for names under ".slow.bench" and answers that
// they do not exist; every other name goes to the C library's (only
// "localhost" is asked).

#include "platform/net/HostResolver.h"
#include "tests/support/RealSymbol.h"

#include <benchmark/benchmark.h>

#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

bool slowName(const char* node, int* ms) {
    // "<ms>-<n>.slow.bench"
    const std::string name = node ? node : "";
    const std::string suffix = ".slow.bench";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    *ms = std::atoi(name.c_str());
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                  const struct addrinfo* hints,
                                                                  struct addrinfo** result) {
    int ms = 0;
    if (slowName(node, &ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return EAI_NONAME;
    }
    using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static Fn real = testsupport::real<Fn>("getaddrinfo");
    return real(node, service, hints, result);
}

namespace {

using platform::net::HostResolver;

// The client's limits (platform/net/WebSocketClient.cpp).
const HostResolver::Limits kClientLimits{4, 32, std::chrono::milliseconds(50)};

// Counts answers.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    size_t count = 0;
    uint64_t fastAnswered = 0; // the request id of the last fast answer
    void take(uint64_t request) {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        if (request >= (uint64_t(1) << 40)) fastAnswered = request;
        changed.notify_all();
    }
    size_t countNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    template <class Pred>
    void waitUntil(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, pred);
    }
};

// The resolver of both benchmarks and its answers, made once and never
// destroyed (helpers may outlive a run).
struct Measured {
    Answers answers;
    HostResolver resolver{[this](uint64_t request, const std::string&) { answers.take(request); }, kClientLimits};
};
Measured& measured() {
    static auto* m = new Measured();
    return *m;
}

// 1,000 names of 0.2 s each asked at once: the time until every one is
// answered (four helpers in turn took 50 s).
void HostResolverThousandSlowNames(benchmark::State& state) {
    Answers* answers = &measured().answers;
    HostResolver* resolver = &measured().resolver;
    uint64_t next = 0;
    for (auto _ : state) {
        const size_t before = answers->countNow();
        for (int i = 0; i < 1000; ++i) resolver->resolve(++next, "200-" + std::to_string(next) + ".slow.bench");
        answers->waitUntil([&] { return answers->count >= before + 1000; });
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(HostResolverThousandSlowNames)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 20 names of 2 s, then "localhost": the time until localhost is answered
// (four helpers in turn: 10 s). The slow names are left to end before the
// next turn, outside the time.
void HostResolverBehindSlowNames(benchmark::State& state) {
    Answers* answers = &measured().answers;
    HostResolver* resolver = &measured().resolver;
    uint64_t next = 1000000;
    for (auto _ : state) {
        const size_t before = answers->countNow();
        for (int i = 0; i < 20; ++i) resolver->resolve(++next, "2000-" + std::to_string(next) + ".slow.bench");
        const uint64_t fast = (uint64_t(1) << 40) + ++next;
        resolver->resolve(fast, "localhost");
        answers->waitUntil([&] { return answers->fastAnswered == fast; });
        state.PauseTiming();
        answers->waitUntil([&] { return answers->count >= before + 21; });
        state.ResumeTiming();
    }
}
BENCHMARK(HostResolverBehindSlowNames)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
