#include "engine/network/HttpClient.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/ContentDecoding.h"
#include "engine/network/HeaderLines.h"
#include "engine/network/NetworkThread.h"
#include "engine/network/ResponseFraming.h"
#include "platform/net/CurlSetup.h"
#include "platform/net/TlsTrust.h"
#include "platform/net/UrlPolicy.h"
#include "platform/runloop/RunLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace engine::network {

namespace {

constexpr size_t kErrorTextMax = 255;
constexpr size_t kDefaultMaxResponseBytes = size_t(256) << 20;
// The largest header text (curl stops headers at 300 KiB, but takes any
// number of trailer lines after a chunked body, and each comes here).
constexpr size_t kMaxHeaderTextBytes = size_t(1) << 20;
constexpr long kReadBufferBytes = 64 << 10;

std::atomic<size_t>& maxResponseBytes() {
    static std::atomic<size_t> value{[] {
        const char* mb = std::getenv("ENGINE_HTTP_MAX_BODY_MB");
        long n = mb ? std::strtol(mb, nullptr, 10) : 0;
        return n > 0 ? size_t(n) << 20 : kDefaultMaxResponseBytes;
    }()};
    return value;
}

std::string methodOf(const HttpRequest& request) {
    if (!request.getMethod().empty()) return request.getMethod();
    switch (request.getRequestType()) {
    case HttpRequest::Type::POST: return "POST";
    case HttpRequest::Type::PUT: return "PUT";
    case HttpRequest::Type::DELETE: return "DELETE";
    default: return "GET";
    }
}

// One exchange: a copy of the request taken at hand-over, and what came back.
struct Job {
    HttpRequest* request = nullptr;   // one reference
    HttpResponse* response = nullptr; // one reference (it holds the request too)
    HttpResponseCallback callback;
    bool queued = false;
    std::string method;
    std::optional<platform::net::Url> url; // parsed and judged at hand-over
    std::vector<char> body;
    std::vector<std::string> headers;
    float timeout = 10.0f;
    float answerTimeout = 0;
    float totalTimeout = 0;
    bool sendOnce = false;
    bool pinned = false;
    std::string pinPem;
    // Set at hand-over (fails without a transfer), when no answer came in
    // time, or when the answer's head was a bad one.
    std::string failure;
    std::unique_ptr<platform::RealTimeHold> hold; // engine thread (released by cancel)
    std::atomic<size_t>* inFlight = nullptr;
    std::atomic<bool> cancelled{false}; // set on the engine thread; the callback is then not called
    std::atomic<bool> over{false};      // set on the network thread once the job has left its lists

    // Network thread only, while the transfer runs.
    CURL* easy = nullptr;
    bool reusable = false; // an unpinned GET without credentials: its handle may serve the next one
    curl_slist* headerList = nullptr;
    bool tooLarge = false;
    bool headerTooLarge = false;
    ContentDecoder decoder; // the body's Content-Encoding, undone as it comes
    bool answered = false; // the final answer's status line and headers are complete
    ResponseFraming framing; // made at hand-over: whether the request asked to switch protocols
    std::chrono::steady_clock::time_point answerDue{}; // with answerTimeout set
    size_t maxBytes = 0;
    HeaderJoiner headerLines;
    bool followRedirects = true;
    char errorText[CURL_ERROR_SIZE] = {};

    // Runs on the engine thread: the callback's copy may hold engine objects.
    ~Job() {
        if (headerList) curl_slist_free_all(headerList);
        if (response) response->release();
        if (request) request->release();
        if (inFlight) --*inFlight;
    }
};

// Decoded bytes into the body, within its limit.
struct BodyOutput final : ContentDecoder::Output {
    explicit BodyOutput(Job& job) : job(job) {}
    bool take(const char* data, size_t n) override {
        ResponseBytes* out = job.response->getResponseData();
        if (out->size() + n > job.maxBytes) {
            job.tooLarge = true;
            return false;
        }
        reserveBodyRoom(*out, n, job.maxBytes);
        appendBody(*out, data, n);
        return true;
    }
    Job& job;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    Job* job = static_cast<Job*>(user);
    size_t n = size * count;
    // What curl passes on after a 101 nobody asked for is no answer.
    if (job->framing.interim()) return n;
    job->answered = true;
    if (job->decoder.active()) {
        BodyOutput out(*job);
        if (job->decoder.write(data, n, out)) return n;
        if (!job->tooLarge) job->failure = "bad answer: " + job->decoder.why();
        return 0;
    }
    ResponseBytes* out = job->response->getResponseData();
    if (out->size() + n > job->maxBytes) {
        job->tooLarge = true;
        return 0;
    }
    if (out->empty()) {
        // One allocation for a body of announced length. A coded body's
        // length is that of its coded form, not of what is stored.
        curl_off_t length = -1;
        if (curl_easy_getinfo(job->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
            size_t(length) <= job->maxBytes)
            out->reserve(size_t(length));
    }
    reserveBodyRoom(*out, n, job->maxBytes);
    appendBody(*out, data, n);
    return n;
}

// Room for a usual response's header lines and a small body.
constexpr size_t kHeaderTextReserve = 512;
constexpr size_t kSmallBodyReserve = 2048;

// The header lines are written as they come, "\nName: value" each, into the
// response's header text (HeaderLines.h); finish puts the values of
// repeated names in place and the status line in front.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    Job* job = static_cast<Job*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    std::vector<char>& text = *job->response->getResponseHeader();
    if (!job->framing.addLine(line)) {
        job->failure = job->framing.problem();
        return 0;
    }
    if (line == "\r\n" || line == "\n") {
        // The answer is here once a final status's headers end: an interim
        // answer or headers that never end are no answer.
        if (!job->framing.interim()) job->answered = true;
        return n;
    }
    if (line.substr(0, 5) == "HTTP/") {
        // A new response (after a redirect or an interim one): only the last counts.
        text.clear();
        job->headerLines.reset();
        job->decoder.reset();
        job->response->getResponseData()->clear();
        return n;
    }
    if (job->headerLines.finishedSize(text) + n > kMaxHeaderTextBytes) {
        job->headerTooLarge = true;
        return 0;
    }
    std::string_view name, value;
    if (splitHeaderLine(line, name, value) && name.size() == 16 && strncasecmp(name.data(), "Content-Encoding", 16) == 0)
        job->decoder.addField(value);
    job->headerLines.add(text, line);
    return n;
}

} // namespace

// Idle handles of unpinned GETs kept for the next ones: a kept handle keeps
// its buffers and fixed options, and a GET sets every option that differs
// between GETs. Other exchanges get a fresh handle and never return it (no
// reset: curl_easy_reset drops the cookie-file list without freeing it).
constexpr size_t kIdleHandlesKept = 32;

// The client's part of the network thread's loop (NetworkThread.h).
struct HttpClient::Impl final : NetworkThread::Client {
    NetworkThread& network = NetworkThread::instance();
    std::atomic<size_t> inFlight{0};

    // Deliveries posted to the engine thread so far, for waitForDeliveries.
    std::mutex deliveryMutex;
    std::condition_variable deliveryPosted;
    uint64_t deliveries = 0;

    // Engine thread: every job handed over, for cancel (expired entries are
    // dropped as the list grows).
    std::vector<std::weak_ptr<Job>> live;
    size_t liveKept = 0; // the list's length after the last clean-up

    // Under the network thread's hand-over lock.
    std::vector<std::shared_ptr<Job>> incoming;
    bool cancelAsked = false; // a cancel came: look for cancelled jobs

    // Network thread (the stopping thread after the join).
    std::vector<std::shared_ptr<Job>> fresh; // collected, not yet started
    std::vector<std::shared_ptr<Job>> running;
    std::vector<CURL*> idleHandles;
    // Ended in this pass of the loop: posted together, in order.
    std::vector<std::shared_ptr<Job>> ended;
    std::deque<std::shared_ptr<Job>> waiting; // queued requests not started yet
    bool queuedRunning = false;
    std::vector<std::shared_ptr<Job>> orphans; // finished with no scheduler to post to
    bool cancelNow = false; // collected cancelAsked
    // The batch posted to the engine thread and not yet taken there: the
    // exchanges of later passes join it instead of posting another function
    // (one scheduler lock, allocation and wake-up of a waiting pump fewer for
    // each pass that ends exchanges while the engine thread is busy).
    struct PostedBatch;
    std::mutex postedMutex;
    PostedBatch* posted = nullptr; // under postedMutex; the function owns it
    // Cookies (in memory), DNS answers and TLS sessions of every exchange;
    // made with the first exchange after a start, cleaned after a stop.
    CURLSH* share = nullptr;
    // The header lines of every exchange without lines of its own.
    curl_slist* plainHeaders = nullptr;

    void collect() override {
        fresh.swap(incoming);
        cancelNow = cancelNow || cancelAsked;
        cancelAsked = false;
    }
    void startTransfers(CURLM* multi) override;
    void transferEnded(CURLM* multi, CURL* easy, CURLcode result) override;
    void endPass() override { postEnded(); }
    long msUntilDue() const override;
    void removeTransfers(CURLM* multi) override;
    void dropAfterStop() override;

    void start(CURLM* multi, std::shared_ptr<Job> job);
    void finish(CURLM* multi, std::shared_ptr<Job> job, CURLcode result);
    void dropCancelled(CURLM* multi);
    void expireUnanswered(CURLM* multi);
    static std::string noAnswerText(const Job& job);
    void postEnded();
    CURL* handleFor(Job& job);
};

HttpClient* HttpClient::getInstance() {
    static HttpClient* instance = new HttpClient; // never destroyed: stop() ends its thread
    return instance;
}

HttpClient::HttpClient() : _impl(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() { stop(); }

void HttpClient::setMaxResponseBytes(size_t bytes) { maxResponseBytes() = bytes; }
size_t HttpClient::getMaxResponseBytes() { return maxResponseBytes(); }
int HttpClient::getThreadsStarted() const { return _impl->network.threadsStarted(); }
size_t HttpClient::getInFlightCount() const { return _impl->inFlight; }

uint64_t HttpClient::getDeliveriesPosted() const {
    std::lock_guard<std::mutex> lock(_impl->deliveryMutex);
    return _impl->deliveries;
}

bool HttpClient::waitForDeliveries(uint64_t seen, double seconds) {
    std::unique_lock<std::mutex> lock(_impl->deliveryMutex);
    return _impl->deliveryPosted.wait_for(lock, std::chrono::duration<double>(seconds),
                                          [&] { return _impl->deliveries != seen; });
}

void HttpClient::cancel(HttpRequest* request) {
    if (request) cancel(std::vector<HttpRequest*>{request});
}

void HttpClient::cancel(const std::vector<HttpRequest*>& requests) {
    Impl& impl = *_impl;
    bool inTransfer = false;
    for (const std::weak_ptr<Job>& entry : impl.live) {
        std::shared_ptr<Job> job = entry.lock();
        if (!job || job->cancelled || std::find(requests.begin(), requests.end(), job->request) == requests.end())
            continue;
        job->cancelled = true;
        job->callback = nullptr; // and what it holds
        job->hold.reset();
        inTransfer = inTransfer || !job->over;
    }
    // Only for a transfer to stop: a hand-over would start the network
    // thread again after a stop.
    if (inTransfer) impl.network.handOver(impl, [&] { impl.cancelAsked = true; });
}

void HttpClient::send(HttpRequest* request) { handOver(request, true); }
void HttpClient::sendImmediately(HttpRequest* request) { handOver(request, false); }

void HttpClient::handOver(HttpRequest* request, bool queued) {
    if (!request) return;
    auto job = std::make_shared<Job>();
    request->retain();
    job->request = request;
    job->response = new (std::nothrow) HttpResponse(request);
    if (!job->response) return;
    job->callback = request->getCallback();
    job->queued = queued;
    job->method = methodOf(*request);
    // Parsed once: an address that is not an absolute http or https one, or
    // names a placeholder host, fails without a transfer or a lookup; curl
    // gets the serialization of what was judged.
    std::string why;
    job->url = platform::net::readAddress(request->getUrl(), &why);
    if (job->url && job->url->scheme() != "http" && job->url->scheme() != "https")
        why = "only http and https are requested";
    else if (job->url) platform::net::isUsableAddress(*job->url, &why);
    if (!why.empty()) {
        job->failure = "URL refused: " + why;
        job->url.reset();
    }
    if (job->method != "GET" && job->method != "HEAD" && request->getRequestDataSize() > 0)
        job->body.assign(request->getRequestData(), request->getRequestData() + request->getRequestDataSize());
    job->headers = request->getHeaders();
    job->framing =
        ResponseFraming(std::any_of(job->headers.begin(), job->headers.end(), ResponseFraming::isUpgradeLine));
    job->timeout = request->getTimeout();
    job->answerTimeout = request->getAnswerTimeout();
    job->totalTimeout = request->getTotalTimeout();
    job->sendOnce = request->getSendOnce();
    job->maxBytes = maxResponseBytes();
    if (request->getMaxResponseBytes() > 0) job->maxBytes = std::min(job->maxBytes, request->getMaxResponseBytes());
    job->followRedirects = request->getFollowRedirects();
    const std::string& certificate = request->getSslCertificateFile();
    if (!certificate.empty()) {
        job->pinned = true;
        size_t dot = certificate.rfind('.');
        std::string derName = (dot == std::string::npos ? certificate : certificate.substr(0, dot)) + ".der";
        FileUtils* files = FileUtils::getInstance();
        std::string path = files ? files->fullPathForFilename(derName) : std::string();
        Data der = path.empty() ? Data() : files->getDataFromFile(path);
        std::optional<std::string> pem;
        if (der.getSize() > 0)
            pem = platform::net::derCertificateToPem(
                std::string(reinterpret_cast<const char*>(der.getBytes()), size_t(der.getSize())));
        if (pem) job->pinPem = std::move(*pem);
        else job->failure = "pinned certificate " + derName + " is missing or not a certificate";
    }
    job->hold = std::make_unique<platform::RealTimeHold>();
    // Room for a small response, taken here on the engine thread, which
    // frees it: the network thread allocates nothing for a small response.
    // In game-runtime every thread allocates from one arena, under its one
    // lock (app/HeapSetting.h): an allocation the network thread leaves out
    // is a turn of that lock it neither waits for nor makes others wait for.
    job->response->getResponseHeader()->reserve(kHeaderTextReserve);
    job->response->getResponseData()->reserve(kSmallBodyReserve);
    ++_impl->inFlight;
    job->inFlight = &_impl->inFlight;
    Impl& impl = *_impl;
    if (impl.live.size() >= 2 * impl.liveKept + 16) {
        std::erase_if(impl.live, [](const std::weak_ptr<Job>& entry) { return entry.expired(); });
        impl.liveKept = impl.live.size();
    }
    impl.live.push_back(job);
    impl.network.handOver(impl, [&] { impl.incoming.push_back(std::move(job)); });
}

// Stops the network thread the downloads share too: at shutdown nothing may
// post to the engine thread after this.
void HttpClient::stop() { _impl->network.stop(); }

void HttpClient::Impl::startTransfers(CURLM* multi) {
    if (cancelNow) dropCancelled(multi);
    expireUnanswered(multi);
    // A job cancelled since the last collection (its cancel's hand-over
    // still to come) never starts: a cancel of several requests marks them
    // all first, and a queued one must not start behind another's.
    auto dropUnstarted = [&](std::shared_ptr<Job>& job) {
        job->over = true;
        ended.push_back(std::move(job));
    };
    for (auto& job : fresh) {
        if (job->cancelled) dropUnstarted(job);
        else if (job->queued) waiting.push_back(std::move(job));
        else start(multi, std::move(job));
    }
    fresh.clear();
    while (!queuedRunning && !waiting.empty()) {
        std::shared_ptr<Job> next = std::move(waiting.front());
        waiting.pop_front();
        if (next->cancelled) {
            dropUnstarted(next);
            continue;
        }
        queuedRunning = true;
        start(multi, std::move(next));
    }
}

// Cancelled jobs leave the lists without a result: a running transfer is
// taken out of curl (its connection closes, being in the middle of an
// exchange) and its handle is not kept. They go to the engine thread with
// the ended ones, to be released there; their callbacks are not called.
void HttpClient::Impl::dropCancelled(CURLM* multi) {
    cancelNow = false;
    auto cancelled = [](const std::shared_ptr<Job>& job) { return job->cancelled.load(); };
    for (auto* list : {&fresh, &running}) {
        for (std::shared_ptr<Job>& job : *list) {
            if (!cancelled(job)) continue;
            if (job->easy) {
                curl_multi_remove_handle(multi, job->easy);
                curl_easy_cleanup(job->easy);
                job->easy = nullptr;
            }
            if (job->headerList) curl_slist_free_all(job->headerList);
            job->headerList = nullptr;
            if (list == &running && job->queued) queuedRunning = false;
            job->over = true;
            ended.push_back(std::move(job));
        }
        std::erase_if(*list, [](const std::shared_ptr<Job>& job) { return !job; });
    }
    for (std::shared_ptr<Job>& job : waiting) {
        if (!cancelled(job)) continue;
        job->over = true;
        ended.push_back(std::move(job));
    }
    std::erase_if(waiting, [](const std::shared_ptr<Job>& job) { return !job; });
}

// curl has no rule for the wait before the answer: its low-speed rule
// counts the sent body (and an interim answer) as traffic and starts after
// the connect time-out, so a silent server took about half as long again.
std::string HttpClient::Impl::noAnswerText(const Job& job) {
    char text[80];
    std::snprintf(text, sizeof text, "No answer within %.0f ms of the start", double(job.answerTimeout) * 1000.0);
    return text;
}

void HttpClient::Impl::expireUnanswered(CURLM* multi) {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < running.size();) {
        Job& job = *running[i];
        if (job.answerTimeout <= 0 || job.answered || now < job.answerDue) {
            ++i;
            continue;
        }
        std::shared_ptr<Job> silent = std::move(running[i]);
        running.erase(running.begin() + long(i));
        silent->failure = noAnswerText(*silent);
        finish(multi, std::move(silent), CURLE_OPERATION_TIMEDOUT);
    }
}

long HttpClient::Impl::msUntilDue() const {
    long due = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& job : running) {
        if (job->answerTimeout <= 0 || job->answered) continue;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(job->answerDue - now).count();
        long ms = long(std::max<decltype(left)>(left, 0));
        if (due < 0 || ms < due) due = ms;
    }
    return due;
}

void HttpClient::Impl::transferEnded(CURLM* multi, CURL* easy, CURLcode result) {
    auto it = std::find_if(running.begin(), running.end(),
                           [easy](const std::shared_ptr<Job>& j) { return j->easy == easy; });
    if (it == running.end()) return;
    std::shared_ptr<Job> job = std::move(*it);
    running.erase(it);
    finish(multi, std::move(job), result);
    // The next queued request starts in the next pass, without a sleep.
    if (!queuedRunning && !waiting.empty()) network.passAgain();
}

void HttpClient::Impl::removeTransfers(CURLM* multi) {
    for (auto& job : running) {
        if (job->easy) {
            curl_multi_remove_handle(multi, job->easy);
            curl_easy_cleanup(job->easy);
            job->easy = nullptr;
        }
    }
    for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
    idleHandles.clear();
}

void HttpClient::Impl::dropAfterStop() {
    // Everything left is released here, on the stopping (engine) thread.
    std::vector<std::shared_ptr<Job>> dropped;
    dropped.insert(dropped.end(), running.begin(), running.end());
    dropped.insert(dropped.end(), fresh.begin(), fresh.end());
    dropped.insert(dropped.end(), waiting.begin(), waiting.end());
    dropped.insert(dropped.end(), ended.begin(), ended.end());
    dropped.insert(dropped.end(), incoming.begin(), incoming.end());
    dropped.insert(dropped.end(), orphans.begin(), orphans.end());
    running.clear();
    fresh.clear();
    waiting.clear();
    ended.clear();
    incoming.clear();
    orphans.clear();
    queuedRunning = false;
    if (share) curl_share_cleanup(share);
    share = nullptr;
    // Every handle is gone (removeTransfers): nothing points at the list now.
    if (plainHeaders) curl_slist_free_all(plainHeaders);
    plainHeaders = nullptr;
    dropped.clear();
}

void HttpClient::Impl::start(CURLM* multi, std::shared_ptr<Job> job) {
    if (!job->failure.empty()) {
        finish(multi, std::move(job), CURLE_OK);
        return;
    }
    CURL* easy = handleFor(*job);
    if (!easy) {
        job->failure = "cannot start a transfer";
        finish(multi, std::move(job), CURLE_OK);
        return;
    }
    job->easy = easy;
    if (!platform::net::applyTrust(easy, job->pinned ? &job->pinPem : nullptr)) {
        // No transfer without its trust: a pin curl dropped would leave the
        // system store.
        job->failure = "curl refused the exchange's TLS trust";
        job->reusable = false;
        finish(multi, std::move(job), CURLE_OK);
        return;
    }
    if (!platform::net::applyAddress(easy, *job->url)) {
        job->failure = "curl refused the exchange's address";
        job->reusable = false;
        finish(multi, std::move(job), CURLE_OK);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, job->followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
    // The time-out is an idle one: connecting, then any stretch without data.
    // Set either way: a kept handle has the previous exchange's.
    long timeoutMs = job->timeout > 0 ? long(std::ceil(double(job->timeout) * 1000.0)) : 0;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, timeoutMs > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeoutMs > 0 ? std::max(1L, (timeoutMs + 999) / 1000) : 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     job->totalTimeout > 0 ? long(std::ceil(double(job->totalTimeout) * 1000.0)) : 0L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, job->sendOnce ? 1L : 0L);
    // No later exchange may take a send-once connection: closed at the end,
    // not left idle in the multi handle's pool.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, job->sendOnce ? 1L : 0L);
    if (job->answerTimeout > 0)
        job->answerDue = std::chrono::steady_clock::now() +
                         std::chrono::microseconds(long(std::ceil(double(job->answerTimeout) * 1e6)));
    const std::string& method = job->method;
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST" || !job->body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job->body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job->body.empty() ? "" : job->body.data());
        }
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // Only what the caller asked for: no form type of curl's own, no
    // "Expect: 100-continue" round trip. Exchanges without header lines of
    // their own share one list, made once.
    if (job->headers.empty()) {
        if (!plainHeaders) {
            plainHeaders = curl_slist_append(nullptr, "Content-Type:");
            if (plainHeaders) plainHeaders = curl_slist_append(plainHeaders, "Expect:");
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, plainHeaders);
    } else {
        bool hasContentType = false;
        for (const std::string& line : job->headers) {
            job->headerList = curl_slist_append(job->headerList, line.c_str());
            if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) hasContentType = true;
        }
        if (!hasContentType) job->headerList = curl_slist_append(job->headerList, "Content-Type:");
        job->headerList = curl_slist_append(job->headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headerList);
    }
    NetworkThread::setOwner(easy, this);
    running.push_back(std::move(job));
    curl_multi_add_handle(multi, easy);
}

CURL* HttpClient::Impl::handleFor(Job& job) {
    // An exchange with credentials has a fresh handle and leaves none: curl
    // keeps the method a handle's earlier exchanges picked, and would send
    // Basic at once instead of waiting for the challenge.
    job.reusable = job.method == "GET" && !job.pinned && !(job.url && job.url->hasCredentials());
    if (job.reusable && !idleHandles.empty()) {
        CURL* easy = idleHandles.back();
        idleHandles.pop_back();
        return easy;
    }
    if (!share) {
        share = curl_share_init();
        // One thread uses the share handle, so it needs no lock callbacks.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    // What every exchange of a handle shares.
    if (!platform::net::applyCommonOptions(easy)) {
        curl_easy_cleanup(easy);
        return nullptr;
    }
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    // Every coding curl knows is asked for, and the body comes as it was
    // sent: it is decoded here (ContentDecoding.h), where a stream that
    // does not reach its end is no answer.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Reads of 64 KiB instead of curl's 16 KiB: a 10 MiB body then takes a
    // quarter of the receive calls, poll rounds and body callbacks, which
    // halved the network thread's CPU per body; larger reads (128 KiB, 1 MiB)
    // spilled out of the caches and cost more again.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBufferBytes);
    return easy;
}

void HttpClient::Impl::finish(CURLM* multi, std::shared_ptr<Job> job, CURLcode result) {
    HttpResponse* response = job->response;
    if (job->easy) {
        curl_multi_remove_handle(multi, job->easy);
    }
    std::string error;
    if (!job->failure.empty()) error = job->failure;
    else if (job->tooLarge) error = "response body larger than " + std::to_string(job->maxBytes) + " bytes";
    else if (job->headerTooLarge) error = "response header larger than " + std::to_string(kMaxHeaderTextBytes) + " bytes";
    // curl's own time-outs run on the same seconds: whichever fires first, a
    // job with no answer yet ends as no answer.
    else if (result == CURLE_OPERATION_TIMEDOUT && job->answerTimeout > 0 && !job->answered) error = noAnswerText(*job);
    else if (result != CURLE_OK) error = job->errorText[0] ? job->errorText : curl_easy_strerror(result);
    else if (job->framing.interim())
        error = "no final answer after the interim " + std::to_string(job->framing.status());
    else if (BodyOutput out(*job); !job->decoder.finish(out)) error = "bad answer: " + job->decoder.why();
    if (!error.empty()) {
        if (error.size() > kErrorTextMax) error.resize(kErrorTextMax);
        // None of the request's bytes went out: the server has nothing of it.
        long sentBytes = 0;
        if (job->easy) curl_easy_getinfo(job->easy, CURLINFO_REQUEST_SIZE, &sentBytes);
        response->setRequestSent(sentBytes > 0);
        response->setResponseCode(-1);
        response->setSucceed(false);
        response->getResponseData()->clear();
        response->getResponseHeader()->clear();
        response->setErrorBuffer(error.c_str());
    } else {
        long code = 0;
        curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &code);
        response->setResponseCode(code);
        // The header lines are in the text already: the status line goes in front.
        char status[80];
        const int printed = std::snprintf(status, sizeof status, "HTTP/1.1 %ld %s", code, reasonPhrase(code));
        const size_t statusLength = std::min(size_t(std::max(printed, 0)), sizeof status - 1);
        std::vector<char>& text = *response->getResponseHeader();
        job->headerLines.finish(text);
        text.insert(text.begin(), status, status + statusLength);
        if (code < 200 || code >= 300) response->setResponseError("Bad HTTP Response Code");
        response->setSucceed(true);
    }
    // What only this thread used is freed here, by the thread that made it.
    if (job->headerList) {
        if (job->easy) curl_easy_setopt(job->easy, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(job->headerList);
        job->headerList = nullptr;
    }
    if (job->easy) {
        // A kept handle must point at nothing of the job's.
        if (job->reusable && idleHandles.size() < kIdleHandlesKept) {
            curl_easy_setopt(job->easy, CURLOPT_HTTPHEADER, nullptr);
            curl_easy_setopt(job->easy, CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(job->easy, CURLOPT_PRIVATE, nullptr);
            idleHandles.push_back(job->easy);
        } else {
            curl_easy_cleanup(job->easy);
        }
        job->easy = nullptr;
    }
    if (job->queued) queuedRunning = false;
    job->over = true;
    ended.push_back(std::move(job));
}

// Exchanges on their way to the engine thread in one scheduler function.
// Dropped unrun (no scheduler, or its queue cleared for a restart), it
// releases its jobs and lets the next pass post a function of its own.
struct HttpClient::Impl::PostedBatch {
    Impl* owner = nullptr;
    const Scheduler* scheduler = nullptr; // the one it was posted to (compared, never used)
    std::vector<std::shared_ptr<Job>> jobs; // under owner->postedMutex until taken
    bool taken = false; // under owner->postedMutex
    ~PostedBatch() {
        std::lock_guard<std::mutex> lock(owner->postedMutex);
        if (!taken && owner->posted == this) owner->posted = nullptr;
    }
    // Engine thread: the batch stops taking jobs and is called in order.
    // Each job is released right after its callback.
    void run() {
        std::vector<std::shared_ptr<Job>> batch;
        {
            std::lock_guard<std::mutex> lock(owner->postedMutex);
            taken = true;
            if (owner->posted == this) owner->posted = nullptr;
            batch.swap(jobs);
        }
        // What the callbacks send goes to the network thread with one wake-up.
        NetworkThread::BatchedWake batched;
        for (std::shared_ptr<Job>& job : batch) {
            {
                // Moved out first: a cancel from inside the callback clears
                // an empty one.
                HttpResponseCallback callback = std::move(job->callback);
                if (callback && !job->cancelled) callback(HttpClient::getInstance(), job->response);
            }
            job.reset();
        }
    }
};

void HttpClient::Impl::postEnded() {
    if (ended.empty()) return;
    std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
    if (!scheduler) {
        orphans.insert(orphans.end(), ended.begin(), ended.end());
        ended.clear();
        return;
    }
    {
        // The engine thread has not taken the last batch yet: these join it
        // (unless the engine has a new scheduler that will never run it).
        std::lock_guard<std::mutex> lock(postedMutex);
        if (posted && posted->scheduler == scheduler.get()) {
            for (std::shared_ptr<Job>& job : ended) posted->jobs.push_back(std::move(job));
            ended.clear();
            return;
        }
    }
    // One function for every exchange that ended in this pass and in the
    // passes until it runs, called in order; the jobs not reached are
    // released with the function, whether it runs or is dropped unrun.
    auto batch = std::make_shared<PostedBatch>();
    batch->owner = this;
    batch->scheduler = scheduler.get();
    batch->jobs.swap(ended);
    {
        std::lock_guard<std::mutex> lock(postedMutex);
        posted = batch.get();
    }
    scheduler->performFunctionInEngineThread([batch = std::move(batch)] { batch->run(); });
    {
        std::lock_guard<std::mutex> lock(deliveryMutex);
        ++deliveries;
    }
    deliveryPosted.notify_all();
}

const char* reasonPhrase(int64_t code) {
    switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 426: return "Upgrade Required";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: break;
    }
    if (code >= 100 && code < 200) return "Informational";
    if (code >= 200 && code < 300) return "Success";
    if (code >= 300 && code < 400) return "Redirection";
    if (code >= 400 && code < 500) return "Client Error";
    if (code >= 500 && code < 600) return "Server Error";
    return "Unknown";
}

} // namespace engine::network
