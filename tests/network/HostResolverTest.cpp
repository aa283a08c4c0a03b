// How host names are looked up for WebSocket connections: a few helper
// threads at once, one lookup per name however many connections wait for
// it, none for a name nobody waits for any more, and a name that answers at
// once never stuck behind names that do not (extra helpers, within a bound).
// This executable's own
// getaddrinfo (below) holds every name under ".held.test" until the test
// lets it go and then answers that it does not exist, so that nothing is
// asked of a real resolver; every other name goes to the C library's.

#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/WebSocket.h"
#include "platform/net/HostResolver.h"
#include "tests/network/NetworkTestSupport.h"
#include "tests/support/RealSymbol.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The held lookups: how many are in getaddrinfo now and at most, and each
// name's calls.
struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int inside = 0;
    int mostInside = 0;
    std::map<std::string, int> calls;

    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        released = false;
        inside = mostInside = 0;
        calls.clear();
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    int callsOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.count(name) ? calls[name] : 0;
    }
    int most() {
        std::lock_guard<std::mutex> lock(mutex);
        return mostInside;
    }
    int insideNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return inside;
    }
};

Held& held() {
    static Held h;
    return h;
}

bool isHeld(const char* node) {
    const std::string name = node ? node : "";
    const std::string suffix = ".held.test";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                  const struct addrinfo* hints,
                                                                  struct addrinfo** result) {
    if (isHeld(node)) {
        Held& h = held();
        std::unique_lock<std::mutex> lock(h.mutex);
        ++h.calls[node];
        h.mostInside = std::max(h.mostInside, ++h.inside);
        h.changed.notify_all();
        h.changed.wait(lock, [&] { return h.released; });
        --h.inside;
        return EAI_NONAME;
    }
    using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static Fn real = testsupport::real<Fn>("getaddrinfo");
    return real(node, service, hints, result);
}

namespace {

using nettest::waitFor;

size_t threadCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

class Events : public engine::network::WebSocket::Delegate {
public:
    void onOpen(engine::network::WebSocket*) override { events.push_back("open"); }
    void onMessage(engine::network::WebSocket*, const engine::network::WebSocket::Data&) override {
        events.push_back("message");
    }
    void onClose(engine::network::WebSocket*) override { events.push_back("close"); }
    void onError(engine::network::WebSocket*, const int&) override { events.push_back("error"); }
    std::vector<std::string> events;
};

class HostLookups : public ::testing::Test {
protected:
    void SetUp() override {
        held().reset();
        scheduler_ = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler_);
    }
    void TearDown() override {
        held().release();
        engine::setEngineScheduler(nullptr);
    }
    template <class Pred>
    bool pump(Pred pred, double seconds = 30) { return nettest::pumpUntil(*scheduler_, pred, seconds); }
    std::shared_ptr<engine::Scheduler> scheduler_;
};

// 300 connections at once to a name that does not answer: one lookup, on
// one helper thread, and every connection fails once the answer comes.
TEST_F(HostLookups, ConnectionsToOneNameShareOneLookup) {
    constexpr int kCount = 300;
    const size_t threadsBefore = threadCount();
    std::vector<std::unique_ptr<Events>> delegates;
    std::vector<engine::network::WebSocket*> sockets;
    for (int i = 0; i < kCount; ++i) {
        delegates.push_back(std::make_unique<Events>());
        sockets.push_back(new engine::network::WebSocket());
        ASSERT_TRUE(sockets.back()->init(*delegates.back(), "ws://one.held.test:9/"));
    }
    ASSERT_TRUE(waitFor([] { return held().insideNow() > 0; }));
    // Time for every connection's command to be taken (a helper per
    // connection would be looking up by now).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(held().callsOf("one.held.test"), 1);
    EXPECT_LE(threadCount(), threadsBefore + 2) << "helper threads for " << kCount << " connections";
    held().release();
    ASSERT_TRUE(pump([&] {
        for (auto& d : delegates) if (d->events.size() < 2) return false;
        return true;
    }, 60));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(delegates[size_t(i)]->events, (std::vector<std::string>{"error", "close"})) << i;
        sockets[size_t(i)]->release();
    }
}

// 20 connections to names that do not answer, then one to a name that
// answers at once (this machine, where the WebSocket peer listens): it opens
// while the 20 are still held, each of them looked up once and on a helper
// of its own within the bound.
TEST_F(HostLookups, ANameThatAnswersOpensWhileSlowNamesWait) {
    testsupport::Peer peer;
    ASSERT_TRUE(peer.start(testsupport::nodePeer("ws_server.js")));
    constexpr int kSlow = 20;
    const size_t threadsBefore = threadCount();
    std::vector<std::unique_ptr<Events>> delegates;
    std::vector<engine::network::WebSocket*> sockets;
    for (int i = 0; i < kSlow + 1; ++i) {
        delegates.push_back(std::make_unique<Events>());
        sockets.push_back(new engine::network::WebSocket());
    }
    for (int i = 0; i < kSlow; ++i)
        ASSERT_TRUE(sockets[size_t(i)]->init(*delegates[size_t(i)], "ws://slow" + std::to_string(i) + ".held.test:9/"));
    ASSERT_TRUE(waitFor([] { return held().insideNow() >= 4; }));
    ASSERT_TRUE(sockets[kSlow]->init(*delegates[kSlow], "ws://localhost:" + std::to_string(peer.port()) + "/"));
    EXPECT_TRUE(pump([&] { return !delegates[kSlow]->events.empty(); }, 20));
    EXPECT_EQ(delegates[kSlow]->events, (std::vector<std::string>{"open"})) << "while the slow names were held";
    EXPECT_TRUE(waitFor([] { return held().insideNow() == kSlow; })) << held().insideNow() << " slow names looked up";
    for (int i = 0; i < kSlow; ++i) EXPECT_EQ(held().callsOf("slow" + std::to_string(i) + ".held.test"), 1) << i;
    EXPECT_LE(threadCount(), threadsBefore + kSlow + 2);
    held().release();
    ASSERT_TRUE(pump([&] {
        for (int i = 0; i < kSlow; ++i) if (delegates[size_t(i)]->events.size() < 2) return false;
        return true;
    }, 60));
    for (int i = 0; i < kSlow; ++i)
        EXPECT_EQ(delegates[size_t(i)]->events, (std::vector<std::string>{"error", "close"})) << i;
    sockets[kSlow]->closeAsync();
    EXPECT_TRUE(pump([&] { return delegates[kSlow]->events.size() == 2; }));
    for (auto* socket : sockets) socket->release();
}

// A resolver must outlive its helpers: one still busy when a test ends (a
// failing run) is left to the process.
struct KeptUntilIdle {
    std::unique_ptr<platform::net::HostResolver>& resolver;
    ~KeptUntilIdle() {
        held().release();
        if (!waitFor([&] { return resolver->threadsRunning() == 0; }, 10)) resolver.release();
    }
};

// A resolver whose answers are kept by request ("none" for a name that does
// not resolve); they outlive the test with any helper left running.
struct Recorded {
    struct Answers {
        std::mutex mutex;
        std::map<uint64_t, std::string> byRequest;
    };
    explicit Recorded(platform::net::HostResolver::Limits limits)
        : answers(std::make_shared<Answers>()),
          resolver(std::make_unique<platform::net::HostResolver>(
              [answers = answers](uint64_t request, const std::string& address) {
                  std::lock_guard<std::mutex> lock(answers->mutex);
                  answers->byRequest[request] = address.empty() ? "none" : address;
              },
              limits)) {
        held().reset();
    }
    // The answer to a request; empty while none came.
    std::string answer(uint64_t request) {
        std::lock_guard<std::mutex> lock(answers->mutex);
        auto it = answers->byRequest.find(request);
        return it == answers->byRequest.end() ? std::string() : it->second;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(answers->mutex);
        return answers->byRequest.size();
    }
    std::shared_ptr<Answers> answers;
    std::unique_ptr<platform::net::HostResolver> resolver;
    KeptUntilIdle kept{resolver};
};

// Names that do not answer take at most mostThreads helper threads, never
// one each; each is looked up once, later ones as helpers come free.
TEST(HostResolver, ManyNamesTakeAFewThreads) {
    Recorded r(platform::net::HostResolver::Limits{4, 4, std::chrono::milliseconds(50)});
    for (uint64_t i = 0; i < 10; ++i) {
        r.resolver->resolve(2 * i, "name" + std::to_string(i) + ".held.test");
        r.resolver->resolve(2 * i + 1, "name" + std::to_string(i) + ".held.test");
    }
    r.resolver->resolve(100, "localhost");
    ASSERT_TRUE(waitFor([] { return held().insideNow() == 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(held().most(), 4);
    EXPECT_LE(r.resolver->threadsRunning(), 4u);
    held().release();
    ASSERT_TRUE(waitFor([&] { return r.count() == 21; }));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(held().callsOf("name" + std::to_string(i) + ".held.test"), 1) << i;
    EXPECT_EQ(r.answer(0), "none");
    EXPECT_EQ(r.answer(100), "127.0.0.1");
    EXPECT_TRUE(waitFor([&] { return r.resolver->threadsRunning() == 0; })) << "helpers left with nothing to do";
}

// Extra helpers: a name waits at most its patience behind lookups that do
// not end (here it is answered while they still wait), and no more than
// mostThreads helpers run however many names are stuck; the rest wait for
// one to come free, and each name is looked up once.
TEST(HostResolver, ExtraHelpersForStuckNamesStopAtTheBound) {
    Recorded r(platform::net::HostResolver::Limits{2, 6, std::chrono::milliseconds(20)});
    for (uint64_t i = 0; i < 3; ++i) r.resolver->resolve(i, "stuck" + std::to_string(i) + ".held.test");
    ASSERT_TRUE(waitFor([] { return held().insideNow() >= 2; }));
    r.resolver->resolve(100, "localhost");
    ASSERT_TRUE(waitFor([&] { return !r.answer(100).empty(); }, 20)) << "behind the stuck names";
    EXPECT_EQ(r.answer(100), "127.0.0.1");
    EXPECT_TRUE(waitFor([] { return held().insideNow() == 3; })); // the one before it too
    // Past the bound: six helpers, each on a stuck name; localhost waits too.
    for (uint64_t i = 3; i < 20; ++i) r.resolver->resolve(i, "stuck" + std::to_string(i) + ".held.test");
    ASSERT_TRUE(waitFor([] { return held().insideNow() == 6; }));
    r.resolver->resolve(101, "localhost");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(held().most(), 6);
    EXPECT_EQ(r.resolver->threadsRunning(), 6u);
    EXPECT_EQ(r.answer(101), "");
    held().release();
    ASSERT_TRUE(waitFor([&] { return r.count() == 22; }));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(held().callsOf("stuck" + std::to_string(i) + ".held.test"), 1) << i;
    EXPECT_EQ(r.answer(101), "127.0.0.1");
    EXPECT_LE(held().most(), 6);
    EXPECT_TRUE(waitFor([&] { return r.resolver->threadsRunning() == 0; })) << "helpers left with nothing to do";
}

// A name nobody waits for any more is not looked up, and cancelled
// requests get no answer.
TEST(HostResolver, CancelledRequestsAreNotLookedUp) {
    held().reset();
    std::mutex mutex;
    std::vector<uint64_t> answered;
    auto resolver = std::make_unique<platform::net::HostResolver>(
        [&](uint64_t request, const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            answered.push_back(request);
        },
        platform::net::HostResolver::Limits{1, 1, std::chrono::milliseconds(50)});
    KeptUntilIdle kept{resolver};
    resolver->resolve(1, "first.held.test");
    ASSERT_TRUE(waitFor([] { return held().insideNow() == 1; }));
    resolver->resolve(2, "second.held.test"); // waits for the one helper
    resolver->resolve(3, "third.held.test");
    resolver->resolve(4, "third.held.test");
    resolver->cancel(2);
    resolver->cancel(3);
    held().release();
    ASSERT_TRUE(waitFor([&] { return resolver->threadsRunning() == 0; }));
    EXPECT_EQ(held().callsOf("second.held.test"), 0);
    EXPECT_EQ(held().callsOf("third.held.test"), 1);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(answered, (std::vector<uint64_t>{1, 4}));
}

} // namespace
