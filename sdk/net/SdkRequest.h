#pragma once
// Every request of the SDKs goes through here: a GET or POST with headers, a
// body and a time-out, over the engine's HTTP client with verified TLS,
// answering a status, the header text and the body, or an error. The
// time-out counts from the send until the final answer's status line and
// headers are complete (an interim 1xx answer is none, a 101 included),
// then as an idle one (any stretch without data); the whole exchange is
// bounded by SDK_HTTP_MAX_SECONDS (default 60), so a reply that drips fails
// too. Differing Content-Length values fail as a bad answer. A POST is
// sent once, on a connection of its own that closes when it ends: a
// connection closed without an answer fails it, never a second send.
// Redirects are not followed (a redirect is the answer); a body above the
// cap (SDK_HTTP_MAX_BODY_MB, default 16 MiB) fails as a network failure
// does. An address the policy refuses (no host configured,
// a placeholder host under ".invalid", plain http to another machine,
// platform/net/UrlPolicy.h) fails at once with one log line and no lookup,
// as a transport failure.
//
// The completion runs once, on the engine thread (the main thread), through
// the engine scheduler's queue, also for a refused request; it belongs to
// its request (callers capture their screen weakly).
//
// Threads: send on the main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sdk::net {

struct SdkResponse {
    bool ok = false;          // an answer came (any status)
    int64_t status = -1;
    std::string headerText;   // "HTTP/1.1 200 OK\nName: value..."
    std::string body;
    std::string error;        // a transport failure, when !ok
    // Whether the server may have received the request; false only for a
    // failure before any of it went out (a refused address, no connection).
    bool sent = true;

    // The value of a header (case-insensitive name), or "".
    std::string header(const std::string& name) const;
    // Whether the Content-Type's media type is one of `types`.
    bool hasContentType(const std::vector<std::string>& types) const;
};

struct SdkRequestOptions {
    std::string method = "GET"; // GET or POST
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    double timeoutSeconds = 15;
};

class SdkRequest {
public:
    using Completion = std::function<void(const SdkResponse&)>;
    static void send(const std::string& url, const SdkRequestOptions& options, Completion completion);
    // A request that goes nowhere (its body could not be made): the
    // completion runs as a refused address's does, once, on the engine
    // thread, with `sent` false and the error `why`.
    static void unsent(const std::string& why, Completion completion);

    // application/x-www-form-urlencoded: names and values percent-encoded
    // (UTF-8; unreserved characters kept), joined with '&' in order.
    static std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
    // UTF-8 bytes as %XX (upper case) but ASCII letters, digits, "-_.~" and
    // any character of `alsoKept`.
    static std::string percentEncode(const std::string& text, std::string_view alsoKept = {});

    static size_t maxBodyBytes();
    static void setMaxBodyBytes(size_t bytes); // tests
    // The bound on a whole exchange (SDK_HTTP_MAX_SECONDS, 1 to 3600).
    static double maxExchangeSeconds();
    static void setMaxExchangeSeconds(double seconds); // tests; 0: the default
};

} // namespace sdk::net
