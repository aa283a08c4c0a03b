#pragma once
// Which addresses may be reached, decided before any name lookup. Never an
// empty address, nor an http or https address whose host is empty or under
// ".invalid" (placeholders: the C library and curl would ask the machine's
// resolver about them): the web views and the web-image loader keep to that.
// The SDK services' requests also keep plain http to this machine
// (127.0.0.0/8, ::1, "localhost"). Other schemes are not judged here.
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
// False (with the reason in *why) for an empty address or an http or https
// address without a host or with a placeholder host.
bool isUsableAddress(const std::string& url, std::string* why = nullptr);
// isUsableAddress, and plain http only to this machine (the SDK services).
bool mayReach(const std::string& url, std::string* why = nullptr);

} // namespace platform::net
