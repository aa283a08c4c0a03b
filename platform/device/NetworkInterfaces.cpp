/*
 * Lists the machine's interface addresses and helps callers search them. snapshot copies the
 * kernel's list into plain structs, and addressesByKey reduces such a list to a map of usable
 * addresses. nameMatches is independent of both and tests a name against a pattern.
 */
#include "platform/device/NetworkInterfaces.h"

#include "engine/foundation/Log.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::snapshot() {
    ifaddrs* list = nullptr;
    FAIL_IF(getifaddrs(&list) != 0, std::nullopt, "getifaddrs failed (errno %d)", errno);
    std::vector<InterfaceAddress> result;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        InterfaceAddress entry;
        entry.name = it->ifa_name ? it->ifa_name : "";
        entry.flags = it->ifa_flags;
        // The address pointer may be null. Such entries, and those of other families, are still
        // returned with family 0 and empty text, so their name and flags are not lost.
        if (it->ifa_addr) {
            int family = it->ifa_addr->sa_family;
            char text[INET6_ADDRSTRLEN] = {};
            if (family == AF_INET) {
                entry.family = family;
                const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
                if (inet_ntop(AF_INET, &in->sin_addr, text, INET_ADDRSTRLEN)) entry.address = text;
            } else if (family == AF_INET6) {
                entry.family = family;
                const auto* in6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
                if (inet_ntop(AF_INET6, &in6->sin6_addr, text, INET6_ADDRSTRLEN)) entry.address = text;
            }
        }
        result.push_back(std::move(entry));
    }
    // Frees the whole chain at once, which is fine here because names and addresses were already
    // copied into strings.
    freeifaddrs(list);
    return result;
}

std::optional<std::map<std::string, std::string>> NetworkInterfaces::addressesByKey(
    const std::vector<InterfaceAddress>& list) {
    std::map<std::string, std::string> result;
    for (const InterfaceAddress& entry : list) {
        if (!(entry.flags & IFF_UP) || entry.address.empty()) continue;
        if (entry.family != AF_INET && entry.family != AF_INET6) continue;
        // The family suffix keeps both addresses of one interface: eth0 can hold "eth0/ipv4" and
        // "eth0/ipv6" side by side.
        result[entry.name + (entry.family == AF_INET ? "/ipv4" : "/ipv6")] = entry.address;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

bool NetworkInterfaces::nameMatches(const std::string& pattern, const std::string& name) {
    if (!pattern.empty() && pattern.back() == '*') {
        // Compares only the part before the '*': "en*" matches "enp3s0" but not "eth0". A name
        // shorter than that part does not match, and "*" alone matches every name.
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return pattern == name;
}

} // namespace platform
