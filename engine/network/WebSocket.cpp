#include "engine/network/WebSocket.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "platform/net/UrlPolicy.h"
#include "platform/net/WebSocketClient.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <cstdlib>
#include <new>

namespace engine::network {

struct WebSocket::Link {
    WebSocket* ws = nullptr; // main thread: null once the object is gone or has closed
    uint64_t connection = 0;     // main thread, set by init
    uint64_t maxUndelivered = 0; // set by init before the connection starts

    // Events on their way to the main thread, handed over in batches: the
    // service thread posts one scheduler function for the first event of a
    // batch and only appends the ones that follow until the main thread has
    // taken them, so a burst of messages costs one lock of the scheduler's
    // queue, not one each.
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> events; // under mutex
    bool posted = false;                             // under mutex
    // The bytes of the messages not yet delivered, and whether the client
    // was told to stop reading since it was last told to read again.
    uint64_t undelivered = 0; // under mutex
    bool paused = false;      // under mutex

    // Any thread: the main thread has taken bytes off the waiting ones; the
    // client reads again once they are down to half the bound.
    void taken(uint64_t bytes) {
        bool resume = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            undelivered -= std::min(undelivered, bytes);
            if (paused && undelivered <= maxUndelivered / 2) {
                paused = false;
                resume = true;
            }
        }
        if (resume) platform::net::WebSocketClient::instance().resume(connection);
    }
};

namespace {

using platform::net::WebSocketClient;
using platform::net::WebSocketEvent;

std::vector<WebSocket*>* s_instances = nullptr;
uint64_t s_maxMessageSize = 0;
uint64_t s_maxQueuedSize = 0;
uint64_t s_maxUndeliveredSize = 0;

// What a received message counts against the bound on undelivered bytes
// besides its own bytes: its record in the queue.
constexpr uint64_t kRecordBytes = 64;

// The bytes a queued event counts: its own and its record's for a message,
// nothing for the others.
uint64_t undeliveredBytes(int kind, const std::string& data) {
    const auto k = WebSocketEvent::Kind(kind);
    return k == WebSocketEvent::Kind::Text || k == WebSocketEvent::Kind::Binary ? data.size() + kRecordBytes : 0;
}

// A size setting in whole MiB from the environment; defaultMb without one.
uint64_t sizeFromEnvironment(const char* name, uint64_t defaultMb) {
    if (const char* env = std::getenv(name)) {
        char* end = nullptr;
        const unsigned long long mb = std::strtoull(env, &end, 10);
        if (end != env && *end == '\0' && mb > 0 && mb <= (uint64_t(1) << 20)) return uint64_t(mb) << 20;
        engine::log("WebSocket: %s=%s is not a whole number of MiB; using %llu", name, engine::clipForLog(env).c_str(),
                    static_cast<unsigned long long>(defaultMb));
    }
    return defaultMb << 20;
}

// CR or LF would end a header line of the upgrade request and start
// another; a NUL ends the line for a server that reads C strings.
bool breaksHeaderLine(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The text with CR and LF written as \r and \n and other control bytes as
// \xNN: one log line stays one, and shows what was refused.
std::string escapeControls(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The CA file as the client reads it: a full path, or empty when the file is
// not there or could not be looked at (the default trust applies to this
// connection; the next one looks again).
std::string resolveCaFile(const std::string& caFilePath) {
    if (caFilePath.empty()) return {};
    FileUtils* files = FileUtils::getInstance();
    std::string full;
    const FileUtils::Look look = files ? files->lookFile(caFilePath, &full) : FileUtils::Look::Absent;
    if (look != FileUtils::Look::Present) {
        engine::log("WebSocket: CA file %s %s; the default trust applies", engine::clipForLog(caFilePath).c_str(),
                    look == FileUtils::Look::Failed ? "could not be looked at" : "not found");
        return {};
    }
    return full;
}

} // namespace

// The scheduler function of one batch. Dropped unrun (no scheduler, or its
// queue cleared for a restart), it drops the batch's events as well, so that
// later events start a batch of their own.
struct WebSocket::BatchPost {
    std::shared_ptr<Link> link;
    bool ran = false;
    ~BatchPost() {
        if (ran) return;
        uint64_t dropped = 0;
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            for (const auto& [kind, data] : link->events) dropped += undeliveredBytes(kind, data);
            link->events.clear();
            link->posted = false;
        }
        link->taken(dropped);
    }
};

void WebSocket::setMaxMessageSize(uint64_t bytes) { s_maxMessageSize = bytes; }

uint64_t WebSocket::getMaxMessageSize() {
    if (s_maxMessageSize == 0) s_maxMessageSize = sizeFromEnvironment("ENGINE_WEBSOCKET_MAX_MESSAGE_MB", 64);
    return s_maxMessageSize;
}

void WebSocket::setMaxQueuedSize(uint64_t bytes) { s_maxQueuedSize = bytes; }

uint64_t WebSocket::getMaxQueuedSize() {
    if (s_maxQueuedSize == 0) s_maxQueuedSize = sizeFromEnvironment("ENGINE_WEBSOCKET_MAX_QUEUED_MB", 64);
    return s_maxQueuedSize;
}

void WebSocket::setMaxUndeliveredSize(uint64_t bytes) { s_maxUndeliveredSize = bytes; }

uint64_t WebSocket::getMaxUndeliveredSize() {
    if (s_maxUndeliveredSize == 0) s_maxUndeliveredSize = sizeFromEnvironment("ENGINE_WEBSOCKET_MAX_UNDELIVERED_MB", 8);
    return s_maxUndeliveredSize;
}

size_t WebSocket::getInstanceCount() { return s_instances ? s_instances->size() : 0; }

WebSocket::WebSocket() : _link(std::make_shared<Link>()) {
    if (!s_instances) s_instances = new (std::nothrow) std::vector<WebSocket*>();
    if (s_instances) s_instances->push_back(this);
}

WebSocket::~WebSocket() {
    auto it = s_instances ? std::find(s_instances->begin(), s_instances->end(), this) : std::vector<WebSocket*>::iterator();
    if (s_instances && it != s_instances->end()) {
        s_instances->erase(it);
    } else {
        engine::log("ERROR: WebSocket instance wasn't added to the container which saves websocket instances!");
    }
    _link->ws = nullptr;
    // Events still in flight find no object; the connection closes unheard.
    if (_connection && _readyState != State::CLOSED) WebSocketClient::instance().abandon(_connection);
}

bool WebSocket::init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols,
                     const std::string& caFilePath) {
    if (url.empty()) return false;
    bool refused = breaksHeaderLine(url);
    for (size_t i = 0; protocols && !refused && i < protocols->size(); ++i) refused = breaksHeaderLine((*protocols)[i]);
    if (refused) {
        engine::log("WebSocket: a URL or sub-protocol name holding CR, LF or NUL is refused: %s",
                    engine::urlForLog(escapeControls(url)).c_str());
        return false;
    }
    // Parsed once, as browsers parse it. What does not parse, a relative URL
    // (no page to resolve it against) and a fragment make the constructor
    // throw, as in a browser; the connection gets the serialization, so the
    // name looked up, the Host header and the TLS name are the host parsed.
    std::string why;
    std::optional<platform::net::Url> address = platform::net::readAddress(url, &why);
    if (address && address->fragment()) why = "a WebSocket URL holds no fragment";
    if (!address || address->fragment()) {
        engine::log("WebSocket: URL refused (%s): %s", why.c_str(), engine::urlForLog(escapeControls(url)).c_str());
        return false;
    }
    if (_connection) {
        engine::log("WebSocket (%p) is already open", static_cast<void*>(this));
        return false;
    }
    _delegate = &delegate;
    _url = url;
    _readyState = State::CONNECTING;
    _link->ws = this;
    _hold = std::make_unique<platform::RealTimeHold>();

    platform::net::WebSocketConnectOptions options;
    options.url = address->href();
    if (protocols) options.protocols = *protocols;
    options.caFilePath = resolveCaFile(caFilePath);
    options.maxMessageBytes = getMaxMessageSize();
    options.maxQueuedBytes = getMaxQueuedSize();
    _link->maxUndelivered = getMaxUndeliveredSize();
    // Any thread: the event travels to the engine thread with the link, which
    // tells there whether its object still listens. False past the bound on
    // undelivered bytes: the client stops reading until taken() resumes it.
    _connection = WebSocketClient::instance().connect(
        std::move(options), [link = _link](WebSocketEvent&& event) {
            bool keepReading = true;
            {
                std::lock_guard<std::mutex> lock(link->mutex);
                link->undelivered += undeliveredBytes(int(event.kind), event.data);
                if (link->undelivered > link->maxUndelivered) {
                    link->paused = true;
                    keepReading = false;
                }
                link->events.emplace_back(int(event.kind), std::move(event.data));
                if (link->posted) return keepReading;
                link->posted = true;
            }
            auto batch = std::make_shared<BatchPost>();
            batch->link = link;
            std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
            if (scheduler) scheduler->performFunctionInEngineThread([batch] {
                batch->ran = true;
                deliverBatch(*batch->link);
            });
            return keepReading;
        });
    _link->connection = _connection;
    return true;
}

// Main thread: the events that came since the last batch, in order; those
// after the object's end are dropped.
void WebSocket::deliverBatch(Link& link) {
    std::vector<std::pair<int, std::string>> events;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        events.swap(link.events);
        link.posted = false;
    }
    uint64_t bytes = 0;
    for (const auto& [kind, data] : events) bytes += undeliveredBytes(kind, data);
    for (auto& [kind, data] : events) {
        if (!link.ws) break;
        link.ws->deliver(kind, data);
    }
    link.taken(bytes);
}

void WebSocket::send(const std::string& message) {
    if (_readyState != State::OPEN) {
        engine::log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    WebSocketClient::instance().sendText(_connection, message);
}

void WebSocket::send(const unsigned char* binaryMsg, unsigned int len) {
    if (_readyState != State::OPEN) {
        engine::log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    WebSocketClient::instance().sendBinary(_connection, binaryMsg, binaryMsg ? len : 0);
}

void WebSocket::closeAsync() {
    if (_readyState == State::CLOSING || _readyState == State::CLOSED) {
        engine::log("WebSocket (%p) was closed, no need to close it again!", static_cast<void*>(this));
        return;
    }
    if (!_connection) return;
    _readyState = State::CLOSING;
    WebSocketClient::instance().close(_connection);
}

void WebSocket::closeAsync(int, const std::string&) { closeAsync(); }

void WebSocket::abandon() {
    if (_connection && _readyState != State::CLOSED) WebSocketClient::instance().abandon(_connection);
    end();
}

void WebSocket::end() {
    _readyState = State::CLOSED;
    _link->ws = nullptr;
    _hold.reset();
}

void WebSocket::deliver(int kind, std::string& data) {
    // Kept alive through the call, whatever the delegate releases.
    retain();
    Ref* delegateRef = dynamic_cast<Ref*>(_delegate);
    if (delegateRef) delegateRef->retain();
    Delegate* delegate = _delegate;

    switch (WebSocketEvent::Kind(kind)) {
    case WebSocketEvent::Kind::Open:
        _protocol = data;
        if (_readyState == State::CONNECTING) {
            _readyState = State::OPEN;
            delegate->onOpen(this);
        }
        break;
    case WebSocketEvent::Kind::Text: {
        // Once the owner has called closeAsync (CLOSING), as in a browser.
        if (_readyState != State::OPEN) break;
        // The text with its terminating zero, counted in len.
        Data message;
        message.bytes = data.data();
        message.len = int64_t(data.size()) + 1;
        message.isBinary = false;
        delegate->onMessage(this, message);
        break;
    }
    case WebSocketEvent::Kind::Binary: {
        if (_readyState != State::OPEN) break;
        Data message;
        message.bytes = data.data();
        message.len = int64_t(data.size());
        message.isBinary = true;
        message.storage = &data;
        delegate->onMessage(this, message);
        break;
    }
    case WebSocketEvent::Kind::Failed: {
        engine::log(":( Websocket Failed With Error %s", engine::clipForLog(data).c_str());
        end();
        const int error = 2;
        delegate->onError(this, error);
        delegate->onClose(this);
        break;
    }
    case WebSocketEvent::Kind::Closed:
        end();
        delegate->onClose(this);
        break;
    }

    if (delegateRef) delegateRef->release();
    release();
}

} // namespace engine::network
