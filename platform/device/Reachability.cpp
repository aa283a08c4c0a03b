/*
 * Answers reachability from the machine's interface list alone. The factories copy an IP address
 * into a new object; a status query takes a fresh interface snapshot, tests whether the stored
 * address is loopback, turns both into flags and the flags into a status. The two conversions are
 * static and keep no state, so they can be run on made-up input, and nothing is cached between
 * queries.
 */
#include "platform/device/Reachability.h"

#include "engine/foundation/Log.h"

#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <new>

namespace engine {

namespace {

bool isCellularName(const std::string& name) {
    for (const char* prefix : {"pdp_ip*", "wwan*", "rmnet*"}) {
        if (platform::NetworkInterfaces::nameMatches(prefix, name)) return true;
    }
    return false;
}

} // namespace

Reachability* Reachability::createWithAddress(const sockaddr* address) {
    FAIL_IF(!address, nullptr, "no address");
    int family = address->sa_family;
    FAIL_IF(family != AF_INET && family != AF_INET6, nullptr, "address family %d is not IP", family);
    sockaddr_storage copy{};
    // Copies just the size that belongs to the family, because the caller's object may be no
    // larger than that; the rest of the storage stays zero.
    std::memcpy(&copy, address, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    Reachability* r = new (std::nothrow) Reachability(copy);
    FAIL_IF(!r, nullptr, "out of memory");
    return r;
}

Reachability* Reachability::createForInternetConnection() {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    return createWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

bool Reachability::isLoopbackTarget() const {
    if (_address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&_address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&_address);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
}

Reachability::Status Reachability::getCurrentReachabilityStatus() const {
    auto interfaces = platform::NetworkInterfaces::snapshot();
    if (!interfaces) return statusFromFlags(0, false);
    return statusFromFlags(flagsFromInterfaces(*interfaces, isLoopbackTarget()));
}

Reachability::Status Reachability::statusFromFlags(uint32_t flags, bool flagsRead) {
    if (!flagsRead || !(flags & kReachable)) return NOT_REACHABLE;
    if (flags & kIsWWAN) return REACHABLE_VIA_WWAN;
    // A connection that comes up by itself counts as reachable even while kConnectionRequired is
    // set: with kReachable and kConnectionOnDemand that gives REACHABLE_VIA_WIFI, but adding
    // kInterventionRequired turns it into NOT_REACHABLE.
    if ((flags & (kConnectionOnTraffic | kConnectionOnDemand)) && !(flags & kInterventionRequired)) {
        return REACHABLE_VIA_WIFI;
    }
    return (flags & kConnectionRequired) ? NOT_REACHABLE : REACHABLE_VIA_WIFI;
}

uint32_t Reachability::flagsFromInterfaces(const std::vector<platform::InterfaceAddress>& interfaces,
                                           bool loopbackTarget) {
    bool any = false;
    // Stays true until a usable non-cellular interface is met: wwan0 alone gives kIsWWAN, wwan0
    // beside eth0 does not. An empty list leaves it true, which is why `any` is tested first.
    bool allCellular = true;
    for (const platform::InterfaceAddress& entry : interfaces) {
        bool usable = (entry.flags & IFF_UP) && (entry.flags & IFF_RUNNING) && !entry.address.empty();
        if (!usable) continue;
        bool loopback = entry.flags & IFF_LOOPBACK;
        if (loopbackTarget && loopback) return kReachable | kIsLocalAddress | kIsDirect;
        if (loopback) continue;
        any = true;
        allCellular = allCellular && isCellularName(entry.name);
    }
    if (loopbackTarget || !any) return 0;
    return allCellular ? (kReachable | kIsWWAN) : kReachable;
}

} // namespace engine
