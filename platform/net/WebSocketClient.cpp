#include "platform/net/WebSocketClient.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/foundation/StartThread.h"
#include "platform/net/HostResolver.h"
#include "platform/net/TlsClientSession.h"
#include "platform/net/TlsTrust.h"
#include "platform/net/WebSocketFrameReader.h"
#include "platform/net/WebSocketFrameWriter.h"
#include "platform/net/WebSocketHandshake.h"

#include <libwebsockets.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::net {

namespace {

// The most of a message handed to the library (or to TLS) at once: what a
// socket that does not take it makes the library keep, and the most
// ciphertext TLS holds. A message is written in pieces of this size as the
// socket takes them (larger messages no longer leave a copy of themselves,
// or two over TLS, in buffers kept for the connection's life).
constexpr size_t kWritePiece = 256 * 1024;
// Host name lookups (HostResolver.h): four at once while names come
// through; a name that waited 50 ms for them gets a helper of its own, up to
// 32 in all, so that a name that answers at once does not wait behind names
// that never answer.
constexpr HostResolver::Limits kResolverLimits{4, 32, std::chrono::milliseconds(50)};
// How long a closing or failed connection may wait for its last frames to
// leave (a server that does not read), after which it is dropped.
constexpr int kCloseTimeoutSeconds = 5;
// How long the server may take to answer the upgrade once connected.
constexpr int kHandshakeTimeoutSeconds = 20;

enum Opcode : uint8_t { kText = 0x1, kBinary = 0x2, kClose = 0x8, kPong = 0xa };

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

// Builds a masked client frame into buffer (its memory reused), for a
// message on the sender's thread: the copy out of the caller's memory and
// the masking are one pass there, so the service thread only writes.
// LWS_PRE bytes of room come first.
void buildClientFrame(std::string& buffer, uint8_t opcode, const char* data, size_t size) {
    unsigned char mask[4];
    nextMask(mask);
    unsigned char header[kMaxWebSocketFrameHeader];
    const size_t headerSize = writeWebSocketFrameHeader(header, 0x80 | opcode, size, mask); // FIN
    buffer.assign(LWS_PRE + headerSize + size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(&buffer[LWS_PRE]);
    std::memcpy(out, header, headerSize);
    maskWebSocketPayload(out + headerSize, reinterpret_cast<const unsigned char*>(data), size, mask);
}

std::string makeClientFrame(uint8_t opcode, const char* data, size_t size) {
    std::string buffer;
    buildClientFrame(buffer, opcode, data, size);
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
    std::string key;    // Sec-WebSocket-Key of the upgrade request
    std::string answer; // the head of the server's answer, until it is whole
    std::string chosenProtocol;
    lws* wsi = nullptr;
    // wss://: TLS over the raw socket, and the records to write (LWS_PRE
    // bytes of room first; the buffer is reused).
    std::unique_ptr<TlsClientSession> tls;
    std::string records;
    // The server's frames, from the end of the handshake.
    std::unique_ptr<WebSocketFrameReader> reader;
    // Whole frames (LWS_PRE bytes of room first) not yet handed to the
    // library whole, and their bytes; the first frame's bytes already
    // handed over (it is written in pieces as the socket takes them, and
    // no other frame may go before its end).
    std::deque<std::string> outgoing;
    uint64_t queuedBytes = 0;
    size_t frontWritten = 0;
    // The one pong waiting (a whole frame), or empty: a newer ping's
    // replaces it, so a server that pings and never reads cannot make the
    // client grow.
    std::string pong;
    bool requestSent = false;
    bool established = false;
    bool closeRequested = false;
    bool peerClosed = false; // the server's close frame came
    uint16_t closeAnswer = 0; // the status answering it (0: a close frame without one)
    // Set when the client fails an open connection: the close frame to send.
    uint16_t failStatus = 0;
    bool closeSent = false; // our close frame (or answer) was handed to the library
    bool paused = false;    // reading stopped until the sink's owner resumes it
    bool ended = false;     // the final event was delivered
    bool resolving = false; // waiting for the resolver's answer
};

struct Command {
    enum class Kind { Connect, Resolved, Send, Close, Abandon, Resume };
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

// Writes bytes as they are (LWS_PRE bytes of room before them, which the
// library may use): what the socket does not take now, libwebsockets keeps
// and sends before its next writable callback (lws_partial_buffered).
// False when the library refused them.
bool writeRaw(lws* wsi, unsigned char* bytes, size_t size) {
    return lws_write(wsi, bytes, size, LWS_WRITE_RAW) >= int(size);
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

    // Set (under mutex) before the thread starts; the library's calls below
    // are the service thread's.
    lws_context* context = nullptr;
    // The service thread's wake-up: an eventfd of ours the library watches
    // (adopted as a raw file, owned by the library once adopted). Any thread
    // writes it under mutex. The library's own wake-up (lws_cancel_service)
    // rides on a descriptor it makes at its start and does not report when
    // that fails: a client without one would sleep through every command.
    int wakeFd = -1;
    lws* wakeWsi = nullptr; // service thread
    // The context and the thread are made at the first connection, and again
    // at the next one when a start failed (startMutex, then mutex).
    std::mutex startMutex;
    std::atomic<bool> running{false};

    // Service thread only.
    lws_vhost* defaultVhost = nullptr;
    SSL_CTX* defaultTls = nullptr;
    std::map<std::string, SSL_CTX*> trustContexts; // by the files trusted
    std::vector<SSL_CTX*> tlsContexts;             // all kept ones, freed at the end
    std::atomic<size_t> keptContexts{0};           // trustContexts.size(), for any thread
    std::string plain; // what one read decrypted
    std::unordered_map<ConnectionId, std::unique_ptr<Connection>> connections;
    std::thread thread;
    // Host names are looked up by a few helper threads; each answer comes
    // back as a command.
    HostResolver resolver{[this](uint64_t id, const std::string& address) {
                              Command resolved;
                              resolved.kind = Command::Kind::Resolved;
                              resolved.id = id;
                              resolved.text = address;
                              push(std::move(resolved));
                          },
                          kResolverLimits};

    void push(Command&& command) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping || !context) return;
        commands.push_back(std::move(command));
        if (asleep && !woken) {
            woken = true;
            wakeLocked();
        }
    }

    // Under mutex, with a context. An eventfd's write fails only when its
    // count is full (a wake-up pending anyway): any failure is tried once
    // more, and one that stays is the next command's to try again.
    void wakeLocked() {
        const uint64_t one = 1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (engine::retryInterrupted([&] { return ::write(wakeFd, &one, sizeof one); }) == ssize_t(sizeof one))
                return;
        }
        engine::log("WebSocket: the service thread could not be woken: %s", strerrordesc_np(errno));
        woken = false;
    }

    // The default trust (the system store and the CA setting) plus caFile.
    // *complete is false when a file could not be read: such a context serves
    // one connection and is not kept for the files.
    static SSL_CTX* makeTlsContext(const std::vector<std::string>& extraFiles, const std::string& caFile,
                                   bool* complete = nullptr) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) return nullptr;
        SSL_CTX_set_default_verify_paths(ctx);
        bool allRead = true;
        for (const std::string& file : extraFiles) {
            bool unread = false;
            if (!trustCaFile(ctx, file, &unread)) {
                engine::log("WebSocket: CA file %s %s; left out", file.c_str(),
                            unread ? "could not be read" : "has no usable certificate");
                allRead = allRead && !unread;
            }
        }
        if (!caFile.empty()) {
            bool unread = false;
            if (!trustCaFile(ctx, caFile, &unread)) {
                engine::log("WebSocket: CA file %s %s; the default trust applies", caFile.c_str(),
                            unread ? "could not be read" : "has no usable certificate");
                allRead = allRead && !unread;
            }
        }
        ERR_clear_error();
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        if (complete) *complete = allRead;
        return ctx;
    }

    SSL_CTX* keep(SSL_CTX* tls) {
        if (tls) tlsContexts.push_back(tls);
        return tls;
    }

    // One TLS context per set of trusted files, made again when a file has
    // changed. One made while a file could not be read is not kept: it
    // serves one connection (*transient: the caller frees its reference once
    // the session holds its own) and the next connection reads the files
    // again, so that nothing piles up while a file stays unreadable.
    SSL_CTX* tlsFor(const std::string& caFile, bool* transient) {
        *transient = false;
        std::vector<std::string> files = extraCaFiles();
        std::string key;
        for (const std::string& file : files) key += fileKey(file);
        if (!caFile.empty()) key += "+" + fileKey(caFile);
        if (key.empty()) return defaultTls;
        auto it = trustContexts.find(key);
        if (it != trustContexts.end()) return it->second;
        bool complete = false;
        SSL_CTX* tls = makeTlsContext(files, caFile, &complete);
        if (!tls) {
            engine::log("WebSocket: no TLS setup for CA file %s; the default trust applies", caFile.c_str());
            return defaultTls;
        }
        if (!complete) {
            *transient = true;
            return tls;
        }
        keep(tls);
        trustContexts.emplace(key, tls);
        keptContexts = trustContexts.size();
        return tls;
    }

    static std::string fileKey(const std::string& path) {
        struct stat info{};
        stat(path.c_str(), &info);
        return path + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) + '.' +
               std::to_string(info.st_mtim.tv_nsec) + '\n';
    }

    bool ensureStarted() {
        std::lock_guard<std::mutex> lock(startMutex);
        if (!running) running = start();
        return running;
    }

    // The library's context, its vhost and the service thread; false, with
    // all of it undone, when one of them cannot be made now.
    bool start() {
        lws_set_log_level(0, nullptr);
        lws_context_creation_info info{};
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = kProtocols;
        info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
        info.user = this;
        // Reads of up to 64 KiB (the default 4 KiB took 16 reads and turns
        // of the loop for each 64 KiB message).
        info.pt_serv_buf_size = 64 * 1024;
        lws_context* made = lws_create_context(&info);
        FAIL_IF(!made, false, "WebSocket: the client could not start");
        lws_context_creation_info vhost{};
        vhost.port = CONTEXT_PORT_NO_LISTEN;
        vhost.protocols = kProtocols;
        vhost.vhost_name = "default";
        bool started = (defaultVhost = lws_create_vhost(made, &vhost)) != nullptr;
        if (!started) engine::log("WebSocket: the client could not start");
        if (started && !adoptWakeUp(made)) {
            engine::log("WebSocket: the client could not start: no wake-up descriptor: %s", strerrordesc_np(errno));
            started = false;
        }
        if (started) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                context = made;
                stopping = false;
            }
            defaultTls = keep(makeTlsContext({}, std::string()));
            started = engine::startThread(thread, "WebSocket", [this] { serviceLoop(); });
        }
        if (!started) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                context = nullptr;
            }
            lws_context_destroy(made); // closes an adopted wake-up descriptor too
            wakeFd = -1;
            wakeWsi = nullptr;
            defaultVhost = nullptr;
            for (SSL_CTX* tls : tlsContexts) SSL_CTX_free(tls);
            tlsContexts.clear();
            keptContexts = 0;
            trustContexts.clear();
            defaultTls = nullptr;
        }
        return started;
    }

    // Makes the wake-up descriptor and hands it to the library to watch.
    bool adoptWakeUp(lws_context* made) {
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) return false;
        lws_sock_file_fd_type fd;
        fd.filefd = wakeFd;
        wakeWsi = lws_adopt_descriptor_vhost(defaultVhost, LWS_ADOPT_RAW_FILE_DESC, fd, kProtocols[0].name, nullptr);
        if (wakeWsi) return true;
        const int error = errno;
        ::close(wakeFd);
        wakeFd = -1;
        errno = error;
        return false;
    }

    void serviceLoop() {
        std::deque<Command> batch;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
                batch.swap(commands);
                if (batch.empty()) {
                    asleep = true;
                    woken = false;
                }
            }
            if (!batch.empty()) {
                for (Command& command : batch) run(command);
                batch.clear();
                continue;
            }
            // On the sockets: until one is ready, a timer of the library is
            // due, or a command comes (the wake-up descriptor). No spin: a
            // thread that polled without sleeping kept its CPU for as long
            // as bytes trickled in, which on a busy machine was the whole
            // transfer, and took it from the threads it waited for.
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
        keptContexts = 0;
    }

    Connection* find(ConnectionId id) {
        auto it = connections.find(id);
        return it == connections.end() ? nullptr : it->second.get();
    }

    // False when the sink asks to stop reading.
    bool emit(Connection& conn, WebSocketEvent::Kind kind, std::string data = {}) {
        if (conn.ended) return true;
        const bool final = kind == WebSocketEvent::Kind::Closed || kind == WebSocketEvent::Kind::Failed;
        std::shared_ptr<WebSocketSink> sink = conn.sink;
        if (final) {
            conn.ended = true;
            conn.sink = nullptr;
            std::lock_guard<std::mutex> lock(mutex);
            --liveCount;
        }
        if (!sink) return true;
        WebSocketEvent event;
        event.kind = kind;
        event.data = std::move(data);
        return (*sink)(std::move(event));
    }

    // Ends a connection that has no wsi (any more).
    void finish(ConnectionId id, WebSocketEvent::Kind kind, const std::string& why) {
        if (Connection* conn = find(id)) {
            emit(*conn, kind, why);
            connections.erase(id);
        }
    }

    // Fails an open connection: Failed now, then the close frame with the
    // status once what the library holds has gone (or the time-out drops
    // it). Nothing more is read.
    void failOpen(Connection& conn, uint16_t status, const std::string& why) {
        emit(conn, WebSocketEvent::Kind::Failed, why);
        // A frame half written is finished first: the close frame must
        // follow a whole one.
        while (conn.outgoing.size() > (conn.frontWritten > 0 ? 1u : 0u)) {
            conn.queuedBytes -= conn.outgoing.back().size() - LWS_PRE;
            conn.outgoing.pop_back();
        }
        conn.pong.clear();
        conn.failStatus = status;
        if (conn.wsi) {
            lws_callback_on_writable(conn.wsi);
            lws_set_timeout(conn.wsi, PENDING_TIMEOUT_USER_OK, kCloseTimeoutSeconds);
        }
    }

    // The owner is gone (a script engine's end): nothing it queued goes out
    // any more, not even a frame already begun. True when the connection is
    // dropped at once (a frame was begun: no close frame can follow it, and
    // finishing it would send what the owner no longer stands behind);
    // otherwise the close goes as usual, with nothing before it.
    bool dropQueued(Connection& conn) {
        const bool begun = conn.frontWritten > 0 || (conn.wsi && lws_partial_buffered(conn.wsi)) ||
                           (conn.tls && conn.tls->unsent() > 0);
        conn.outgoing.clear();
        conn.queuedBytes = 0;
        conn.frontWritten = 0;
        if (!begun || !conn.wsi || conn.closeSent) return false;
        conn.closeRequested = true;
        conn.closeSent = true; // nothing more is written
        lws_set_timeout(conn.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        return true;
    }

    // Reading stops until the sink's owner asks for more; TCP then holds
    // the server back.
    void pause(Connection& conn) {
        if (conn.paused || !conn.wsi) return;
        conn.paused = true;
        lws_rx_flow_control(conn.wsi, 0);
    }

    void unpause(Connection& conn) {
        if (!conn.paused || !conn.wsi) return;
        conn.paused = false;
        lws_rx_flow_control(conn.wsi, 1 | LWS_RXFLOW_REASON_FLAG_PROCESS_NOW);
    }

    void run(Command& command) {
        switch (command.kind) {
        case Command::Kind::Connect: {
            Connection& conn = *command.connection;
            const ConnectionId id = conn.id;
            connections[id] = std::move(command.connection);
            // The engine parsed and judged the address; its serialization
            // reads back as the same address.
            std::string why = "not a ws:// or wss:// URL";
            const std::optional<Url> url = Url::parse(conn.options.url);
            if (!url || !webSocketUrl(*url, &conn.url, &why)) {
                finish(id, WebSocketEvent::Kind::Failed, why);
                return;
            }
            if (conn.url.numeric) {
                connectResolved(conn, conn.url.host);
                return;
            }
            conn.resolving = true;
            resolver.resolve(id, conn.url.host);
            return;
        }
        case Command::Kind::Resolved: {
            Connection* conn = find(command.id);
            if (!conn || !conn->resolving) return;
            conn->resolving = false;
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
            if (command.kind == Command::Kind::Abandon) {
                conn->sink = nullptr;
                if (dropQueued(*conn)) return;
            }
            if (conn->closeRequested) return;
            conn->closeRequested = true;
            if (conn->resolving) {
                // Its lookup is no longer wanted (nor looked up, when no
                // other connection waits for the name).
                resolver.cancel(command.id);
                finish(command.id, WebSocketEvent::Kind::Closed, {});
                return;
            }
            if (!conn->wsi) return;
            if (conn->established) {
                // The server's answer must be read; what comes before it is dropped.
                unpause(*conn);
                lws_callback_on_writable(conn->wsi);
                // A server that does not read would keep it for ever.
                lws_set_timeout(conn->wsi, PENDING_TIMEOUT_USER_OK, kCloseTimeoutSeconds);
            } else {
                lws_set_timeout(conn->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
            }
            return;
        }
        case Command::Kind::Resume: {
            Connection* conn = find(command.id);
            if (conn && !conn->ended) unpause(*conn);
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
        conn.hostHeader = conn.url.hostHeader;

        // The library makes the connection and its TLS; the handshake and
        // the frames are ours (RAW: the library leaves the bytes alone).
        lws_client_connect_info info{};
        info.context = context;
        info.address = conn.address.c_str();
        info.port = conn.url.port;
        info.path = conn.url.path.c_str();
        info.method = "RAW";
        // The name, not the address: SNI and the certificate check use it.
        info.host = conn.url.host.c_str();
        info.local_protocol_name = kProtocols[0].name;
        info.vhost = defaultVhost;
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

    Connection* connectionOf(lws* wsi) {
        const auto id = ConnectionId(reinterpret_cast<uintptr_t>(lws_get_opaque_user_data(wsi)));
        if (id) return find(id);
        for (auto& entry : connections) {
            if (entry.second->wsi == wsi) return entry.second.get();
        }
        return nullptr;
    }

    // What the frame reader finds, for one connection.
    struct Reading : WebSocketFrameReader::Listener {
        Reading(Impl& impl, Connection& conn) : impl(impl), conn(conn) {}
        void onMessage(bool binary, std::string&& data) override {
            // Once the close has started (ours, or a failure), messages
            // still coming are dropped.
            if (conn.ended || conn.closeRequested) return;
            if (!impl.emit(conn, binary ? WebSocketEvent::Kind::Binary : WebSocketEvent::Kind::Text, std::move(data))) {
                keepReading = false;
            }
        }
        void onPing(const std::string& payload) override {
            if (conn.closeSent || conn.failStatus) return;
            // Into the same buffer each time: a ping flood allocates nothing.
            buildClientFrame(conn.pong, kPong, payload.data(), payload.size());
            lws_callback_on_writable(conn.wsi);
        }
        void onClose(uint16_t, uint16_t answer) override {
            conn.peerClosed = true;
            conn.closeAnswer = answer;
            if (!conn.closeSent) lws_callback_on_writable(conn.wsi);
        }
        Impl& impl;
        Connection& conn;
        bool keepReading = true;
    };

    // The server's answer to the upgrade, then the first frames when they
    // came with it. A nonzero result closes the socket.
    int readAnswer(Connection& conn, const char* bytes, size_t len) {
        const size_t before = conn.answer.size();
        conn.answer.append(bytes, len);
        const size_t end = conn.answer.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
        if (end == std::string::npos && conn.answer.size() <= kMaxWebSocketAnswerHead) return 0;
        if (end == std::string::npos || end + 4 > kMaxWebSocketAnswerHead) {
            emit(conn, WebSocketEvent::Kind::Failed,
                 "the answer to the upgrade is longer than " + std::to_string(kMaxWebSocketAnswerHead) + " bytes");
            return -1;
        }
        const std::string rest = conn.answer.substr(end + 4);
        conn.answer.resize(end + 4);
        std::string why;
        if (!checkWebSocketAnswer(conn.answer, conn.key, conn.options.protocols, &conn.chosenProtocol, &why)) {
            emit(conn, WebSocketEvent::Kind::Failed, why);
            return -1;
        }
        conn.answer = std::string();
        conn.established = true;
        conn.reader = std::make_unique<WebSocketFrameReader>(conn.options.maxMessageBytes);
        lws_set_timeout(conn.wsi, NO_PENDING_TIMEOUT, 0);
        if (conn.closeRequested) {
            lws_callback_on_writable(conn.wsi);
            lws_set_timeout(conn.wsi, PENDING_TIMEOUT_USER_OK, kCloseTimeoutSeconds);
        } else {
            emit(conn, WebSocketEvent::Kind::Open, conn.chosenProtocol);
            if (!conn.outgoing.empty()) lws_callback_on_writable(conn.wsi);
        }
        return rest.empty() ? 0 : readFrames(conn, rest.data(), rest.size());
    }

    // The server's frames. A nonzero result closes the socket.
    int readFrames(Connection& conn, const char* bytes, size_t len) {
        Reading reading(*this, conn);
        conn.reader->feed(bytes, len, reading);
        if (conn.reader->fault()) {
            failOpen(conn, conn.reader->fault(), conn.reader->why());
            return 0;
        }
        // Both close frames have gone: the connection is over.
        if (conn.peerClosed && conn.closeSent) return -1;
        if (!reading.keepReading && !conn.ended && !conn.closeRequested) pause(conn);
        return 0;
    }

    // Hands a close frame to the library (status 0: one without a status);
    // the server has kCloseTimeoutSeconds to close the socket from then on.
    int writeClose(Connection& conn, uint16_t status) {
        const char payload[2] = {char(status >> 8), char(status & 0xff)};
        std::string frame = makeClientFrame(kClose, payload, status ? 2 : 0);
        conn.closeSent = true;
        lws_set_timeout(conn.wsi, PENDING_TIMEOUT_USER_OK, kCloseTimeoutSeconds);
        return write(conn, frame) ? 0 : -1;
    }

    // Writes bytes of ours (LWS_PRE bytes of room before them, ours to
    // write over), through TLS for wss://. False when they could not be
    // written.
    static bool write(Connection& conn, unsigned char* bytes, size_t size) {
        if (!conn.tls) return writeRaw(conn.wsi, bytes, size);
        return conn.tls->send(reinterpret_cast<const char*>(bytes), size) && writeRecords(conn);
    }
    static bool write(Connection& conn, std::string& whole) {
        return write(conn, reinterpret_cast<unsigned char*>(&whole[LWS_PRE]), whole.size() - LWS_PRE);
    }

    // The TLS records waiting, handed to the library.
    static bool writeRecords(Connection& conn) {
        if (!conn.tls->hasOutput()) return true;
        conn.tls->takeOutput(conn.records, LWS_PRE);
        return writeRaw(conn.wsi, reinterpret_cast<unsigned char*>(&conn.records[LWS_PRE]),
                        conn.records.size() - LWS_PRE);
    }

    // Whether more may be written in this callback: the socket took all so
    // far (else the library keeps the rest, and the writable callback asked
    // for here comes once it has gone) and TLS holds nothing back (a
    // renegotiation: writing goes on once the server's records have come).
    static bool mayWriteMore(Connection& conn) {
        if (lws_partial_buffered(conn.wsi)) {
            lws_callback_on_writable(conn.wsi);
            return false;
        }
        return !conn.tls || conn.tls->unsent() == 0;
    }

    // Writes what waits for as long as the socket takes it: between frames
    // the control frames first, then the messages in order, each in pieces
    // of at most kWritePiece. A nonzero result closes the socket.
    int writeFrames(Connection& conn) {
        while (!conn.closeSent) {
            if (conn.frontWritten == 0) {
                if (conn.failStatus) return writeClose(conn, conn.failStatus);
                if (conn.peerClosed) return writeClose(conn, conn.closeAnswer);
                if (!conn.pong.empty()) {
                    const bool written = write(conn, conn.pong);
                    conn.pong.clear();
                    if (!written) return -1;
                    if (!mayWriteMore(conn)) return 0;
                    continue;
                }
                if (conn.outgoing.empty() || conn.ended) {
                    return conn.closeRequested ? writeClose(conn, LWS_CLOSE_STATUS_NORMAL) : 0;
                }
            }
            // Already framed and masked: written as it is.
            std::string& frame = conn.outgoing.front();
            const size_t whole = frame.size() - LWS_PRE;
            const size_t piece = std::min(whole - conn.frontWritten, kWritePiece);
            if (!write(conn, reinterpret_cast<unsigned char*>(&frame[LWS_PRE + conn.frontWritten]), piece)) return -1;
            conn.frontWritten += piece;
            if (conn.frontWritten == whole) {
                conn.queuedBytes -= whole;
                conn.outgoing.pop_front();
                conn.frontWritten = 0;
            }
            if (!mayWriteMore(conn)) return 0;
        }
        return 0;
    }

    // The server ended TLS (its close_notify): nothing more can come. Ours
    // answers it and the socket closes, which ends the connection as a
    // server that closes its socket does. A nonzero result closes the
    // socket.
    int tlsEnded(Connection& conn) {
        conn.tls->close();
        writeRecords(conn);
        return -1;
    }

    int handle(lws* wsi, lws_callback_reasons reason, void* in, size_t len) {
        switch (reason) {
        case LWS_CALLBACK_RAW_RX_FILE:
            if (wsi == wakeWsi) {
                uint64_t count = 0;
                ssize_t read = engine::retryInterrupted([&] { return ::read(wakeFd, &count, sizeof count); });
                (void)read;
            }
            return 0;
        case LWS_CALLBACK_RAW_CLOSE_FILE:
            if (wsi == wakeWsi) wakeWsi = nullptr;
            return 0;
        case LWS_CALLBACK_RAW_CONNECTED: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return -1;
            // TLS, then the upgrade, within the time.
            lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, kHandshakeTimeoutSeconds);
            if (conn->url.secure) {
                bool transient = false;
                SSL_CTX* trust = tlsFor(conn->options.caFilePath, &transient);
                conn->tls = std::make_unique<TlsClientSession>(trust, conn->url.host);
                if (transient) SSL_CTX_free(trust); // the session's own reference keeps it
                if (conn->tls->failed()) {
                    emit(*conn, WebSocketEvent::Kind::Failed, conn->tls->why());
                    return -1;
                }
            }
            lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_RAW_RX: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return -1;
            // A failed connection reads nothing more; its close frame goes
            // and the socket closes.
            if (conn->failStatus) return 0;
            if (conn->ended) return -1;
            if (!conn->tls) {
                const char* bytes = static_cast<const char*>(in);
                return conn->established ? readFrames(*conn, bytes, len) : readAnswer(*conn, bytes, len);
            }
            plain.clear();
            if (!conn->tls->receive(static_cast<const char*>(in), len, &plain)) {
                emit(*conn, WebSocketEvent::Kind::Failed, conn->tls->why());
                return -1;
            }
            // Records of the handshake to answer, what a renegotiation let
            // go, or the upgrade to send.
            if (conn->tls->hasOutput() || (!conn->requestSent && conn->tls->handshakeDone())) {
                lws_callback_on_writable(wsi);
            }
            int result = 0;
            if (!plain.empty()) {
                result = conn->established ? readFrames(*conn, plain.data(), plain.size())
                                           : readAnswer(*conn, plain.data(), plain.size());
            }
            if (result == 0 && conn->tls->peerClosed()) return tlsEnded(*conn);
            return result;
        }
        case LWS_CALLBACK_RAW_WRITEABLE: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return -1;
            if (conn->tls) {
                if (!writeRecords(*conn)) return -1;
                if (lws_partial_buffered(wsi)) {
                    lws_callback_on_writable(wsi);
                    return 0;
                }
                if (!conn->tls->handshakeDone() || conn->tls->unsent() > 0) return 0;
            }
            if (!conn->requestSent) {
                conn->key = newWebSocketKey();
                std::string request = std::string(LWS_PRE, '\0') +
                                      webSocketUpgradeRequest(conn->url.path, conn->hostHeader, conn->url.secure,
                                                              conn->options.protocols, conn->key);
                conn->requestSent = true;
                return write(*conn, request) ? 0 : -1;
            }
            if (!conn->established) return 0;
            // Our close frame (or answer) has gone; the server closes the
            // socket once it has read it (RFC 6455 7.1.1), or answers ours,
            // or the time-out ends it. Closing first could reset the socket
            // before the server has read what was sent.
            if (conn->closeSent) return 0;
            return writeFrames(*conn);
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
        case LWS_CALLBACK_RAW_CLOSE: {
            // The socket is closed: by the server (with or without its close
            // frame), after the closing handshake, or by a time-out.
            Connection* conn = connectionOf(wsi);
            if (!conn) return 0;
            if (conn->established || conn->closeRequested) {
                emit(*conn, WebSocketEvent::Kind::Closed);
            } else {
                emit(*conn, WebSocketEvent::Kind::Failed, "the connection ended before the upgrade was answered");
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
        // The TLS library's own clean-up is registered at its start: start
        // it now, so that clean-up runs after the thread below has stopped
        // (the library starts only at the first connection).
        OPENSSL_init_ssl(0, nullptr);
        std::atexit([] {
            Impl* impl = WebSocketClient::instance().impl_;
            if (!impl->thread.joinable()) return;
            {
                std::lock_guard<std::mutex> lock(impl->mutex);
                impl->stopping = true;
                impl->wakeLocked();
            }
            impl->thread.join();
        });
        return c;
    }();
    return *client;
}

WebSocketClient::WebSocketClient() : impl_(new Impl()) {}

WebSocketClient::~WebSocketClient() = default;

WebSocketClient::ConnectionId WebSocketClient::connect(WebSocketConnectOptions options, WebSocketSink sink) {
    auto conn = std::make_unique<Connection>();
    conn->id = impl_->nextId.fetch_add(1);
    if (sink) conn->sink = std::make_shared<WebSocketSink>(std::move(sink));
    conn->options = std::move(options);
    const ConnectionId id = conn->id;
    if (!impl_->ensureStarted()) {
        WebSocketEvent event;
        event.kind = WebSocketEvent::Kind::Failed;
        event.data = "the client could not start";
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
    if (impl_->running) impl_->push(sendCommand(id, makeClientFrame(kText, text, size)));
}

void WebSocketClient::sendBinary(ConnectionId id, const void* bytes, size_t size) {
    if (impl_->running) impl_->push(sendCommand(id, makeClientFrame(kBinary, static_cast<const char*>(bytes), size)));
}

void WebSocketClient::close(ConnectionId id) {
    Command command;
    command.kind = Command::Kind::Close;
    command.id = id;
    impl_->push(std::move(command));
}

void WebSocketClient::resume(ConnectionId id) {
    Command command;
    command.kind = Command::Kind::Resume;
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

size_t WebSocketClient::keptTlsContextCount() { return impl_->keptContexts; }

} // namespace platform::net
