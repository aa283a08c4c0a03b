#pragma once
// Which addresses may be reached, decided before any name lookup. Never an
// empty address, nor an http or https address whose host is empty or under
// ".invalid" (placeholders: the C library and curl would ask the machine's
// resolver about them): the web views and the web-image loader keep to that.
// The SDK services' requests also keep plain http to this machine
// (127.0.0.0/8, ::1, "localhost"). Other schemes are not judged here.
//
// Before any of that, every client that takes a URL refuses one that the
// layers below it would read differently (urlTextFault): a NUL anywhere
// (curl, WebKit, the resolver and the Host header take C strings and would
// use the part before it, while the TLS name check and a game's own test of
// the URL read the whole), or an authority holding a control or space
// character (a name the resolver, TLS and a game's test of the URL would
// each cut or read in their own way), or a backslash in the authority
// (WebKit reads it as '/', so "wss://a.example\\@b.example/" names another
// host there).
//
// Every function here reads a URL as browsers (and WebKit) do before it
// judges it (readAsBrowsers): leading and trailing C0 controls and spaces
// stripped, tabs and newlines dropped anywhere; " http://x.invalid/" and
// "ht\ttp://x.invalid/" are the placeholder they load. A client hands the
// layers below that reading too, so that what was judged is what is used.
//
// Any thread (pure functions).

#include <string>
#include <string_view>

namespace platform::net {

// The URL as the WHATWG URL parser reads it before parsing: C0 controls
// and spaces stripped from both ends, ASCII tabs, line feeds and carriage
// returns removed anywhere.
std::string readAsBrowsers(std::string_view url);

// Why the URL cannot be used as it is written: a NUL anywhere, or a control
// or space character (C0, DEL, C1, the Unicode spaces, as UTF-8) in the
// authority (user information, host and port, between "//" and the first
// '/', '?' or '#'), or a backslash there; empty when it is fit. The
// authority is judged as written (a tab or newline there is refused,
// although browsers drop it: a game's test of the text would read another
// host) and as readAsBrowsers reads it. Nothing else is judged here.
std::string urlTextFault(std::string_view url);
// Why a host name (or any piece of an authority) cannot be used: the
// characters above, or a backslash; empty when it is fit.
std::string hostTextFault(std::string_view host);

// Whether the host (without brackets) is an IPv4 or IPv6 address as
// written, not a name: TLS then checks the address and sends no SNI, and
// nothing is resolved.
bool isNumericHost(std::string_view host);
// Whether the host (without brackets or port) names this machine.
bool isLoopbackHost(const std::string& host);
// The host of an absolute URL, lower-cased, without brackets and port;
// empty when there is none.
std::string urlHost(const std::string& url);
// The URL's scheme, lower-cased ("" when it has none).
std::string urlScheme(const std::string& url);
// False (with the reason in *why) for an empty address, one urlTextFault
// refuses, or an http or https address without a host or with a
// placeholder host.
bool isUsableAddress(const std::string& url, std::string* why = nullptr);
// isUsableAddress, and plain http only to this machine (the SDK services).
bool mayReach(const std::string& url, std::string* why = nullptr);

} // namespace platform::net
