#include "platform/net/HostResolver.h"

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

HostResolver::HostResolver(Answer answer, size_t maxThreads)
    : answer_(std::move(answer)), maxThreads_(std::max<size_t>(maxThreads, 1)) {}

void HostResolver::resolve(uint64_t request, const std::string& host) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hostOf_[request] = host;
        if (auto flying = inFlight_.find(host); flying != inFlight_.end()) {
            flying->second.push_back(request);
            return;
        }
        std::vector<uint64_t>& waiting = waiting_[host];
        if (waiting.empty()) names_.push_back(host);
        waiting.push_back(request);
        if (threads_ >= maxThreads_) return;
        ++threads_;
    }
    try {
        // Detached: the resolver outlives it (see the header).
        std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
        // No thread: a helper already running takes the name; with none,
        // it cannot be looked up.
        std::vector<uint64_t> unanswered;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--threads_ > 0) return;
            for (auto& [name, requests] : waiting_) unanswered.insert(unanswered.end(), requests.begin(), requests.end());
            for (uint64_t r : unanswered) hostOf_.erase(r);
            waiting_.clear();
            names_.clear();
        }
        for (uint64_t r : unanswered) answer_(r, std::string());
    }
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

void HostResolver::work() {
    for (;;) {
        std::string host;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A name whose requests were all cancelled is not looked up.
            while (!names_.empty()) {
                auto entry = waiting_.find(names_.front());
                if (entry != waiting_.end() && !entry->second.empty()) break;
                if (entry != waiting_.end()) waiting_.erase(entry);
                names_.pop_front();
            }
            if (names_.empty()) {
                --threads_;
                return;
            }
            host = std::move(names_.front());
            names_.pop_front();
            auto entry = waiting_.find(host);
            inFlight_[host] = std::move(entry->second);
            waiting_.erase(entry);
        }
        const std::string address = lookUpHost(host);
        std::vector<uint64_t> requests;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto entry = inFlight_.find(host);
            requests = std::move(entry->second);
            inFlight_.erase(entry);
            for (uint64_t request : requests) hostOf_.erase(request);
        }
        for (uint64_t request : requests) answer_(request, address);
    }
}

} // namespace platform::net
