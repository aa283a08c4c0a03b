#pragma once
// The process-wide HTTP client. One network thread runs every exchange
// through libcurl's multi interface: requests given to sendImmediately all
// in parallel, requests given to send one at a time in sending order. Each
// request's callback runs exactly once, on the engine thread (posted through
// engine::getEngineScheduler()), unless the client is stopped first.
//
// Connections, DNS answers, TLS sessions and cookies (in memory, no file)
// are shared between exchanges. Only http and https, redirects included.
// TLS always verifies chain, host name and expiry (platform/net/TlsTrust.h);
// a request's pinned certificate replaces the anchors for that request only.
//
// While an exchange is in flight the main run loop's real-time hold is
// raised, so a --fast run's time-outs keep their real meaning.
//
// Threads: send, sendImmediately, cancel, stop and every callback on the
// engine thread.

#include "engine/network/HttpRequest.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::network {

class HttpClient {
public:
    static HttpClient* getInstance();

    // Queued: performed after every request sent this way before it.
    void send(HttpRequest* request);
    // Performed at once, in parallel with the others.
    void sendImmediately(HttpRequest* request);

    // Ends every exchange of this request handed over and not yet
    // delivered: its callback never runs and is released now, as is its
    // real-time hold; the network thread then stops its transfer (closing a
    // connection in the middle of an answer), and a queued one leaves the
    // queue, so the next queued request starts.
    void cancel(HttpRequest* request);
    // The same for several requests at once: every one is marked before the
    // network thread hears of any, so that none of them starts in the
    // meantime (a queued one behind another cancelled one).
    void cancel(const std::vector<HttpRequest*>& requests);

    // Stops the network thread and waits for it. Exchanges in flight are
    // dropped without their callbacks; what they held is released here.
    // The next send starts the thread again. Called at shutdown and by tests.
    void stop();

    // The largest response body taken in; a larger one fails the exchange
    // (code -1). Default 256 MiB, or ENGINE_HTTP_MAX_BODY_MB.
    static void setMaxResponseBytes(size_t bytes);
    static size_t getMaxResponseBytes();

    // Network threads started so far (one per start after a stop).
    int getThreadsStarted() const;
    // Exchanges handed over and not yet delivered or dropped.
    size_t getInFlightCount() const;

    // For a loop that pumps the engine scheduler only when there is
    // something to deliver (benchmarks, tests): the network thread posts the
    // exchanges that ended together, and counts every such post. Read the
    // count before pumping, then wait until it moves on from that value; true
    // when it did within the time given. Any thread.
    uint64_t getDeliveriesPosted() const;
    bool waitForDeliveries(uint64_t seen, double seconds);

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    HttpClient();
    ~HttpClient();
    void handOver(HttpRequest* request, bool queued);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The reason phrase of a status code (RFC 9110; "OK" for 200).
const char* reasonPhrase(int64_t code);

} // namespace engine::network
