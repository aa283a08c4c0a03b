#pragma once
// Which parsed addresses may be reached, decided on their fields before any
// name lookup (every client parses its text once, with Url, and judges
// what it parsed).
//
// - readAddress: the text as an absolute address, or why not: it does not
//   parse, it is relative (no client has a base of its own to resolve it
//   against), or a tab or newline stood inside its authority as written
//   (the parser drops it, but a game's own reading of the text would name
//   another host).
// - isUsableAddress: never an http(s) or ws(s) address whose host is empty or
//   under ".invalid" (placeholders: the C library and curl would ask the
//   machine's resolver about them). Web views, the web-image loader and
//   every engine client keep to that.
// - mayReach: isUsableAddress, and plain http only to this machine
//   (127.0.0.0/8, ::1, "localhost"): the SDK services, which request http
//   and https only. Other schemes are not judged here.
//
// Any thread (pure functions).

#include "platform/net/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

std::optional<Url> readAddress(std::string_view text, std::string* why = nullptr);

// Whether the host (without brackets or port) is an IPv4 or IPv6 address
// as written, not a name: TLS then checks the address and sends no SNI.
bool isNumericHost(std::string_view host);
// Whether the URL's host names this machine.
bool isLoopbackHost(const Url& url);
// Whether the URL's host is under ".invalid".
bool isPlaceholderHost(const Url& url);

bool isUsableAddress(const Url& url, std::string* why = nullptr);
bool mayReach(const Url& url, std::string* why = nullptr);

// The text read with readAddress, then judged as above; false with the
// reason for text that is no address.
bool isUsableAddress(std::string_view text, std::string* why = nullptr);
bool mayReach(std::string_view text, std::string* why = nullptr);

// The scheme of the text read as an absolute address ("" when it is none).
std::string schemeOf(std::string_view text);

} // namespace platform::net
