#pragma once
// What the lookup guard (LookupGuard.h) records: the names asked, the
// strays refused and the sockets refused, and the open-socket hook. A
// fixture shared by several source files of one executable includes this;
// exactly one of them includes LookupGuard.h.
//
// Any thread.

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <mutex>
#include <string>
#include <vector>

namespace testsupport::lookup {

struct Record {
    std::mutex mutex;
    std::vector<std::string> names, strays, refusedSockets;
};

inline Record& record() {
    static Record r;
    return r;
}

inline bool numericOrLocal(const char* node) {
    if (!node) return true;
    std::string name(node);
    if (name == "localhost") return true;
    in_addr v4;
    in6_addr v6;
    return inet_pton(AF_INET, node, &v4) == 1 || inet_pton(AF_INET6, node, &v6) == 1;
}

inline std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(record().mutex);
    return record().names;
}
inline std::vector<std::string> strays() {
    std::lock_guard<std::mutex> lock(record().mutex);
    return record().strays;
}
inline std::vector<std::string> refusedSockets() {
    std::lock_guard<std::mutex> lock(record().mutex);
    return record().refusedSockets;
}
inline void clear() {
    std::lock_guard<std::mutex> lock(record().mutex);
    record().names.clear();
    record().strays.clear();
    record().refusedSockets.clear();
}

// The open-socket hook.
inline bool loopbackSocketsOnly(const struct sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    bool local = false;
    if (address->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(address);
        local = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        local = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    } else {
        local = address->sa_family == AF_UNIX;
    }
    if (!local) {
        std::lock_guard<std::mutex> lock(record().mutex);
        record().refusedSockets.emplace_back(text);
    }
    return local;
}

} // namespace testsupport::lookup
