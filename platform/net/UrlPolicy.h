#pragma once
// Which addresses the SDK services, the web-image loader and the SDK's web
// pages may reach, decided before any name lookup: https to any host with a
// name; http only to this machine (127.0.0.0/8, ::1, "localhost"); never an
// empty host or one under ".invalid" (placeholders: the C library and curl
// would ask the machine's resolver about them). Other schemes are not
// judged here.
//
// Any thread (pure functions).

#include <string>

namespace platform::net {

// Whether the host (without brackets or port) names this machine.
bool isLoopbackHost(const std::string& host);
// The host of an absolute URL, lower-cased, without brackets and port;
// empty when there is none.
std::string urlHost(const std::string& url);
// The URL's scheme, lower-cased ("" when it has none).
std::string urlScheme(const std::string& url);
// True when an http or https URL may be reached; false with the reason in
// *why. URLs of other schemes pass (their own rules apply).
bool mayReach(const std::string& url, std::string* why = nullptr);

} // namespace platform::net
