/*
 * Looks host names up on detached helper threads and answers requests by number. resolve() files a
 * request under its name and queues the name; a helper in work() takes the front name, moves its
 * requests from waiting_ to inFlight_, looks it up and answers them all. mutex_ guards the tables
 * and both counters, and is released around the lookup, the start of a thread and the answers.
 */
#include "platform/net/HostResolver.h"

#include "engine/foundation/StartThread.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace platform::net {

std::string lookUpHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type, or each address would be listed once for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    std::string v4, v6;
    char text[INET6_ADDRSTRLEN] = {};
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && v4.empty() &&
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text)) {
            v4 = text;
        } else if (ai->ai_family == AF_INET6 && v6.empty() &&
                   inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof text)) {
            v6 = text;
        }
    }
    freeaddrinfo(found);
    return v4.empty() ? v6 : v4;
}

HostResolver::HostResolver(Answer answer, Limits limits) : answer_(std::move(answer)), limits_([&] {
    // Zero threads would leave every name waiting: limits of 0 and 0 become 1 and 1.
    limits.threads = std::max<size_t>(limits.threads, 1);
    limits.mostThreads = std::max(limits.mostThreads, limits.threads);
    return limits;
}()) {}

void HostResolver::resolve(uint64_t request, const std::string& host) {
    std::unique_lock<std::mutex> lock(mutex_);
    hostOf_[request] = host;
    // The name is being looked up already: the request joins and shares that result.
    if (auto flying = inFlight_.find(host); flying != inFlight_.end()) {
        flying->second.push_back(request);
        return;
    }
    std::vector<uint64_t>& waiting = waiting_[host];
    if (waiting.empty()) names_.push_back({host, Clock::now()});
    waiting.push_back(request);
    // Idle helpers are waiting, starting or giving answers; each looks at the queue again before
    // it ends, so the name is not missed.
    if (idle_ > 0) {
        changed_.notify_one();
        return;
    }
    if (startHelperIfNeeded(lock)) return;
    // No thread, and none runs: nothing can look the names up.
    std::vector<uint64_t> unanswered;
    // Takes every waiting name, not just this caller's: others may have queued theirs while the
    // lock was released for the start, counting on that helper.
    for (auto& [name, requests] : waiting_) unanswered.insert(unanswered.end(), requests.begin(), requests.end());
    for (uint64_t r : unanswered) hostOf_.erase(r);
    waiting_.clear();
    names_.clear();
    lock.unlock();
    for (uint64_t r : unanswered) answer_(r, std::string());
}

// True means that the waiting names will be taken, not that a thread was started. The lock is
// released for a while, so callers must not rely on what they read before.
bool HostResolver::startHelperIfNeeded(std::unique_lock<std::mutex>& lock) {
    if (names_.empty() || idle_ > 0 || threads_ >= limits_.mostThreads) return true;
    ++threads_;
    // Counted before the lock is released, so that other callers see a helper coming and do not
    // each start one.
    ++idle_;
    lock.unlock();
    // Detached: the resolver outlives it (see the header).
    const bool started = engine::startDetachedThread("a host name lookup", [this] { work(); });
    lock.lock();
    if (started) return true;
    --threads_;
    --idle_;
    // A helper already running takes the names in time.
    return threads_ > 0;
}

void HostResolver::cancel(uint64_t request) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hostOf_.find(request);
    if (it == hostOf_.end()) return;
    for (auto* table : {&waiting_, &inFlight_}) {
        auto entry = table->find(it->second);
        if (entry != table->end()) std::erase(entry->second, request);
    }
    hostOf_.erase(it);
}

size_t HostResolver::threadsRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

void HostResolver::dropCancelledFront() {
    // A name whose requests were all cancelled is not looked up.
    while (!names_.empty()) {
        // A name can be queued twice, when its requests were all cancelled and a new one came. The
        // first copy takes the entry with it; the second finds none and is dropped here.
        auto entry = waiting_.find(names_.front().host);
        if (entry != waiting_.end() && !entry->second.empty()) return;
        if (entry != waiting_.end()) waiting_.erase(entry);
        names_.pop_front();
    }
}

void HostResolver::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        dropCancelledFront();
        if (names_.empty()) {
            // Under the same lock as the look at the queue: a later resolve() sees this helper
            // gone and starts another.
            --threads_;
            --idle_;
            return;
        }
        // With `threads` lookups under way the next name waits its patience
        // out (or until one ends), then goes on this helper anyway: the
        // lookups under way may be stuck on names that do not answer.
        const size_t busy = threads_ - idle_;
        const Clock::time_point due = names_.front().since + limits_.patience;
        if (busy >= limits_.threads && Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        const std::string host = std::move(names_.front().host);
        names_.pop_front();
        auto entry = waiting_.find(host);
        // Moved without releasing the lock, so resolve() and cancel() find the requests in one
        // table or the other.
        inFlight_[host] = std::move(entry->second);
        waiting_.erase(entry);
        --idle_;
        // The names behind it need a helper that waits with them.
        startHelperIfNeeded(lock);
        lock.unlock();
        const std::string address = lookUpHost(host);
        lock.lock();
        auto flying = inFlight_.find(host);
        // Read after the lookup: requests that joined during it are included, cancelled ones are
        // gone.
        std::vector<uint64_t> requests = std::move(flying->second);
        inFlight_.erase(flying);
        for (uint64_t request : requests) hostOf_.erase(request);
        // Idle again before the answers are given, so a helper waiting out a name's patience can
        // wake and take it at once.
        ++idle_;
        changed_.notify_one();
        lock.unlock();
        for (uint64_t request : requests) answer_(request, address);
        lock.lock();
    }
}

} // namespace platform::net
