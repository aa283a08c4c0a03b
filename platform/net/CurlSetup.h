#pragma once
// The libcurl glue every transfer of the engine shares: one process-wide
// initialisation, and the settings each easy handle gets: http and https
// only (for redirects too), no signals, and the trust of TlsTrust.h.
//
// Any thread.

#include "platform/net/Url.h"

#include <curl/curl.h>

#include <string>

namespace platform::net {

// curl_global_init once per process; later calls do nothing.
void ensureCurlGlobal();

// NOSIGNAL, PROTOCOLS_STR and REDIR_PROTOCOLS_STR "http,https", and the
// open-socket hook when one is installed. False when curl refused one of
// them: the transfer must not run without them.
bool applyCommonOptions(CURL* easy);

// The address of a transfer, parsed and judged by the client: curl gets its
// serialization without credentials or fragment (an absolute http or https
// URL, so curl guesses no scheme and reads the host judged), and the
// decoded user name and password apart, for a server's challenge only
// (two methods allowed: curl asks without credentials first, as browsers
// do, and answers a 401 with the method it names). A kept handle's
// earlier credentials are cleared. False when curl refused a setting.
bool applyAddress(CURL* easy, const Url& url);

// A hook asked before every socket a transfer opens, with the address it
// will connect to: false refuses the socket (the transfer fails). Tests
// install one that keeps transfers on this machine. Null removes it. Any
// thread; the hook runs on the network threads.
using OpenSocketHook = bool (*)(const struct sockaddr* address);
void setOpenSocketHook(OpenSocketHook hook);

// Peer and host verification on. pinPem null: the system store plus the
// ENGINE_CA_FILES files. pinPem given: that certificate is the only anchor
// (the CA file and path cleared). Trust that differs between two transfers
// also keeps curl from sharing a connection or TLS session between them,
// since curl compares the CA blob before any reuse. False when curl refused
// one of these settings (a pin dropped would leave the system store as the
// anchors): the transfer must not run.
bool applyTrust(CURL* easy, const std::string* pinPem);

} // namespace platform::net
