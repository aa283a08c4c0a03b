#pragma once
// The machine's network interfaces as the kernel lists them (getifaddrs):
// one entry per address. The source of the local IP addresses and of the
// reachability flags; no host is contacted.
// Any thread (each call takes its own snapshot).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct InterfaceAddress {
    std::string name;
    unsigned flags = 0; // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
    int family = 0;     // AF_INET, AF_INET6; 0 for an entry without an address
    std::string address; // text form; empty when it cannot be converted
};

class NetworkInterfaces {
public:
    // Nullopt when the interfaces cannot be listed.
    static std::optional<std::vector<InterfaceAddress>> snapshot();

    // "name/ipv4" or "name/ipv6" -> address text, for the interfaces that are
    // up; a later entry with the same key replaces the earlier one.
    // Nullopt when the list is empty.
    static std::optional<std::map<std::string, std::string>> addressesByKey(const std::vector<InterfaceAddress>& list);

    // Whether an interface name matches a pattern whose trailing '*' matches any rest.
    static bool nameMatches(const std::string& pattern, const std::string& name);
};

} // namespace platform
