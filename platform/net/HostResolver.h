#pragma once
// Looks host names up (getaddrinfo) off the caller's thread, on at most
// maxThreads helper threads at once, with one lookup in flight per name
// however many requests wait for it: a burst of connections to a name that
// does not answer costs one thread, not one each. Requests of names not yet
// taken wait in order; a cancelled request gets no answer, and a name whose
// requests were all cancelled before its lookup began is not looked up.
// Helper threads end when nothing waits.
//
// Threads: any thread may call resolve and cancel; the answer function runs
// on a helper thread (on the caller's when no thread can be started and none
// runs), once per request not cancelled, and must not call back into the
// resolver. The resolver must outlive its helpers: it is
// made once and never destroyed (a lookup may block for as long as the
// system's resolver does, and nothing waits for it at exit).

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

    HostResolver(Answer answer, size_t maxThreads);
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    void resolve(uint64_t request, const std::string& host);
    void cancel(uint64_t request);

    // Helper threads running now (for tests).
    size_t threadsRunning();

private:
    void work();

    const Answer answer_;
    const size_t maxThreads_;
    std::mutex mutex_;
    // Requests by name: those waiting for a lookup in order (names), and
    // the requests of each name waiting or in flight.
    std::deque<std::string> names_;
    std::map<std::string, std::vector<uint64_t>> waiting_;
    std::map<std::string, std::vector<uint64_t>> inFlight_;
    std::map<uint64_t, std::string> hostOf_; // every request not yet answered
    size_t threads_ = 0;
};

// The numeric address of a host name (IPv4 first, since "localhost" often
// lists ::1 first while servers listen on 127.0.0.1); empty when it does
// not resolve. Blocks for as long as the system's resolver takes.
std::string lookUpHost(const std::string& host);

} // namespace platform::net
