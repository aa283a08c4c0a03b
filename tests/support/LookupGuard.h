#pragma once
// Keeps an SDK test on this machine. Include in exactly one source file of
// a test executable: it defines that executable's own getaddrinfo (found
// before the C library's, also by curl's resolver thread and GLib's, with no
// preloaded library, so it works in the sanitizer builds too). Every name
// asked is recorded; "localhost" and numeric addresses go on to the C
// library, any other name is refused without a lookup and recorded as a
// stray. The open-socket hook refuses and records any address outside
// 127.0.0.0/8 and ::1; install it with platform::net::setOpenSocketHook.
// Fixtures check strays() and refusedSockets() are empty.
//
// Any thread.

#include "tests/support/RealSymbol.h"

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

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                  const struct addrinfo* hints,
                                                                  struct addrinfo** result) {
    using namespace testsupport::lookup;
    {
        std::lock_guard<std::mutex> lock(record().mutex);
        record().names.emplace_back(node ? node : "");
        if (!numericOrLocal(node)) {
            record().strays.emplace_back(node);
            return EAI_NONAME;
        }
    }
    using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static Fn real = testsupport::real<Fn>("getaddrinfo");
    return real(node, service, hints, result);
}
