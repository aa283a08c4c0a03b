#include "engine/network/SocketIO.h"

#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/RepeatedLog.h"
#include "engine/network/SocketIOFrame.h"
#include "engine/network/SocketIOHandshake.h"
#include "engine/network/SocketIOPacket.h"
#include "engine/network/WebSocket.h"
#include "platform/net/UrlPolicy.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::network {

namespace {

std::vector<SIOClientImpl*> s_liveConnections; // connection objects alive

// A heartbeat the server did not give (or gave as 0): engine.io's default
// ping interval, not a timer that fires every frame.
constexpr float kDefaultHeartbeatSeconds = 25.0f;

} // namespace

// "ws://" or "wss://" and the host and port: a wss connection never rides a
// ws one. Credentials are not part of it (they go with each request).
static std::string keyOf(const platform::net::Url& address) {
    const bool secure = address.scheme() == "https" || address.scheme() == "wss";
    return (secure ? "wss://" : "ws://") + address.hostAndPort();
}

std::optional<platform::net::Url> readSocketIOAddress(const std::string& text, std::string* why) {
    auto socketIOScheme = [](const platform::net::Url& url) {
        return url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "ws" || url.scheme() == "wss";
    };
    std::optional<platform::net::Url> url = platform::net::readAddress(text, why);
    if (url && socketIOScheme(*url)) return url;
    if (text.find("://") == std::string::npos && !(url && url->isSpecial())) {
        // A host and port without a scheme, not secure.
        std::optional<platform::net::Url> named = platform::net::readAddress("http://" + text, why);
        if (named) return named;
    } else if (url && why) {
        *why = "not an http, https, ws or wss address";
    }
    return std::nullopt;
}

class SIOClientImpl : public Ref, public WebSocket::Delegate {
public:
    static SIOClientImpl* create(const std::string& url, const std::optional<platform::net::Url>& address,
                                 const std::string& why, const std::string& caFilePath) {
        return new (std::nothrow) SIOClientImpl(url, address, why, caFilePath);
    }
    ~SIOClientImpl() override;

    void handshake();
    void addClient(const std::string& path, SIOClient* client);
    SIOClient* getClient(const std::string& path) const;
    void connectToEndpoint(const std::string& path);
    void disconnectFromEndpoint(const std::string& path);
    void disconnect();
    // The server left the endpoint: nothing is sent back (socket.io 4 closes
    // the whole connection on a leave for a namespace it already left).
    void endpointLeft(const std::string& path);
    // Ends the connection at once, in any state: the transport (when there
    // is one) is abandoned and every client leaves now; a handshake answer
    // still on its way is dropped when it comes.
    void abandon();
    // The handshake's request while it is in flight, else null.
    HttpRequest* handshakeInFlight() const { return _handshakeRequest; }
    void send(const std::string& endpoint, const std::string& s);
    void emit(const std::string& endpoint, const std::string& eventName, const std::string& args);

    void onOpen(WebSocket* ws) override;
    void onMessage(WebSocket* ws, const WebSocket::Data& data) override;
    void onClose(WebSocket* ws) override;
    void onError(WebSocket* ws, const int& error) override {}

private:
    SIOClientImpl(const std::string& url, const std::optional<platform::net::Url>& address, const std::string& why,
                  const std::string& caFilePath);
    // No key without an address: such a connection is never registered.
    std::string key() const { return _address ? keyOf(*_address) : std::string(); }
    bool secure() const { return _address->scheme() == "https" || _address->scheme() == "wss"; }
    // The scheme given, the address's credentials, host and port, and a path.
    std::string urlFor(const char* scheme, const std::string& path) const;
    void handshakeResponse(HttpResponse* response);
    // A reference for a callback that may outlive the connection's own (the
    // handshake's answer, the invalid URL's failure): released with the
    // callback, whether it runs or is dropped unrun.
    std::shared_ptr<SIOClientImpl> holdForCallback();
    bool readHandshake(const std::string& answer, std::string& why);
    void openSocket();
    void fail(const std::string& text);
    void close();
    void sendPacket(SocketIOPacket* packet);
    void sendRaw(const std::string& text);
    void heartbeat(float);
    void handleFrame(std::string_view text);
    void unscheduleTimers();

    float _heartbeat = 0;  // seconds
    std::string _sid;
    std::string _url;  // as the script gave it; logged only through urlForLog
    std::optional<platform::net::Url> _address; // none: the text given was no address (_invalid says why)
    std::string _invalid;
    std::string _caFilePath;
    bool _connected = false;
    bool _closed = false;
    SocketIOPacket::Version _version = SocketIOPacket::V09x;
    WebSocket* _transport = nullptr;
    // The handshake's request (one reference) from its sending until its
    // answer: a connection that ends first cancels it, so that nothing of it
    // runs on in the HTTP client (its real-time hold, its place in the
    // client's queue of handshakes, its connection to the server).
    HttpRequest* _handshakeRequest = nullptr;
    std::unordered_map<std::string, SIOClient*> _clients;
    // 1.x: the packets of the handshake's polling answer after the open
    // packet, handled as if they came first on the transport.
    std::vector<std::string> _pending;
    std::weak_ptr<Scheduler> _timerScheduler;
    // A peer's bad frames come by the thousand: their lines are counted.
    RepeatedLog _log;
};

// ---- SocketIO ----

SocketIO* SocketIO::getInstance() {
    static SocketIO* instance = new (std::nothrow) SocketIO;
    return instance;
}

SocketIO::~SocketIO() {
    for (auto& entry : _sockets) entry.second->release();
}

size_t SocketIO::getLiveConnectionCount() { return s_liveConnections.size(); }

void SocketIO::abandonAll() {
    std::vector<SIOClientImpl*> live = s_liveConnections;
    for (SIOClientImpl* connection : live) connection->retain();
    // Every handshake at once: cancelled one connection at a time, a
    // handshake queued behind a cancelled one could start before its own
    // cancel came.
    std::vector<HttpRequest*> handshakes;
    for (SIOClientImpl* connection : live)
        if (HttpRequest* request = connection->handshakeInFlight()) handshakes.push_back(request);
    if (!handshakes.empty()) HttpClient::getInstance()->cancel(handshakes);
    for (SIOClientImpl* connection : live) connection->abandon();
    for (SIOClientImpl* connection : live) connection->release();
}

SIOClientImpl* SocketIO::getSocket(const std::string& key) const {
    auto it = _sockets.find(key);
    return it == _sockets.end() ? nullptr : it->second;
}

void SocketIO::addSocket(const std::string& key, SIOClientImpl* socket) {
    socket->retain();
    auto it = _sockets.find(key);
    if (it != _sockets.end()) {
        SIOClientImpl* old = it->second;
        it->second = socket;
        old->release();
    } else {
        _sockets.emplace(key, socket);
    }
}

void SocketIO::removeSocket(const std::string& key, SIOClientImpl* socket) {
    auto it = _sockets.find(key);
    if (it == _sockets.end() || it->second != socket) return;
    _sockets.erase(it);
    socket->release();
}

SIOClient* SocketIO::connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath) {
    SocketIO* registry = getInstance();
    if (!registry) return nullptr;
    std::string why;
    const std::optional<platform::net::Url> address = readSocketIOAddress(uri, &why);
    const std::string key = address ? keyOf(*address) : std::string();
    const std::string path = address && !address->pathname().empty() ? address->pathname() : "/";

    SIOClientImpl* socket = address ? registry->getSocket(key) : nullptr;
    if (socket && !socket->getClient(path)) {
        // Registered means open: the connect frame goes out at once.
        auto* client = new (std::nothrow) SIOClient(path, socket, delegate);
        if (!client) return nullptr;
        socket->addClient(path, client);
        socket->connectToEndpoint(path);
        return client;
    }
    if (socket) {
        // The same endpoint again: the old client leaves, and the new one
        // gets a connection of its own.
        socket->getClient(path)->disconnect();
    }
    socket = SIOClientImpl::create(uri, address, why, caFilePath);
    if (!socket) return nullptr;
    auto* client = new (std::nothrow) SIOClient(path, socket, delegate);
    if (!client) {
        socket->release();
        return nullptr;
    }
    socket->addClient(path, client);
    socket->handshake();
    return client;
}

// ---- SIOClientImpl ----

SIOClientImpl::SIOClientImpl(const std::string& url, const std::optional<platform::net::Url>& address,
                             const std::string& why, const std::string& caFilePath)
    : _url(url), _address(address), _invalid(why), _caFilePath(caFilePath) {
    s_liveConnections.push_back(this);
}

SIOClientImpl::~SIOClientImpl() {
    unscheduleTimers();
    if (_handshakeRequest) _handshakeRequest->release();
    if (_transport) _transport->release();
    for (auto& entry : _clients) entry.second->release();
    auto it = std::find(s_liveConnections.begin(), s_liveConnections.end(), this);
    if (it != s_liveConnections.end()) s_liveConnections.erase(it);
}

void SIOClientImpl::unscheduleTimers() {
    if (std::shared_ptr<Scheduler> scheduler = _timerScheduler.lock()) scheduler->unscheduleAllForTarget(this);
    _timerScheduler.reset();
}

void SIOClientImpl::handshake() {
    if (!_address) {
        // Reported at the next update, as a failed exchange would be, so that
        // the caller can listen first.
        std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
        FAIL_IF(!scheduler, , "Socket.IO: no engine scheduler");
        scheduler->performFunctionInEngineThread([self = holdForCallback()] {
            if (!self->_closed) self->fail("Invalid URL (" + self->_invalid + ")");
        });
        return;
    }
    auto* request = new (std::nothrow) HttpRequest;
    if (!request) {
        fail("Out of memory");
        return;
    }
    request->setUrl(urlFor(secure() ? "https" : "http", "/socket.io/1/?EIO=2&transport=polling&b64=true"));
    request->setRequestType(HttpRequest::Type::GET);
    request->setTag("handshake");
    // An answer that comes after the connection ended (abandoned at the
    // script engine's end) opens nothing.
    request->setResponseCallback([self = holdForCallback()](HttpClient*, HttpResponse* response) {
        if (self->_handshakeRequest) self->_handshakeRequest->release();
        self->_handshakeRequest = nullptr;
        if (!self->_closed) self->handshakeResponse(response);
    });
    // The pin travels with this request only.
    if (secure() && !_caFilePath.empty()) request->setSslCertificateFile(_caFilePath);
    HttpClient::getInstance()->send(request);
    _handshakeRequest = request;
}

std::string SIOClientImpl::urlFor(const char* scheme, const std::string& path) const {
    // Credentials as the parser encoded them: the HTTP client takes them
    // apart again, for a challenge only.
    std::string url = std::string(scheme) + "://";
    if (_address->hasCredentials()) {
        url += _address->username();
        if (!_address->password().empty()) url += ":" + _address->password();
        url += "@";
    }
    return url + _address->hostAndPort() + path;
}

std::shared_ptr<SIOClientImpl> SIOClientImpl::holdForCallback() {
    // Callbacks run, and are dropped, on the engine thread (HttpClient.h).
    retain();
    return std::shared_ptr<SIOClientImpl>(this, [](SIOClientImpl* connection) { connection->release(); });
}

void SIOClientImpl::handshakeResponse(HttpResponse* response) {
    if (!response->isSucceed()) {
        fail(response->getErrorBuffer());
        return;
    }
    const int64_t code = response->getResponseCode();
    if (code < 200 || code > 299) {
        fail("Socket.IO handshake answered with HTTP status " + std::to_string(code));
        return;
    }
    const ResponseBytes& body = *response->getResponseData();
    std::string why;
    if (!readHandshake(std::string(body.begin(), body.end()), why)) {
        fail("Socket.IO handshake answer not understood (" + why + ")");
        return;
    }
    openSocket();
}

bool SIOClientImpl::readHandshake(const std::string& answer, std::string& why) {
    SocketIOHandshake handshake;
    if (!readSocketIOHandshake(answer, handshake, why)) return false;
    _version = handshake.version;
    _sid = std::move(handshake.sid);
    _pending = std::move(handshake.pending);
    _heartbeat = handshake.heartbeatSeconds > 0 ? handshake.heartbeatSeconds : kDefaultHeartbeatSeconds;
    return true;
}

void SIOClientImpl::openSocket() {
    const std::string url =
        urlFor(secure() ? "wss" : "ws", _version == SocketIOPacket::V10x
                                            ? "/socket.io/1/websocket/?EIO=2&transport=websocket&sid=" + _sid
                                            : "/socket.io/1/websocket/" + _sid);
    _transport = new (std::nothrow) WebSocket;
    if (!_transport || !_transport->init(*this, url, nullptr, secure() ? _caFilePath : std::string())) {
        if (_transport) _transport->release();
        _transport = nullptr;
        fail("Socket.IO transport could not be opened");
    }
}

void SIOClientImpl::fail(const std::string& text) {
    log("Socket.IO (%s) failed: %s", urlForLog(_url).c_str(), clipForLog(text).c_str());
    std::vector<SIOClient*> clients;
    for (auto& entry : _clients) {
        entry.second->retain();
        clients.push_back(entry.second);
    }
    for (SIOClient* client : clients) {
        if (!client->_left) client->getDelegate()->onError(client, text);
        client->release();
    }
    close();
}

void SIOClientImpl::onClose(WebSocket*) { close(); }

void SIOClientImpl::abandon() {
    if (_closed) return;
    if (_transport) _transport->abandon();
    close();
}

void SIOClientImpl::close() {
    if (_closed) return;
    _closed = true;
    _connected = false;
    _log.flush();
    unscheduleTimers();
    if (HttpRequest* request = std::exchange(_handshakeRequest, nullptr)) {
        // Its callback, with the reference it holds, goes here: this
        // connection's own reference keeps it alive until the end.
        HttpClient::getInstance()->cancel(request);
        request->release();
    }
    // Out of the registry and the map first: a "disconnect" handler may
    // connect again or disconnect other clients.
    if (SocketIO* registry = SocketIO::getInstance()) registry->removeSocket(key(), this);
    std::unordered_map<std::string, SIOClient*> clients = std::move(_clients);
    _clients.clear();
    for (auto& entry : clients) entry.second->_connected = false;
    for (auto& entry : clients) {
        entry.second->leave();
        entry.second->release();
    }
    release();  // this connection's own reference
}

void SIOClientImpl::addClient(const std::string& path, SIOClient* client) {
    client->retain();
    auto it = _clients.find(path);
    if (it != _clients.end()) {
        SIOClient* old = it->second;
        it->second = client;
        old->release();
    } else {
        _clients.emplace(path, client);
    }
}

SIOClient* SIOClientImpl::getClient(const std::string& path) const {
    auto it = _clients.find(path);
    return it == _clients.end() ? nullptr : it->second;
}

void SIOClientImpl::sendRaw(const std::string& text) {
    if (_transport && _transport->getReadyState() == WebSocket::State::OPEN) _transport->send(text);
}

void SIOClientImpl::sendPacket(SocketIOPacket* packet) {
    if (packet && _connected) sendRaw(packet->toString());
}

void SIOClientImpl::connectToEndpoint(const std::string& path) {
    auto packet = SocketIOPacket::createPacketWithType("connect", _version);
    if (!packet) return;
    packet->setEndpoint(path);
    sendPacket(packet.get());
}

void SIOClientImpl::disconnectFromEndpoint(const std::string& path) {
    if (_clients.size() == 1 || path == "/") {
        if (_connected) disconnect();
        return;
    }
    sendRaw(SocketIOPacket::leaveEndpointFrame(_version, path));
    endpointLeft(path);
}

void SIOClientImpl::endpointLeft(const std::string& path) {
    if (_clients.size() == 1 || path == "/") {
        if (_connected) disconnect();
        return;
    }
    auto it = _clients.find(path);
    if (it == _clients.end()) return;
    SIOClient* client = it->second;
    _clients.erase(it);
    client->leave();
    client->release();
}

void SIOClientImpl::disconnect() {
    sendRaw(SocketIOPacket::leaveEndpointFrame(_version, "/"));
    unscheduleTimers();
    _connected = false;
    if (SocketIO* registry = SocketIO::getInstance()) registry->removeSocket(key(), this);
    // The clients learn of it from the transport's onClose.
    if (_transport) _transport->closeAsync();
}

void SIOClientImpl::send(const std::string& endpoint, const std::string& s) {
    if (_version == SocketIOPacket::V10x) {
        emit(endpoint, "message", s);
        return;
    }
    auto packet = SocketIOPacket::createPacketWithType("message", _version);
    if (!packet) return;
    packet->setEndpoint(endpoint);
    packet->addData(s);
    sendPacket(packet.get());
}

void SIOClientImpl::emit(const std::string& endpoint, const std::string& eventName, const std::string& args) {
    auto packet = SocketIOPacket::createPacketWithType("event", _version);
    if (!packet) return;
    packet->setEndpoint(endpoint == "/" ? std::string() : endpoint);
    packet->setEvent(eventName);
    packet->addData(args);
    sendPacket(packet.get());
}

void SIOClientImpl::heartbeat(float) {
    auto packet = SocketIOPacket::createPacketWithType("heartbeat", _version);
    sendPacket(packet.get());
}

void SIOClientImpl::onOpen(WebSocket*) {
    _connected = true;
    if (SocketIO* registry = SocketIO::getInstance()) registry->addSocket(key(), this);
    if (_version == SocketIOPacket::V10x) sendRaw("5");
    if (std::shared_ptr<Scheduler> scheduler = getEngineScheduler()) {
        scheduler->scheduleForever([this](float dt) { heartbeat(dt); }, this, _heartbeat * 0.9f, false, "heartbeat");
        _timerScheduler = scheduler;
    }
    std::vector<std::string> paths;
    for (auto& entry : _clients)
        if (entry.first != "/") paths.push_back(entry.first);
    for (const std::string& path : paths) connectToEndpoint(path);
    std::vector<std::string> pending = std::move(_pending);
    _pending.clear();
    for (const std::string& packet : pending) handleFrame(packet);
}

void SIOClientImpl::onMessage(WebSocket*, const WebSocket::Data& data) {
    if (!data.bytes || data.len <= 0) return;
    const size_t length = data.isBinary ? size_t(data.len) : size_t(data.len - 1);
    handleFrame(std::string_view(data.bytes, length));
}

void SIOClientImpl::handleFrame(std::string_view text) {
    if (!_connected) return;
    SocketIOFrame frame;
    std::string why;
    if (!splitSocketIOFrame(_version, text, frame, &why)) {
        const std::string kind = "Socket.IO frame dropped (" + why + ")";
        _log.log(kind, kind + " on " + urlForLog(_url) + ": " + clipForLog(text));
        return;
    }
    // Handlers may let the client go; it stays valid through this frame.
    SIOClient* client = getClient(frame.endpoint);
    if (client) client->retain();
    auto fire = [&](const std::string& name, const std::string& data) {
        if (client && !client->_left) client->fireEvent(name, data);
    };
    auto message = [&](const std::string& data) {
        if (client && !client->_left) client->getDelegate()->onMessage(client, data);
    };
    auto left = [&] {
        // The server left the endpoint; a namespace without a client here is
        // none of ours.
        if (client || frame.endpoint == "/") endpointLeft(frame.endpoint);
    };
    if (_version == SocketIOPacket::V09x) {
        switch (frame.control) {
        case 0: left(); break;
        case 1:
            if (client) client->_connected = true;
            fire("connect", frame.data);
            break;
        case 2: sendRaw("2:::"); break;  // answer the server's heartbeat, as 0.9 clients do
        case 3: message(frame.data); fire("message", frame.data); break;
        case 4: message(frame.data); fire("json", frame.data); break;
        case 5: fire(frame.name, frame.data); break;
        case 7: fire("error", frame.data); break;
        default: break;
        }
    } else {
        switch (frame.control) {
        case 2: sendRaw("3" + frame.data); break;
        case 3:
            if (frame.data == "probe") sendRaw("5");
            break;
        case 4:
            switch (frame.message) {
            case 0:
                if (client) client->_connected = true;
                fire("connect", frame.data);
                break;
            case 1: left(); break;
            case 2: fire(frame.name, frame.data); message(frame.data); break;
            case 4: fire("error", frame.data); break;
            default: break;
            }
            break;
        default: break;
        }
    }
    if (client) client->release();
}

// ---- SIOClient ----

SIOClient::SIOClient(const std::string& path, SIOClientImpl* socket, SocketIO::SIODelegate& delegate)
    : _path(path), _socket(socket), _delegate(&delegate) {}

SIOClient::~SIOClient() = default;

void SIOClient::send(const std::string& s) {
    if (!_connected || !_socket) {
        _delegate->onError(this, "Client not yet connected");
        return;
    }
    _socket->send(_path, s);
}

void SIOClient::emit(const std::string& eventName, const std::string& args) {
    if (!_connected || !_socket) {
        _delegate->onError(this, "Client not yet connected");
        return;
    }
    _socket->emit(_path, eventName, args);
}

const void* SIOClient::getConnection() const { return _socket; }

void SIOClient::disconnect() {
    if (!_connected || !_socket) return;
    _connected = false;
    _socket->disconnectFromEndpoint(_path);
}

void SIOClient::fireEvent(const std::string& eventName, const std::string& data) {
    _delegate->fireEventToScript(this, eventName, data);
}

void SIOClient::leave() {
    if (_left) return;
    _left = true;
    _connected = false;
    _socket = nullptr;
    retain();
    _delegate->onClose(this);
    release();  // the creation reference
    release();
}

} // namespace engine::network
