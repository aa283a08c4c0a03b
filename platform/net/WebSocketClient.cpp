#include "platform/net/WebSocketClient.h"

#include "engine/foundation/Log.h"
#include "platform/net/TlsTrust.h"

#include <libwebsockets.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::net {

bool parseWebSocketUrl(const std::string& url, WebSocketUrl* out) {
    WebSocketUrl result;
    size_t rest = 0;
    if (url.compare(0, 5, "ws://") == 0) {
        rest = 5;
    } else if (url.compare(0, 6, "wss://") == 0) {
        result.secure = true;
        rest = 6;
    } else {
        return false;
    }
    const size_t pathStart = url.find_first_of("/?#", rest);
    std::string authority = url.substr(rest, pathStart == std::string::npos ? std::string::npos : pathStart - rest);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        result.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portText = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.find(':');
        result.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (result.host.empty()) return false;
    result.port = result.secure ? 443 : 80;
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
        result.port = std::atoi(portText.c_str());
        if (result.port < 1 || result.port > 65535) return false;
    }
    result.path = "/";
    if (pathStart != std::string::npos) {
        std::string path = url.substr(pathStart);
        if (const size_t hash = path.find('#'); hash != std::string::npos) path.erase(hash);
        if (!path.empty() && path[0] == '?') path.insert(0, "/");
        if (!path.empty()) result.path = path;
    }
    *out = std::move(result);
    return true;
}

namespace {

// After the service thread has read or written something, it keeps serving
// without sleeping for this long, yielding its CPU between passes: a quick
// answer to what it wrote, or the engine thread's next send, then needs no
// wake-up (on the virtual machines this runs on, a wake-up costs the waker
// several µs and the sleeper more before it runs). An idle thread sleeps in
// the library's own wait.
constexpr auto kBusyPoll = std::chrono::microseconds(30);
// How long a closing or failed connection may wait for its last frames to
// leave (a server that does not read), after which it is dropped.
constexpr int kCloseTimeoutSeconds = 5;

enum Opcode : uint8_t { kText = 0x1, kBinary = 0x2 };

// A fresh mask per frame from the kernel's generator, taken 512 bytes at a
// time per thread: arc4random_buf is one getrandom system call a call here
// (1.3 µs, on the sender's path for every message).
void nextMask(unsigned char mask[4]) {
    thread_local unsigned char pool[512];
    thread_local size_t used = sizeof pool;
    if (used == sizeof pool) {
        arc4random_buf(pool, sizeof pool);
        used = 0;
    }
    std::memcpy(mask, pool + used, 4);
    used += 4;
}

// Builds a masked client frame on the sender's thread: the copy out of the
// caller's memory and the masking are one pass there, so the service thread
// only writes (libwebsockets masks a byte at a time, which was the largest
// cost of sending big messages). LWS_PRE bytes of room come first.
std::string makeClientFrame(uint8_t opcode, const char* data, size_t size) {
    unsigned char header[14];
    size_t headerSize = 2;
    header[0] = 0x80 | opcode; // FIN
    if (size < 126) {
        header[1] = 0x80 | uint8_t(size);
    } else if (size <= 0xffff) {
        header[1] = 0x80 | 126;
        header[2] = uint8_t(size >> 8);
        header[3] = uint8_t(size);
        headerSize = 4;
    } else {
        header[1] = 0x80 | 127;
        for (int i = 0; i < 8; ++i) header[2 + i] = uint8_t(uint64_t(size) >> (56 - 8 * i));
        headerSize = 10;
    }
    unsigned char mask[4];
    nextMask(mask);
    std::memcpy(header + headerSize, mask, 4);
    headerSize += 4;

    std::string buffer(LWS_PRE + headerSize + size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(&buffer[LWS_PRE]);
    std::memcpy(out, header, headerSize);
    out += headerSize;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    uint64_t wide;
    unsigned char pattern[8] = {mask[0], mask[1], mask[2], mask[3], mask[0], mask[1], mask[2], mask[3]};
    std::memcpy(&wide, pattern, 8);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        word ^= wide;
        std::memcpy(out + i, &word, 8);
    }
    for (; i < size; ++i) out[i] = in[i] ^ mask[i & 3];
    return buffer;
}

// One connection; lives in the service thread's table from connect to the
// destruction of its wsi (or to its failure before one exists).
struct Connection {
    WebSocketClient::ConnectionId id = 0;
    std::shared_ptr<WebSocketSink> sink;
    WebSocketConnectOptions options;
    WebSocketUrl url;
    std::string address; // numeric, from the resolver
    std::string hostHeader;
    std::string protocolList;
    std::string chosenProtocol;
    lws* wsi = nullptr;
    // Whole frames (LWS_PRE bytes of room first) not yet handed to the
    // library, and their bytes.
    std::deque<std::string> outgoing;
    uint64_t queuedBytes = 0;
    std::string incoming;
    bool incomingBinary = false;
    bool established = false;
    bool closeRequested = false;
    bool peerClosed = false; // the server's close frame came
    // Set when the client fails an open connection: the close frame to send.
    uint16_t failStatus = 0;
    bool closing = false; // our close frame was handed to the library
    bool ended = false; // the final event was delivered
};

struct Command {
    enum class Kind { Connect, Resolved, Send, Close, Abandon };
    Kind kind = Kind::Connect;
    WebSocketClient::ConnectionId id = 0;
    std::unique_ptr<Connection> connection; // Connect
    std::string text; // Resolved: the address, or empty on failure; Send: the frame
};

int serviceCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

const lws_protocols kProtocols[] = {
    {"game-runtime-ws", serviceCallback, 0, 64 * 1024, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

bool isNumericAddress(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Resolves on the calling (helper) thread; an IPv4 address first, since
// "localhost" often lists ::1 first while servers listen on 127.0.0.1.
// Empty on failure.
std::string resolveHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    std::string v4, v6;
    char text[INET6_ADDRSTRLEN] = {};
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && v4.empty() &&
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text)) {
            v4 = text;
        } else if (ai->ai_family == AF_INET6 && v6.empty() &&
                   inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof text)) {
            v6 = text;
        }
    }
    freeaddrinfo(found);
    return v4.empty() ? v6 : v4;
}

} // namespace

struct WebSocketClient::Impl {
    // Shared with other threads, under mutex.
    std::mutex mutex;
    std::deque<Command> commands;
    size_t liveCount = 0;
    bool stopping = false;
    // The service thread sleeps in the library's wait; a command then wakes
    // it (once: woken).
    bool asleep = false;
    bool woken = false;
    std::atomic<uint64_t> nextId{1};

    // Set once before the thread starts; the library's calls below are the
    // service thread's, but lws_cancel_service, which any thread may call
    // (under mutex, so never after the context is gone).
    lws_context* context = nullptr;

    // Service thread only.
    lws_vhost* defaultVhost = nullptr;
    std::map<std::string, lws_vhost*> trustVhosts; // by the files trusted
    std::vector<SSL_CTX*> tlsContexts;            // ours to free: lws does not
    std::unordered_map<ConnectionId, std::unique_ptr<Connection>> connections;
    bool busy = false; // something was read or written in this pass
    std::thread thread;

    void push(Command&& command) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping || !context) return;
        commands.push_back(std::move(command));
        if (asleep && !woken) {
            woken = true;
            lws_cancel_service(context);
        }
    }

    // The default trust (the system store and the CA setting) plus caFile.
    static SSL_CTX* makeTlsContext(const std::vector<std::string>& extraFiles, const std::string& caFile) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) return nullptr;
        SSL_CTX_set_default_verify_paths(ctx);
        for (const std::string& file : extraFiles) {
            if (SSL_CTX_load_verify_locations(ctx, file.c_str(), nullptr) != 1) {
                engine::log("WebSocket: CA file %s has no usable certificate; left out", file.c_str());
            }
        }
        if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
            engine::log("WebSocket: CA file %s has no usable certificate; the default trust applies", caFile.c_str());
        }
        ERR_clear_error();
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        return ctx;
    }

    lws_vhost* makeVhost(const char* name, SSL_CTX* tls) {
        lws_context_creation_info info{};
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = kProtocols;
        info.vhost_name = name;
        // Text messages that are not UTF-8 fail the connection (status 1007).
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_VALIDATE_UTF8;
        info.provided_client_ssl_ctx = tls;
        if (tls) tlsContexts.push_back(tls);
        return lws_create_vhost(context, &info);
    }

    // One vhost per set of trusted files, made again when a file has changed.
    lws_vhost* vhostFor(const std::string& caFile) {
        std::vector<std::string> files = extraCaFiles();
        std::string key;
        for (const std::string& file : files) key += fileKey(file);
        if (!caFile.empty()) key += "+" + fileKey(caFile);
        if (key.empty()) return defaultVhost;
        auto it = trustVhosts.find(key);
        if (it != trustVhosts.end()) return it->second;
        const std::string name = "trust-" + std::to_string(trustVhosts.size() + 1);
        lws_vhost* vhost = makeVhost(name.c_str(), makeTlsContext(files, caFile));
        if (!vhost) {
            engine::log("WebSocket: no TLS setup for CA file %s; the default trust applies", caFile.c_str());
            vhost = defaultVhost;
        }
        trustVhosts.emplace(key, vhost);
        return vhost;
    }

    static std::string fileKey(const std::string& path) {
        struct stat info{};
        stat(path.c_str(), &info);
        return path + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) + '.' +
               std::to_string(info.st_mtim.tv_nsec) + '\n';
    }

    bool start() {
        lws_set_log_level(0, nullptr);
        lws_context_creation_info info{};
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = kProtocols;
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS |
                       LWS_SERVER_OPTION_VALIDATE_UTF8;
        info.user = this;
        // Reads of up to 64 KiB (the default 4 KiB took 16 reads and turns
        // of the loop for each 64 KiB message).
        info.pt_serv_buf_size = 64 * 1024;
        context = lws_create_context(&info);
        if (!context) {
            engine::log("WebSocket: the client could not start");
            return false;
        }
        defaultVhost = makeVhost("default", makeTlsContext({}, std::string()));
        if (!defaultVhost) {
            engine::log("WebSocket: the client could not start");
            lws_context_destroy(context);
            context = nullptr;
            return false;
        }
        thread = std::thread([this] { serviceLoop(); });
        return true;
    }

    void serviceLoop() {
        auto lastBusy = std::chrono::steady_clock::time_point{};
        std::deque<Command> batch;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
                batch.swap(commands);
            }
            // busy may already hold from the wait below: what it read starts
            // the window as well (an answer that came while the thread slept
            // is followed by the engine thread's next send).
            if (!batch.empty()) busy = true;
            for (Command& command : batch) run(command);
            batch.clear();
            // Ready sockets and due timers, without waiting.
            lws_service(context, -1);
            const auto now = std::chrono::steady_clock::now();
            if (busy) lastBusy = now;
            busy = false;
            if (now - lastBusy < kBusyPoll) {
                std::this_thread::yield();
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
                if (!commands.empty()) continue;
                asleep = true;
                woken = false;
            }
            // Until a socket is ready, a timer of the library is due, or a
            // command comes (lws_cancel_service).
            lws_service(context, 0);
            std::lock_guard<std::mutex> lock(mutex);
            asleep = false;
        }
        // The process is ending: nobody listens any more.
        for (auto& entry : connections) entry.second->sink = nullptr;
        lws_context_destroy(context);
        connections.clear();
        for (SSL_CTX* tls : tlsContexts) SSL_CTX_free(tls);
        tlsContexts.clear();
    }

    Connection* find(ConnectionId id) {
        auto it = connections.find(id);
        return it == connections.end() ? nullptr : it->second.get();
    }

    void emit(Connection& conn, WebSocketEvent::Kind kind, std::string data = {}) {
        if (conn.ended) return;
        const bool final = kind == WebSocketEvent::Kind::Closed || kind == WebSocketEvent::Kind::Failed;
        std::shared_ptr<WebSocketSink> sink = conn.sink;
        if (final) {
            conn.ended = true;
            conn.sink = nullptr;
            std::lock_guard<std::mutex> lock(mutex);
            --liveCount;
        }
        if (sink) {
            WebSocketEvent event;
            event.kind = kind;
            event.data = std::move(data);
            (*sink)(std::move(event));
        }
    }

    // Ends a connection that has no wsi (any more).
    void finish(ConnectionId id, WebSocketEvent::Kind kind, const std::string& why) {
        if (Connection* conn = find(id)) {
            emit(*conn, kind, why);
            connections.erase(id);
        }
    }

    // Fails an open connection: Failed now, then the close frame with the
    // status once what the library holds has gone (or the time-out drops it).
    void failOpen(Connection& conn, uint16_t status, const std::string& why) {
        emit(conn, WebSocketEvent::Kind::Failed, why);
        conn.outgoing.clear();
        conn.queuedBytes = 0;
        conn.failStatus = status;
        if (conn.wsi) {
            lws_callback_on_writable(conn.wsi);
            lws_set_timeout(conn.wsi, PENDING_TIMEOUT_USER_OK, kCloseTimeoutSeconds);
        }
    }

    void run(Command& command) {
        switch (command.kind) {
        case Command::Kind::Connect: {
            Connection& conn = *command.connection;
            const ConnectionId id = conn.id;
            connections[id] = std::move(command.connection);
            if (!parseWebSocketUrl(conn.options.url, &conn.url)) {
                finish(id, WebSocketEvent::Kind::Failed, "not a ws:// or wss:// URL");
                return;
            }
            if (isNumericAddress(conn.url.host)) {
                Command resolved;
                resolved.kind = Command::Kind::Resolved;
                resolved.id = id;
                resolved.text = conn.url.host;
                run(resolved);
                return;
            }
            // A detached helper: the client outlives it.
            std::thread([this, id, host = conn.url.host] {
                Command resolved;
                resolved.kind = Command::Kind::Resolved;
                resolved.id = id;
                resolved.text = resolveHost(host);
                push(std::move(resolved));
            }).detach();
            return;
        }
        case Command::Kind::Resolved: {
            Connection* conn = find(command.id);
            if (!conn) return;
            if (conn->closeRequested) {
                finish(command.id, WebSocketEvent::Kind::Closed, {});
                return;
            }
            if (command.text.empty()) {
                finish(command.id, WebSocketEvent::Kind::Failed, "cannot resolve host " + conn->url.host);
                return;
            }
            connectResolved(*conn, command.text);
            return;
        }
        case Command::Kind::Send: {
            Connection* conn = find(command.id);
            if (!conn || conn->ended || conn->closeRequested) return;
            const uint64_t size = command.text.size() - LWS_PRE;
            if (conn->queuedBytes + size > conn->options.maxQueuedBytes) {
                failOpen(*conn, LWS_CLOSE_STATUS_POLICY_VIOLATION,
                         "more than " + std::to_string(conn->options.maxQueuedBytes) + " bytes waiting to be sent");
                return;
            }
            conn->queuedBytes += size;
            conn->outgoing.push_back(std::move(command.text));
            if (conn->wsi && conn->established) {
                lws_callback_on_writable(conn->wsi);
                writeNow(conn->wsi); // conn may be gone after this
            }
            return;
        }
        case Command::Kind::Close:
        case Command::Kind::Abandon: {
            Connection* conn = find(command.id);
            if (!conn) return;
            if (command.kind == Command::Kind::Abandon) conn->sink = nullptr;
            if (conn->closeRequested) return;
            conn->closeRequested = true;
            if (!conn->wsi) return; // still resolving: ends when the address comes
            if (conn->established) {
                lws_callback_on_writable(conn->wsi);
                // A server that does not read would keep it for ever.
                lws_set_timeout(conn->wsi, PENDING_TIMEOUT_USER_OK, kCloseTimeoutSeconds);
            } else {
                lws_set_timeout(conn->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
            }
            return;
        }
        }
    }

    // Serves the socket's writable side now instead of after the next poll
    // says it may be written: one poll system call less for every message
    // (a send is the round trip's critical path). A socket that cannot take
    // the bytes is no fault: the library keeps what it could not send, and
    // the writable callback asked for above comes when the poll sees room.
    void writeNow(lws* wsi) {
        lws_pollfd ready{};
        ready.fd = lws_get_socket_fd(wsi);
        ready.events = POLLOUT;
        ready.revents = POLLOUT;
        if (ready.fd >= 0) lws_service_fd(context, &ready);
    }

    void connectResolved(Connection& conn, const std::string& address) {
        conn.address = address;
        const bool defaultPort = conn.url.port == (conn.url.secure ? 443 : 80);
        const bool v6 = conn.url.host.find(':') != std::string::npos;
        conn.hostHeader = v6 ? "[" + conn.url.host + "]" : conn.url.host;
        if (!defaultPort) conn.hostHeader += ":" + std::to_string(conn.url.port);
        conn.protocolList.clear();
        for (const std::string& p : conn.options.protocols) {
            if (!conn.protocolList.empty()) conn.protocolList += ", ";
            conn.protocolList += p;
        }

        lws_client_connect_info info{};
        info.context = context;
        info.address = conn.address.c_str();
        info.port = conn.url.port;
        info.path = conn.url.path.c_str();
        // The name, not the address: the Host header, SNI and the certificate check use it.
        info.host = conn.hostHeader.c_str();
        info.origin = conn.hostHeader.c_str();
        info.protocol = conn.protocolList.empty() ? nullptr : conn.protocolList.c_str();
        info.local_protocol_name = kProtocols[0].name;
        info.ssl_connection = conn.url.secure ? LCCSCF_USE_SSL : 0;
        info.vhost = conn.url.secure ? vhostFor(conn.options.caFilePath) : defaultVhost;
        info.opaque_user_data = reinterpret_cast<void*>(uintptr_t(conn.id));
        info.pwsi = &conn.wsi;
        const ConnectionId id = conn.id;
        lws* wsi = lws_client_connect_via_info(&info);
        if (!wsi) {
            // The wsi is gone (its destruction may have ended the connection already).
            if (Connection* still = find(id)) {
                still->wsi = nullptr;
                finish(id, WebSocketEvent::Kind::Failed, "cannot connect to " + still->url.host);
            }
        }
    }

    // Whether the server has closed its side of the socket (or reset it).
    static bool serverHungUp(lws* wsi) {
        const int fd = int(lws_get_socket_fd(wsi));
        if (fd < 0) return true;
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    Connection* connectionOf(lws* wsi) {
        const auto id = ConnectionId(reinterpret_cast<uintptr_t>(lws_get_opaque_user_data(wsi)));
        if (id) return find(id);
        for (auto& entry : connections) {
            if (entry.second->wsi == wsi) return entry.second.get();
        }
        return nullptr;
    }

    int handle(lws* wsi, lws_callback_reasons reason, void* in, size_t len) {
        switch (reason) {
        case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH: {
            // The handshake answer's headers are gone once established.
            if (Connection* conn = connectionOf(wsi)) {
                char chosen[256] = {};
                const int n = lws_hdr_copy(wsi, chosen, sizeof chosen, WSI_TOKEN_PROTOCOL);
                conn->chosenProtocol = n > 0 ? std::string(chosen, size_t(n)) : std::string();
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_ESTABLISHED: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return -1;
            conn->established = true;
            busy = true;
            if (conn->closeRequested) {
                lws_callback_on_writable(wsi);
                lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, kCloseTimeoutSeconds);
                return 0;
            }
            emit(*conn, WebSocketEvent::Kind::Open, conn->chosenProtocol);
            if (!conn->outgoing.empty()) lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return -1;
            busy = true;
            // Once the close has started (ours, or a failure), messages still
            // coming are dropped.
            if (conn->ended || conn->closeRequested) return 0;
            if (lws_is_first_fragment(wsi)) {
                conn->incoming.clear();
                conn->incomingBinary = lws_frame_is_binary(wsi);
                // The frame's whole size is known now: one allocation, no
                // copies while it grows.
                const uint64_t frameSize = uint64_t(len) + lws_remaining_packet_payload(wsi);
                if (frameSize <= conn->options.maxMessageBytes) conn->incoming.reserve(size_t(frameSize));
            }
            if (uint64_t(conn->incoming.size()) + len > conn->options.maxMessageBytes) {
                conn->incoming.clear();
                conn->incoming.shrink_to_fit();
                emit(*conn, WebSocketEvent::Kind::Failed,
                     "a message longer than " + std::to_string(conn->options.maxMessageBytes) + " bytes");
                lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
                return -1;
            }
            conn->incoming.append(static_cast<const char*>(in), len);
            if (lws_is_final_fragment(wsi)) {
                std::string message;
                message.swap(conn->incoming);
                emit(*conn, conn->incomingBinary ? WebSocketEvent::Kind::Binary : WebSocketEvent::Kind::Text,
                     std::move(message));
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return -1;
            // The library now waits for the server's answer to our close
            // frame; another -1 would drop the socket at once.
            if (conn->closing) return 0;
            if (conn->failStatus) {
                conn->closing = true;
                lws_close_reason(wsi, static_cast<enum lws_close_status>(conn->failStatus), nullptr, 0);
                return -1;
            }
            if (!conn->outgoing.empty() && !conn->ended) {
                std::string& frame = conn->outgoing.front();
                const size_t size = frame.size() - LWS_PRE;
                // Already framed and masked: written as it is (what the
                // socket does not take now, libwebsockets keeps and sends
                // before its next writable callback).
                const int written =
                    lws_write(wsi, reinterpret_cast<unsigned char*>(&frame[LWS_PRE]), size, LWS_WRITE_RAW);
                conn->queuedBytes -= size;
                conn->outgoing.pop_front();
                busy = true;
                if (written < int(size)) return -1;
                if (!conn->outgoing.empty() || conn->closeRequested) lws_callback_on_writable(wsi);
                return 0;
            }
            if (conn->closeRequested) {
                conn->closing = true;
                lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
                return -1;
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return 0;
            if (conn->closeRequested) {
                emit(*conn, WebSocketEvent::Kind::Closed);
            } else {
                const char* why = static_cast<const char*>(in);
                emit(*conn, WebSocketEvent::Kind::Failed,
                     why && len ? std::string(why, strnlen(why, len)) : why ? std::string(why) : "connection error");
            }
            return 0;
        }
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE: {
            // Answered by the library with the same status.
            if (Connection* conn = connectionOf(wsi)) conn->peerClosed = true;
            return 0;
        }
        case LWS_CALLBACK_CLIENT_CLOSED: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return 0;
            // Neither side's close frame, and the server still there: the
            // library found the stream broken (a frame no protocol allows,
            // a text that is not UTF-8) and dropped the connection.
            if (!conn->closeRequested && !conn->peerClosed && !serverHungUp(wsi)) {
                emit(*conn, WebSocketEvent::Kind::Failed, "the server broke the protocol");
            } else {
                emit(*conn, WebSocketEvent::Kind::Closed);
            }
            return 0;
        }
        case LWS_CALLBACK_WSI_DESTROY: {
            if (Connection* conn = connectionOf(wsi)) {
                const ConnectionId id = conn->id;
                conn->wsi = nullptr;
                finish(id, conn->established || conn->closeRequested ? WebSocketEvent::Kind::Closed : WebSocketEvent::Kind::Failed,
                       "connection lost");
            }
            return 0;
        }
        default:
            return 0;
        }
    }

};

namespace {

int serviceCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
    lws_context* context = wsi ? lws_get_context(wsi) : nullptr;
    auto* impl = context ? static_cast<WebSocketClient::Impl*>(lws_context_user(context)) : nullptr;
    if (!impl || !wsi) return 0;
    return impl->handle(wsi, reason, in, len);
}

} // namespace

WebSocketClient& WebSocketClient::instance() {
    // Lives as long as the process; its thread is stopped at exit.
    static WebSocketClient* client = [] {
        auto* c = new WebSocketClient();
        std::atexit([] {
            Impl* impl = WebSocketClient::instance().impl_;
            if (!impl->thread.joinable()) return;
            {
                std::lock_guard<std::mutex> lock(impl->mutex);
                impl->stopping = true;
                lws_cancel_service(impl->context);
            }
            impl->thread.join();
        });
        return c;
    }();
    return *client;
}

WebSocketClient::WebSocketClient() : impl_(new Impl()) { impl_->start(); }

WebSocketClient::~WebSocketClient() = default;

WebSocketClient::ConnectionId WebSocketClient::connect(WebSocketConnectOptions options, WebSocketSink sink) {
    auto conn = std::make_unique<Connection>();
    conn->id = impl_->nextId.fetch_add(1);
    if (sink) conn->sink = std::make_shared<WebSocketSink>(std::move(sink));
    conn->options = std::move(options);
    const ConnectionId id = conn->id;
    if (!impl_->context) {
        WebSocketEvent event;
        event.kind = WebSocketEvent::Kind::Failed;
        event.data = "the client is not running";
        if (conn->sink) (*conn->sink)(std::move(event));
        return id;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->liveCount;
    }
    Command command;
    command.kind = Command::Kind::Connect;
    command.id = id;
    command.connection = std::move(conn);
    impl_->push(std::move(command));
    return id;
}

namespace {

Command sendCommand(WebSocketClient::ConnectionId id, std::string&& frame) {
    Command command;
    command.kind = Command::Kind::Send;
    command.id = id;
    command.text = std::move(frame);
    return command;
}

} // namespace

void WebSocketClient::sendText(ConnectionId id, const char* text, size_t size) {
    if (impl_->context) impl_->push(sendCommand(id, makeClientFrame(kText, text, size)));
}

void WebSocketClient::sendBinary(ConnectionId id, const void* bytes, size_t size) {
    if (impl_->context) impl_->push(sendCommand(id, makeClientFrame(kBinary, static_cast<const char*>(bytes), size)));
}

void WebSocketClient::close(ConnectionId id) {
    Command command;
    command.kind = Command::Kind::Close;
    command.id = id;
    impl_->push(std::move(command));
}

void WebSocketClient::abandon(ConnectionId id) {
    Command command;
    command.kind = Command::Kind::Abandon;
    command.id = id;
    impl_->push(std::move(command));
}

size_t WebSocketClient::liveConnectionCount() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->liveCount;
}

} // namespace platform::net
