#pragma once
// The URL Standard's host parser, for Url: IPv6 in brackets, an opaque host
// of a non-special URL, or a domain (percent-decoded, through IDNA) that is
// an IPv4 address when it ends in a number. Any thread.

#include "platform/net/Url.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::net {

struct ParsedHost {
    Url::HostKind kind = Url::HostKind::None;
    std::string text; // serialized: a domain, an opaque host, dotted IPv4, [IPv6]
    uint32_t ipv4 = 0;
    std::array<uint16_t, 8> ipv6{};
};

// False (the reason in *why) where the standard's host parser fails.
bool parseHost(std::string_view input, bool opaque, ParsedHost* out, std::string* why);

// The standard's "domain to ASCII" with beStrict false: UTS #46 processing
// (ICU's) for a name that needs it, lower-casing for the others.
bool domainToAscii(const std::string& domain, std::string* out, std::string* why);

std::string serializeIpv4(uint32_t address);
std::string serializeIpv6(const std::array<uint16_t, 8>& address);

} // namespace platform::net
