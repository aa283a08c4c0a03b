#pragma once
// Looks host names up (getaddrinfo) off the caller's thread, with one lookup
// in flight per name however many requests wait for it: a burst of
// connections to a name that does not answer costs one thread, not one each.
// Names are taken in order by up to `threads` helpers at once; a name that
// has waited `patience` for one of them (all busy, most likely on names that
// do not answer) gets an extra helper of its own, up to `mostThreads` in
// all, so that a name that resolves at once never waits behind slow ones
// for longer than that (nor behind more than mostThreads - 1 stuck ones). A
// lookup cannot be stopped once it has begun: its thread ends when the
// system's resolver answers. A cancelled request gets no answer, and a name
// whose requests were all cancelled before its lookup began is not looked
// up. Helper threads end when nothing waits.
//
// Threads: any thread may call resolve and cancel; the answer function runs
// on a helper thread (on the caller's when no thread can be started and none
// runs), once per request not cancelled, and must not call back into the
// resolver. The resolver must outlive its helpers: it is
// made once and never destroyed (a lookup may block for as long as the
// system's resolver does, and nothing waits for it at exit).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::net {

class HostResolver {
public:
    // The numeric address of a request's host (IPv4 first), or empty when
    // the name does not resolve.
    using Answer = std::function<void(uint64_t request, const std::string& address)>;

    struct Limits {
        size_t threads = 4;      // lookups at once while names come through in time
        size_t mostThreads = 32; // helper threads at most, those stuck on slow names included
        std::chrono::milliseconds patience{50}; // a name's wait before it gets an extra helper
    };

    HostResolver(Answer answer, Limits limits);
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    void resolve(uint64_t request, const std::string& host);
    void cancel(uint64_t request);

    // Helper threads running now (for tests).
    size_t threadsRunning();

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        std::string host;
        Clock::time_point since;
    };

    void work();
    // Under mutex_: a helper is started when names wait that no idle helper
    // will take, within the bound; false when none could be started.
    bool startHelperIfNeeded(std::unique_lock<std::mutex>& lock);
    void dropCancelledFront();

    const Answer answer_;
    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable changed_; // a lookup ended or a name came: idle helpers look again
    // Requests by name: names waiting for a lookup in order, the requests
    // of each name waiting or in flight.
    std::deque<Waiting> names_;
    std::map<std::string, std::vector<uint64_t>> waiting_;
    std::map<std::string, std::vector<uint64_t>> inFlight_;
    std::map<uint64_t, std::string> hostOf_; // every request not yet answered
    size_t threads_ = 0; // helpers running (or starting)
    size_t idle_ = 0;    // of them, those not in a lookup
};

// The numeric address of a host name (IPv4 first, since "localhost" often
// lists ::1 first while servers listen on 127.0.0.1); empty when it does
// not resolve. Blocks for as long as the system's resolver takes.
std::string lookUpHost(const std::string& host);

} // namespace platform::net
