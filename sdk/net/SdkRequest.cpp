/*
 * Sends HTTP requests for the SDKs and turns the engine's replies into SdkResponse values, with
 * helpers for reading headers and encoding form bodies. send() parses the address, checks it
 * against the policy and then either hands a configured request to the HTTP client or goes through
 * unsent(). Two process-wide limits, on body size and on exchange time, start from environment
 * variables on first use and are read again for each request. Changing a limit therefore affects
 * later requests, not those already handed over.
 */
#include "sdk/net/SdkRequest.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/foundation/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "platform/net/UrlPolicy.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

namespace sdk::net {

namespace {

constexpr long kDefaultMaxMb = 16;
// Shifting by 20 turns MiB into bytes: 16 becomes 16777216.
constexpr size_t kDefaultMaxBytes = size_t(kDefaultMaxMb) << 20;
// Well above a normal reply's time, far below a player's patience.
constexpr long kDefaultMaxSeconds = 60;

// A whole number from 1 to `most` in the environment variable, else `fallback`.
long wholeSetting(const char* name, long most, long fallback, const char* unit) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // A rest after the digits, as in "16MB", leaves *end non-zero and is refused. A number too
    // large for long comes back from strtol as the largest long, which exceeds `most`.
    if (*end || value <= 0 || value > most) {
        engine::log("sdk-net: %s is not a number of %s from 1 to %ld; using %ld", name, unit, most, fallback);
        return fallback;
    }
    return value;
}

// The variable is read once, when this static is first initialised; later changes to the
// environment have no effect.
std::atomic<size_t>& maxBytes() {
    static std::atomic<size_t> bytes{size_t(wholeSetting("SDK_HTTP_MAX_BODY_MB", 4096, kDefaultMaxMb, "MiB")) << 20};
    return bytes;
}

std::atomic<double>& maxSeconds() {
    static std::atomic<double> seconds{double(wholeSetting("SDK_HTTP_MAX_SECONDS", 3600, kDefaultMaxSeconds, "seconds"))};
    return seconds;
}

// The unsigned char parameter matters: tolower is undefined for negative values, which a plain
// char above 0x7F may give.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// With a scheduler the task is queued on the engine thread. Without one it runs right here, so a
// completion may run before the call that caused it has returned.
void deliver(std::function<void()> task) {
    if (auto scheduler = engine::getEngineScheduler()) scheduler->performFunctionInEngineThread(std::move(task));
    else task();
}

} // namespace

// Scans the header text line by line and returns the first match, so a repeated header yields its
// first value only. A status line such as "HTTP/1.1 200 OK" has no colon and is passed over.
// Blanks before the value are dropped, those after it are kept.
std::string SdkResponse::header(const std::string& name) const {
    std::string wanted = lower(name);
    size_t start = 0;
    while (start < headerText.size()) {
        size_t end = headerText.find('\n', start);
        std::string line = headerText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon != std::string::npos && lower(line.substr(0, colon)) == wanted) {
            size_t value = line.find_first_not_of(" \t", colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Compares only the part before ';', in lower case: "Text/HTML ; charset=utf-8" matches
// "text/html". A missing header gives an empty type, which matches only an empty entry in `types`.
bool SdkResponse::hasContentType(const std::vector<std::string>& types) const {
    std::string type = lower(header("Content-Type"));
    type = type.substr(0, type.find(';'));
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
    return std::any_of(types.begin(), types.end(), [&](const std::string& t) { return lower(t) == type; });
}

size_t SdkRequest::maxBodyBytes() { return maxBytes(); }
// Zero restores the built-in 16 MiB, not the value the environment variable gave at start.
void SdkRequest::setMaxBodyBytes(size_t bytes) { maxBytes() = bytes ? bytes : kDefaultMaxBytes; }
double SdkRequest::maxExchangeSeconds() { return maxSeconds(); }
// Zero or a negative number restores the built-in 60 seconds, whatever the environment variable
// said.
void SdkRequest::setMaxExchangeSeconds(double seconds) {
    maxSeconds() = seconds > 0 ? seconds : double(kDefaultMaxSeconds);
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes: C3 A9 gives
// "%C3%A9". A space becomes "%20", not '+'. The test for c < 0x80 keeps the locale from letting
// higher bytes through as letters.
std::string SdkRequest::percentEncode(const std::string& text, std::string_view alsoKept) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c < 0x80 && std::isalnum(c)) || c == '-' || c == '_' || c == '.' || c == '~' ||
            alsoKept.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string SdkRequest::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // The body is non-empty after the first field even if its name and value are empty,
        // because '=' has been written; the separator is therefore never missed.
        if (!body.empty()) body += '&';
        body += percentEncode(name) + "=" + percentEncode(value);
    }
    return body;
}

// The response keeps ok false and status -1 from its defaults. With sent false the caller can tell
// that the server has seen nothing of the request.
void SdkRequest::unsent(const std::string& why, Completion completion) {
    SdkResponse failed;
    failed.error = why;
    failed.sent = false;
    deliver([completion = std::move(completion), failed] {
        if (completion) completion(failed);
    });
}

void SdkRequest::send(const std::string& url, const SdkRequestOptions& options, Completion completion) {
    // Parsed once: the rule reads the parsed host, and the serialization is
    // what goes to the HTTP client, so the host judged is the host reached.
    std::string why;
    std::optional<platform::net::Url> address = platform::net::readAddress(url, &why);
    if (address && address->scheme() != "http" && address->scheme() != "https")
        why = "only http and https are requested";
    // A wrong scheme leaves `address` set and only fills `why`, so both must be tested. mayReach
    // comes last because it dereferences the address.
    if (!address || !why.empty() || !platform::net::mayReach(*address, &why)) {
        // The log names the host only: addresses may carry signed queries.
        engine::log("sdk-net: request to '%s' refused: %s", address ? address->host().c_str() : "", why.c_str());
        return unsent(why, std::move(completion));
    }
    using engine::network::HttpRequest;
    auto* request = new HttpRequest();
    request->setUrl(address->href(false));
    // Any method other than exactly "POST", lower-case "post" included, goes out as a GET.
    request->setRequestType(options.method == "POST" ? HttpRequest::Type::POST : HttpRequest::Type::GET);
    request->setHeaders(options.headers);
    if (!options.body.empty()) request->setRequestData(options.body.data(), options.body.size());
    request->setTimeout(float(options.timeoutSeconds));
    // A silent server fails the time-out after the send; a dripping reply
    // at the bound on the whole exchange.
    request->setAnswerTimeout(float(options.timeoutSeconds));
    request->setTotalTimeout(float(maxExchangeSeconds()));
    // A login, an order or a payment the server took must not go twice.
    request->setSendOnce(options.method == "POST");
    request->setFollowRedirects(false);
    request->setMaxResponseBytes(maxBodyBytes());
    // The callback owns a copy of the completion and refers to nothing on this stack frame, which
    // is gone by the time the reply arrives.
    request->setResponseCallback([completion](engine::network::HttpClient*, engine::network::HttpResponse* response) {
        SdkResponse answer;
        answer.ok = response->isSucceed();
        answer.status = response->getResponseCode();
        const auto* header = response->getResponseHeader();
        answer.headerText.assign(header->begin(), header->end());
        auto* data = response->getResponseData();
        answer.body.assign(reinterpret_cast<const char*>(data->data()), data->size());
        // On failure the partial body is dropped, so a cut-off reply cannot be taken for a whole
        // one; the status and header text remain.
        if (!answer.ok) {
            answer.error = response->getErrorBuffer();
            answer.sent = response->wasRequestSent();
            answer.body.clear();
        }
        if (completion) completion(answer);
    });
    engine::network::HttpClient::getInstance()->sendImmediately(request);
    // Gives up the reference held since `new`; the request must not be used here after this.
    request->release();
}

} // namespace sdk::net
