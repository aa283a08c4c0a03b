#include "platform/net/WebSocketClient.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Utf8.h"
#include "platform/net/TlsTrust.h"

#include <libwebsockets.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

// A whole frame as it goes on the wire, LWS_PRE bytes into its buffer.
struct Outgoing {
    std::string buffer;
};

// How long the service thread's wait may last: the loop is ours and
// libwebsockets keeps its timers and its own wishes to write (answers to
// pings) to itself, so it is called this often.
constexpr int kIdleWaitMs = 200;
constexpr int kBusyWaitMs = 1; // while a connection opens or closes
// Our own connections wait on their sockets; only their deadlines need the
// loop to come round.
constexpr int kDeadlineWaitMs = 50;
constexpr auto kConnectTimeout = std::chrono::seconds(20);
// How long a closing connection waits for the server's close frame, or for
// its last frames to leave.
constexpr auto kCloseTimeout = std::chrono::seconds(2);
constexpr size_t kReadSize = 64 * 1024;
// How long after a readNow the service thread leaves a connection's input
// to the reading thread.
constexpr auto kCallerReadWindow = std::chrono::milliseconds(5);
constexpr size_t kMaxHandshakeAnswer = 16 * 1024;

// Builds a masked client frame on the sender's thread: the copy out of the
// caller's memory and the masking are one pass there, so the service thread
// only writes (libwebsockets masks a byte at a time, which was the largest
// cost of sending big messages).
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
    arc4random_buf(mask, sizeof mask);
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

enum Opcode : uint8_t { kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xa };

enum CloseStatus : uint16_t {
    kCloseNormal = 1000,
    kCloseProtocolError = 1002,
    kCloseInvalidData = 1007,
    kCloseTooLarge = 1009,
};

std::string makeCloseFrame(uint16_t status) {
    const char payload[2] = {char(status >> 8), char(status & 0xff)};
    return makeClientFrame(kClose, payload, status ? 2 : 0);
}

// Statuses a peer may put in its close frame.
bool isValidCloseStatus(uint16_t status) {
    if (status >= 3000 && status <= 4999) return true;
    return (status >= 1000 && status <= 1003) || (status >= 1007 && status <= 1014);
}

std::string base64(const unsigned char* bytes, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes, int(size));
    out.resize(size_t(n));
    return out;
}

// The Sec-WebSocket-Accept a server must answer to the key.
std::string acceptFor(const std::string& key) {
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return base64(digest, sizeof digest);
}

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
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
    // Open over plain TCP: other threads may write to it (under the io lock).
    bool writableElsewhere = false;
    bool writeFailed = false; // a write from another thread failed
    std::deque<Outgoing> outgoing;
    std::string incoming;
    bool incomingBinary = false;
    bool established = false;
    bool closeRequested = false;
    bool ended = false; // the final event was delivered

    // Plain ws://: the socket, the handshake and the frames are the client's
    // own (see RawLink); wss:// keeps the library's path (wsi).
    bool raw = false;
    int fd = -1;
    enum class Phase { Connecting, Handshake, Open, Closing } phase = Phase::Connecting;
    std::string expectedAccept;
    std::string request; // the handshake's bytes not yet written
    // Bytes read but not yet used: the handshake's answer, or a frame header
    // or control frame cut by the end of a read.
    std::string carry;
    size_t outgoingOffset = 0;  // of outgoing.front(), already written
    bool inPayload = false;     // inside a data frame's payload
    uint64_t payloadLeft = 0;   // of that frame
    bool frameFinal = false;    // that frame ends its message
    uint8_t messageOpcode = 0;  // kText or kBinary while a message is open
    bool closeSent = false;
    bool dropWhenFlushed = false; // the socket closes once outgoing has gone
    // The last readNow: while another thread reads this often, the service
    // thread leaves the input to it (a wake-up and the io lock taken on
    // every message would hold up both).
    std::chrono::steady_clock::time_point callerReadAt{};
    std::chrono::steady_clock::time_point deadline{}; // connecting or closing
};

struct Command {
    enum class Kind { Connect, Resolved, Send, Close, Abandon };
    Kind kind = Kind::Connect;
    WebSocketClient::ConnectionId id = 0;
    std::unique_ptr<Connection> connection; // Connect
    std::string text; // Resolved: the address, or empty on failure; Send: the frame (Outgoing's buffer)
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
    std::atomic<uint64_t> nextId{1};
    int wakeFd = -1; // an eventfd in the service thread's wait

    // Every call into libwebsockets and the connection table are under io.
    // The service thread holds it except while it waits in poll(), so a
    // sending thread can write a frame at once (the round trip then wakes
    // one thread, not two) and the library never runs on two threads.
    // Order: io before mutex.
    std::mutex io;
    std::vector<ConnectionId> kicks; // connections with frames queued by other threads
    // Events of this turn of the service loop, delivered once io is let go
    // (a sink that waits for its own lock then holds up no sender).
    std::vector<std::pair<std::shared_ptr<WebSocketSink>, WebSocketEvent>> pending;
    // The service thread and a thread in readNow each take their events out
    // of pending under io and deliver them after letting it go: batches
    // reach the sinks in the order they were taken.
    uint64_t batchesTaken = 0;     // under io
    uint64_t batchesDelivered = 0; // under deliverMutex
    std::mutex deliverMutex;
    std::condition_variable batchDelivered;

    // Service thread, or io held.
    lws_context* context = nullptr;
    lws_vhost* defaultVhost = nullptr;
    std::map<std::string, lws_vhost*> trustVhosts; // by the files trusted
    std::vector<SSL_CTX*> tlsContexts;            // ours to free: lws does not
    std::unordered_map<ConnectionId, std::unique_ptr<Connection>> connections;
    std::thread thread;

    void push(Command&& command) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping || !context) return;
        commands.push_back(std::move(command));
        wake();
    }

    void wake() {
        const uint64_t one = 1;
        ssize_t n;
        do n = write(wakeFd, &one, sizeof one);
        while (n < 0 && errno == EINTR);
    }

    // A frame from any thread. Over plain TCP with nothing queued ahead of
    // it, it is written here and now; what the socket does not take the
    // library keeps and writes before anything else. Otherwise it joins the
    // connection's queue, which the service thread writes in order.
    void sendFrame(ConnectionId id, std::string&& frame) {
        Command command;
        command.kind = Command::Kind::Send;
        command.id = id;
        command.text = std::move(frame);
        std::lock_guard<std::mutex> ioLock(io);
        Connection* conn = find(id);
        if (!conn) {
            // Not yet taken from the commands (or gone): behind its connect.
            push(std::move(command));
            return;
        }
        if (conn->ended || conn->closeRequested) return;
        if (conn->raw) {
            sendRaw(*conn, std::move(command.text));
            return;
        }
        if (conn->writableElsewhere && conn->outgoing.empty() && !conn->writeFailed && !lws_partial_buffered(conn->wsi)) {
            const size_t size = command.text.size() - LWS_PRE;
            auto* bytes = reinterpret_cast<unsigned char*>(&command.text[LWS_PRE]);
            const int written = lws_write(conn->wsi, bytes, size, LWS_WRITE_RAW);
            if (written < int(size)) {
                conn->writeFailed = true; // the service thread closes it
            } else if (!lws_partial_buffered(conn->wsi)) {
                return;
            }
            // The rest waits for the socket: the service thread's wait must
            // see the library's new interest in writing.
            kicks.push_back(id);
            wake();
            return;
        }
        conn->outgoing.push_back(Outgoing{std::move(command.text)});
        if (conn->wsi && conn->established) {
            kicks.push_back(id);
            wake();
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
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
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
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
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
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (!defaultVhost || wakeFd < 0) {
            engine::log("WebSocket: the client could not start");
            lws_context_destroy(context);
            context = nullptr;
            return false;
        }
        thread = std::thread([this] { serviceLoop(); });
        return true;
    }

    // The wait is ours (poll() over the connections' sockets), so that io
    // can be let go while the thread waits; the library then serves
    // whatever is ready without waiting.
    void serviceLoop() {
        std::vector<pollfd> waitOn;
        std::vector<std::pair<std::shared_ptr<WebSocketSink>, WebSocketEvent>> delivering;
        std::vector<std::pair<size_t, ConnectionId>> rawSlots; // our sockets' places in waitOn
        std::vector<std::pair<ConnectionId, short>> rawReady;
        for (;;) {
            int waitMs = kIdleWaitMs;
            uint64_t ticket = 0;
            waitOn.clear();
            rawSlots.clear();
            {
                std::lock_guard<std::mutex> ioLock(io);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (stopping) break;
                }
                drainCommands();
                serviceRawConnections(rawReady);
                bool libraryConnections = false;
                for (ConnectionId id : kicks) {
                    Connection* conn = find(id);
                    if (conn && conn->wsi && conn->established) lws_callback_on_writable(conn->wsi);
                }
                kicks.clear();
                for (const auto& entry : connections) libraryConnections |= !entry.second->raw;
                // Ready sockets, timers, and input the library already holds.
                if (libraryConnections) lws_service_tsi(context, -1, 0);
                const auto now = std::chrono::steady_clock::now();
                for (const auto& entry : connections) {
                    const Connection& conn = *entry.second;
                    if (conn.raw) {
                        if (conn.fd < 0) continue;
                        short events = POLLIN;
                        if (conn.phase == Connection::Phase::Connecting) events = POLLOUT;
                        const auto callerReadsUntil = conn.callerReadAt + kCallerReadWindow;
                        if (conn.phase == Connection::Phase::Open && !conn.dropWhenFlushed && callerReadsUntil > now) {
                            events = 0;
                            const auto left = std::chrono::ceil<std::chrono::milliseconds>(callerReadsUntil - now);
                            waitMs = std::min(waitMs, int(left.count()));
                        }
                        if (!conn.outgoing.empty() || conn.writeFailed || !conn.request.empty()) events |= POLLOUT;
                        if (conn.deadline != std::chrono::steady_clock::time_point{}) waitMs = std::min(waitMs, kDeadlineWaitMs);
                        rawSlots.emplace_back(waitOn.size(), conn.id);
                        waitOn.push_back(pollfd{conn.fd, events, 0});
                        continue;
                    }
                    if (!conn.wsi) continue;
                    if (!conn.established || conn.closeRequested || conn.ended) {
                        // Handshakes and closes: the library's steps are not ours to see.
                        waitMs = kBusyWaitMs;
                        continue;
                    }
                    const int fd = lws_get_socket_fd(conn.wsi);
                    if (fd < 0) continue;
                    const bool toWrite = !conn.outgoing.empty() || conn.writeFailed || lws_partial_buffered(conn.wsi);
                    waitOn.push_back(pollfd{fd, short(POLLIN | (toWrite ? POLLOUT : 0)), 0});
                }
                if (libraryConnections && lws_service_adjust_timeout(context, waitMs, 0) == 0) waitMs = 0;
                ticket = takePending(delivering);
            }
            deliverInOrder(ticket, delivering);
            waitOn.push_back(pollfd{wakeFd, POLLIN, 0});
            if (poll(waitOn.data(), waitOn.size(), waitMs) > 0) {
                if (waitOn.back().revents) {
                    uint64_t count;
                    while (read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
                    }
                }
                for (const auto& [slot, id] : rawSlots) {
                    if (waitOn[slot].revents) rawReady.emplace_back(id, waitOn[slot].revents);
                }
            }
        }
        // The process is ending: nobody listens any more.
        std::lock_guard<std::mutex> ioLock(io);
        for (auto& entry : connections) entry.second->sink = nullptr;
        lws_context_destroy(context);
        connections.clear();
        for (SSL_CTX* tls : tlsContexts) SSL_CTX_free(tls);
        tlsContexts.clear();
    }

    // io held: this turn's events, and their place in the order of delivery
    // (0 when there are none).
    uint64_t takePending(std::vector<std::pair<std::shared_ptr<WebSocketSink>, WebSocketEvent>>& out) {
        out.swap(pending);
        return out.empty() ? 0 : ++batchesTaken;
    }

    // io not held: after the batches taken before this one.
    void deliverInOrder(uint64_t ticket, std::vector<std::pair<std::shared_ptr<WebSocketSink>, WebSocketEvent>>& events) {
        if (!ticket) return;
        {
            std::unique_lock<std::mutex> lock(deliverMutex);
            batchDelivered.wait(lock, [&] { return batchesDelivered + 1 == ticket; });
        }
        for (auto& [sink, event] : events) (*sink)(std::move(event));
        events.clear();
        {
            std::lock_guard<std::mutex> lock(deliverMutex);
            batchesDelivered = ticket;
        }
        batchDelivered.notify_all();
    }

    // Any thread: what has come in on an open plain connection, read and
    // parsed here unless the service thread holds io (it then reads it).
    void readNow(ConnectionId id) {
        std::vector<std::pair<std::shared_ptr<WebSocketSink>, WebSocketEvent>> events;
        uint64_t ticket = 0;
        {
            std::unique_lock<std::mutex> ioLock(io, std::try_to_lock);
            if (!ioLock.owns_lock()) return;
            Connection* conn = find(id);
            if (!conn || !conn->raw || conn->phase != Connection::Phase::Open || conn->dropWhenFlushed ||
                conn->writeFailed || conn->fd < 0)
                return;
            conn->callerReadAt = std::chrono::steady_clock::now();
            readRaw(*conn);
            // An ending needs the service thread: its wait may be long.
            if (conn->dropWhenFlushed || conn->writeFailed) wake();
            ticket = takePending(events);
        }
        deliverInOrder(ticket, events);
    }

    // The whole batch under io: a sender that finds its connection in the
    // table knows every send queued before it has been taken.
    void drainCommands() {
        std::deque<Command> batch;
        {
            std::lock_guard<std::mutex> lock(mutex);
            batch.swap(commands);
        }
        for (Command& command : batch) run(command);
    }

    Connection* find(ConnectionId id) {
        auto it = connections.find(id);
        return it == connections.end() ? nullptr : it->second.get();
    }

    void emit(Connection& conn, WebSocketEvent::Kind kind, std::string data = {}) {
        if (conn.ended) return;
        const bool final = kind == WebSocketEvent::Kind::Closed || kind == WebSocketEvent::Kind::Failed;
        if (final) {
            conn.ended = true;
            std::lock_guard<std::mutex> lock(mutex);
            --liveCount;
        }
        if (conn.sink) {
            WebSocketEvent event;
            event.kind = kind;
            event.data = std::move(data);
            pending.emplace_back(conn.sink, std::move(event));
        }
        if (final) conn.sink = nullptr;
    }

    // Ends a connection that has no wsi (any more).
    void finish(ConnectionId id, WebSocketEvent::Kind kind, const std::string& why) {
        if (Connection* conn = find(id)) {
            emit(*conn, kind, why);
            connections.erase(id);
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
            if (conn->raw) {
                sendRaw(*conn, std::move(command.text));
                return;
            }
            conn->outgoing.push_back(Outgoing{std::move(command.text)});
            if (conn->wsi && conn->established) lws_callback_on_writable(conn->wsi);
            return;
        }
        case Command::Kind::Close:
        case Command::Kind::Abandon: {
            Connection* conn = find(command.id);
            if (!conn) return;
            if (command.kind == Command::Kind::Abandon) conn->sink = nullptr;
            if (conn->closeRequested) return;
            conn->closeRequested = true;
            if (conn->raw) {
                closeRaw(*conn);
                return;
            }
            if (!conn->wsi) return; // still resolving: ends when the address comes
            if (conn->established) {
                lws_callback_on_writable(conn->wsi);
            } else {
                lws_set_timeout(conn->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
            }
            return;
        }
        }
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

        if (!conn.url.secure) {
            connectRaw(conn);
            return;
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
                finish(id, WebSocketEvent::Kind::Failed, "cannot connect to " + conn.url.host);
            }
        }
    }

    // ---- Plain ws:// connections: the client's own socket, handshake and
    // frame reading. The library's receive path costs many small steps per
    // frame; here a read of up to 64 KiB goes through one loop that copies
    // payloads straight into the message.

    void connectRaw(Connection& conn) {
        sockaddr_storage address{};
        socklen_t addressSize = 0;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (inet_pton(AF_INET, conn.address.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(uint16_t(conn.url.port));
            addressSize = sizeof *v4;
        } else if (inet_pton(AF_INET6, conn.address.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(uint16_t(conn.url.port));
            addressSize = sizeof *v6;
        }
        conn.raw = true;
        conn.fd = addressSize ? socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
        if (conn.fd < 0 ||
            (::connect(conn.fd, reinterpret_cast<sockaddr*>(&address), addressSize) != 0 && errno != EINPROGRESS)) {
            failRaw(conn, 0, "cannot connect to " + conn.url.host);
            return;
        }
        const int one = 1;
        setsockopt(conn.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        unsigned char nonce[16];
        arc4random_buf(nonce, sizeof nonce);
        const std::string key = base64(nonce, sizeof nonce);
        conn.expectedAccept = acceptFor(key);
        conn.request = "GET " + conn.url.path + " HTTP/1.1\r\nHost: " + conn.hostHeader +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                       "\r\nSec-WebSocket-Version: 13\r\nOrigin: " + conn.hostHeader + "\r\n";
        if (!conn.protocolList.empty()) conn.request += "Sec-WebSocket-Protocol: " + conn.protocolList + "\r\n";
        conn.request += "\r\n";
        conn.phase = Connection::Phase::Connecting;
        conn.deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    }

    // Writes what it can without waiting; -1 when the connection is broken.
    static ssize_t writeSome(int fd, const char* bytes, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                return -1;
            }
        }
        return ssize_t(done);
    }

    // io held, any thread. Written at once when nothing waits ahead of it;
    // the service thread writes the rest when the socket takes more.
    void sendRaw(Connection& conn, std::string&& frame) {
        const bool open = conn.phase == Connection::Phase::Open || conn.phase == Connection::Phase::Closing;
        if (open && conn.outgoing.empty() && !conn.writeFailed && conn.fd >= 0) {
            const size_t size = frame.size() - LWS_PRE;
            const ssize_t written = writeSome(conn.fd, frame.data() + LWS_PRE, size);
            if (written == ssize_t(size)) return;
            if (written < 0) {
                conn.writeFailed = true; // the service thread ends it
            } else {
                conn.outgoing.push_back(Outgoing{std::move(frame)});
                conn.outgoingOffset = size_t(written);
            }
        } else {
            conn.outgoing.push_back(Outgoing{std::move(frame)});
        }
        if (open) wake(); // its wait must watch for room to write
    }

    // Service thread: the queue, in order, as far as the socket takes it.
    void flushRaw(Connection& conn) {
        while (!conn.outgoing.empty() && !conn.writeFailed) {
            std::string& buffer = conn.outgoing.front().buffer;
            const size_t size = buffer.size() - LWS_PRE - conn.outgoingOffset;
            const ssize_t written = writeSome(conn.fd, buffer.data() + LWS_PRE + conn.outgoingOffset, size);
            if (written < 0) {
                conn.writeFailed = true;
                conn.outgoing.clear();
                conn.outgoingOffset = 0;
                return;
            }
            if (size_t(written) < size) {
                conn.outgoingOffset += size_t(written);
                return;
            }
            conn.outgoing.pop_front();
            conn.outgoingOffset = 0;
        }
    }

    // Ends the connection with Failed; an open one sends a close frame with
    // the status first (0: none) and the socket closes once it has gone.
    void failRaw(Connection& conn, uint16_t status, const std::string& why) {
        emit(conn, WebSocketEvent::Kind::Failed, why);
        if (status && !conn.closeSent && conn.fd >= 0 &&
            (conn.phase == Connection::Phase::Open || conn.phase == Connection::Phase::Closing)) {
            conn.closeSent = true;
            sendRaw(conn, makeCloseFrame(status));
        }
        endRaw(conn);
    }

    void endRaw(Connection& conn) {
        conn.dropWhenFlushed = true;
        conn.deadline = std::chrono::steady_clock::now() + kCloseTimeout;
    }

    // The script closed (or dropped) it: an open connection starts the
    // closing handshake, one still connecting ends at once.
    void closeRaw(Connection& conn) {
        if (conn.dropWhenFlushed || conn.phase == Connection::Phase::Closing) return;
        if (conn.phase != Connection::Phase::Open) {
            emit(conn, WebSocketEvent::Kind::Closed);
            conn.outgoing.clear();
            endRaw(conn);
            return;
        }
        conn.phase = Connection::Phase::Closing;
        conn.deadline = std::chrono::steady_clock::now() + kCloseTimeout;
        conn.closeSent = true;
        sendRaw(conn, makeCloseFrame(kCloseNormal));
    }

    // Service thread: what the socket's wait reported (or a deadline).
    void serviceRaw(Connection& conn, short revents) {
        if (conn.dropWhenFlushed) {
            if (revents & POLLOUT) flushRaw(conn);
            return;
        }
        switch (conn.phase) {
        case Connection::Phase::Connecting: {
            if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(conn.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                failRaw(conn, 0, "cannot connect to " + conn.url.host);
                return;
            }
            conn.phase = Connection::Phase::Handshake;
            [[fallthrough]];
        }
        case Connection::Phase::Handshake: {
            if (!conn.request.empty()) {
                const ssize_t written = writeSome(conn.fd, conn.request.data(), conn.request.size());
                if (written < 0) {
                    failRaw(conn, 0, "connection lost");
                    return;
                }
                conn.request.erase(0, size_t(written));
            }
            if (revents & (POLLIN | POLLERR | POLLHUP)) readRaw(conn);
            return;
        }
        case Connection::Phase::Open:
        case Connection::Phase::Closing:
            if (revents & POLLOUT) flushRaw(conn);
            if (conn.writeFailed) {
                lostRaw(conn);
                return;
            }
            if (revents & (POLLIN | POLLERR | POLLHUP)) readRaw(conn);
            return;
        }
    }

    // The socket ended without a closing handshake (or failed).
    void lostRaw(Connection& conn) {
        if (conn.established) {
            emit(conn, WebSocketEvent::Kind::Closed);
        } else {
            emit(conn, WebSocketEvent::Kind::Failed, "connection lost");
        }
        conn.outgoing.clear();
        endRaw(conn);
    }

    void readRaw(Connection& conn) {
        static thread_local std::unique_ptr<char[]> buffer(new char[kReadSize]);
        for (int reads = 0; reads < 16 && !conn.dropWhenFlushed; ++reads) {
            const ssize_t n = ::read(conn.fd, buffer.get(), kReadSize);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                lostRaw(conn);
                return;
            }
            if (conn.phase == Connection::Phase::Handshake) {
                conn.carry.append(buffer.get(), size_t(n));
                handshakeAnswer(conn);
            } else {
                consume(conn, buffer.get(), size_t(n));
            }
            if (size_t(n) < kReadSize) return;
        }
    }

    // The server's answer to the upgrade, once its header is whole.
    void handshakeAnswer(Connection& conn) {
        const size_t end = conn.carry.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (conn.carry.size() > kMaxHandshakeAnswer) failRaw(conn, 0, "the handshake's answer is too long");
            return;
        }
        const std::string header = conn.carry.substr(0, end + 2);
        std::string rest = conn.carry.substr(end + 4);
        conn.carry.clear();
        size_t lineEnd = header.find("\r\n");
        const std::string status = header.substr(0, lineEnd);
        if (status.compare(0, 13, "HTTP/1.1 101 ") != 0 && status != "HTTP/1.1 101") {
            failRaw(conn, 0, "the server answered " + status);
            return;
        }
        std::string upgrade, connection, accept, protocol;
        bool extensions = false;
        for (size_t at = lineEnd + 2; at < header.size(); at = lineEnd + 2) {
            lineEnd = header.find("\r\n", at);
            const std::string line = header.substr(at, lineEnd - at);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = asciiLower(trimmed(line.substr(0, colon)));
            const std::string value = trimmed(line.substr(colon + 1));
            if (name == "upgrade") upgrade = asciiLower(value);
            else if (name == "connection") connection = asciiLower(value);
            else if (name == "sec-websocket-accept") accept = value;
            else if (name == "sec-websocket-protocol") protocol = value;
            else if (name == "sec-websocket-extensions") extensions = true;
        }
        if (upgrade != "websocket" || connection.find("upgrade") == std::string::npos || accept != conn.expectedAccept) {
            failRaw(conn, 0, "the server's answer is not a WebSocket upgrade");
            return;
        }
        if (extensions) {
            failRaw(conn, 0, "the server chose an extension nobody asked for");
            return;
        }
        if (!protocol.empty() &&
            std::find(conn.options.protocols.begin(), conn.options.protocols.end(), protocol) == conn.options.protocols.end()) {
            failRaw(conn, 0, "the server chose a protocol nobody asked for: " + protocol);
            return;
        }
        conn.chosenProtocol = protocol;
        conn.phase = Connection::Phase::Open;
        conn.established = true;
        conn.deadline = {};
        emit(conn, WebSocketEvent::Kind::Open, conn.chosenProtocol);
        flushRaw(conn); // sends queued while it opened
        if (!rest.empty()) consume(conn, rest.data(), rest.size());
    }

    // Bytes from the socket: what ends before a whole header or control
    // frame is kept for the next read.
    void consume(Connection& conn, const char* data, size_t size) {
        if (conn.carry.empty()) {
            const size_t used = parseFrames(conn, reinterpret_cast<const unsigned char*>(data), size);
            if (used < size && !conn.dropWhenFlushed) conn.carry.assign(data + used, size - used);
            return;
        }
        conn.carry.append(data, size);
        const size_t used = parseFrames(conn, reinterpret_cast<const unsigned char*>(conn.carry.data()), conn.carry.size());
        conn.carry.erase(0, used);
    }

    // Returns the bytes used; stops at a cut header or control frame, or
    // when the connection ends.
    size_t parseFrames(Connection& conn, const unsigned char* p, size_t size) {
        size_t at = 0;
        while (at < size && !conn.dropWhenFlushed) {
            if (conn.inPayload) {
                const size_t take = size_t(std::min<uint64_t>(conn.payloadLeft, size - at));
                conn.incoming.append(reinterpret_cast<const char*>(p + at), take);
                at += take;
                conn.payloadLeft -= take;
                if (conn.payloadLeft == 0) {
                    conn.inPayload = false;
                    if (conn.frameFinal) finishMessage(conn);
                }
                continue;
            }
            if (size - at < 2) break;
            const unsigned char b0 = p[at], b1 = p[at + 1];
            const bool final = b0 & 0x80;
            const uint8_t opcode = b0 & 0x0f;
            const uint8_t length7 = b1 & 0x7f;
            const size_t headerSize = 2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0) + ((b1 & 0x80) ? 4 : 0);
            if (b0 & 0x70) return failAt(conn, kCloseProtocolError, "a frame with reserved bits set", at);
            if (b1 & 0x80) return failAt(conn, kCloseProtocolError, "a masked frame from the server", at);
            if (size - at < headerSize) break;
            uint64_t length = length7;
            if (length7 == 126) {
                length = (uint64_t(p[at + 2]) << 8) | p[at + 3];
            } else if (length7 == 127) {
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | p[at + 2 + i];
                if (length >> 63) return failAt(conn, kCloseProtocolError, "a frame longer than 2^63 bytes", at);
            }
            if (opcode >= 0x8) {
                if (opcode != kClose && opcode != kPing && opcode != kPong)
                    return failAt(conn, kCloseProtocolError, "a frame with a reserved opcode", at);
                if (!final || length > 125) return failAt(conn, kCloseProtocolError, "a fragmented or long control frame", at);
                if (size - at < headerSize + length) break;
                control(conn, opcode, p + at + headerSize, size_t(length));
                at += headerSize + size_t(length);
                continue;
            }
            if (opcode == kContinuation) {
                if (!conn.messageOpcode) return failAt(conn, kCloseProtocolError, "a continuation with no message", at);
            } else if (opcode == kText || opcode == kBinary) {
                if (conn.messageOpcode) return failAt(conn, kCloseProtocolError, "a new message inside a fragmented one", at);
                conn.messageOpcode = opcode;
                conn.incoming.clear();
                // A whole message in one frame: one allocation, no copies while it grows.
                if (final && length <= conn.options.maxMessageBytes) conn.incoming.reserve(size_t(length));
            } else {
                return failAt(conn, kCloseProtocolError, "a frame with a reserved opcode", at);
            }
            if (uint64_t(conn.incoming.size()) + length > conn.options.maxMessageBytes) {
                conn.incoming.clear();
                conn.incoming.shrink_to_fit();
                return failAt(conn, kCloseTooLarge,
                              "a message longer than " + std::to_string(conn.options.maxMessageBytes) + " bytes", at);
            }
            at += headerSize;
            conn.inPayload = length > 0;
            conn.payloadLeft = length;
            conn.frameFinal = final;
            if (length == 0 && final) finishMessage(conn);
        }
        return at;
    }

    size_t failAt(Connection& conn, uint16_t status, const std::string& why, size_t at) {
        failRaw(conn, status, why);
        return at;
    }

    void finishMessage(Connection& conn) {
        const uint8_t opcode = conn.messageOpcode;
        conn.messageOpcode = 0;
        if (opcode == kText &&
            !engine::isValidUtf8(conn.incoming.data(), conn.incoming.size())) {
            failRaw(conn, kCloseInvalidData, "a text message that is not UTF-8");
            return;
        }
        std::string message;
        message.swap(conn.incoming);
        // Once our close has gone, messages still coming are dropped.
        if (conn.phase == Connection::Phase::Closing) return;
        emit(conn, opcode == kText ? WebSocketEvent::Kind::Text : WebSocketEvent::Kind::Binary, std::move(message));
    }

    void control(Connection& conn, uint8_t opcode, const unsigned char* payload, size_t size) {
        if (opcode == kPing) {
            if (!conn.closeSent) sendRaw(conn, makeClientFrame(kPong, reinterpret_cast<const char*>(payload), size));
            return;
        }
        if (opcode != kClose) return; // an unasked pong
        uint16_t status = 0;
        if (size == 1) {
            failRaw(conn, kCloseProtocolError, "a close frame of one byte");
            return;
        }
        if (size >= 2) {
            status = uint16_t((payload[0] << 8) | payload[1]);
            if (!isValidCloseStatus(status)) {
                failRaw(conn, kCloseProtocolError, "a close frame with status " + std::to_string(status));
                return;
            }
            if (!engine::isValidUtf8(payload + 2, size - 2)) {
                failRaw(conn, kCloseInvalidData, "a close reason that is not UTF-8");
                return;
            }
        }
        // The server's close: answered with its own status, unless ours went first.
        if (!conn.closeSent) {
            conn.closeSent = true;
            conn.outgoing.clear();
            conn.outgoingOffset = 0;
            sendRaw(conn, makeCloseFrame(status));
        }
        emit(conn, WebSocketEvent::Kind::Closed);
        endRaw(conn);
    }

    // Service thread: the sockets' events of the last wait, the deadlines,
    // and the connections whose sockets may close now.
    void serviceRawConnections(std::vector<std::pair<ConnectionId, short>>& ready) {
        for (const auto& [id, revents] : ready) {
            Connection* conn = find(id);
            if (conn && conn->raw) serviceRaw(*conn, revents);
        }
        ready.clear();
        const auto now = std::chrono::steady_clock::now();
        for (auto it = connections.begin(); it != connections.end();) {
            Connection& conn = *it->second;
            const bool late = conn.deadline != std::chrono::steady_clock::time_point{} && now >= conn.deadline;
            if (conn.raw && !conn.dropWhenFlushed && late) {
                if (conn.phase == Connection::Phase::Closing) {
                    emit(conn, WebSocketEvent::Kind::Closed); // the server never answered our close
                    endRaw(conn);
                } else {
                    failRaw(conn, 0, "timed out connecting to " + conn.url.host);
                }
            }
            if (conn.raw && conn.dropWhenFlushed && (conn.outgoing.empty() || conn.writeFailed || late)) {
                if (conn.fd >= 0) ::close(conn.fd);
                it = connections.erase(it);
                continue;
            }
            ++it;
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
            conn->writableElsewhere = !conn->url.secure;
            if (conn->closeRequested) {
                lws_callback_on_writable(wsi);
                return 0;
            }
            emit(*conn, WebSocketEvent::Kind::Open, conn->chosenProtocol);
            if (!conn->outgoing.empty()) lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE: {
            Connection* conn = connectionOf(wsi);
            if (!conn) return -1;
            if (conn->ended) return conn->closeRequested ? 0 : -1;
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
            if (lws_is_final_fragment(wsi) && !lws_remaining_packet_payload(wsi)) {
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
            if (conn->writeFailed) return -1;
            if (!conn->outgoing.empty() && !conn->ended) {
                Outgoing& out = conn->outgoing.front();
                const size_t size = out.buffer.size() - LWS_PRE;
                auto* frame = reinterpret_cast<unsigned char*>(&out.buffer[LWS_PRE]);
                // Already framed and masked: written as it is (what the
                // socket does not take now, libwebsockets keeps and sends
                // before its next writable callback).
                const int written = lws_write(wsi, frame, size, LWS_WRITE_RAW);
                conn->outgoing.pop_front();
                if (written < int(size)) return -1;
                if (!conn->outgoing.empty() || conn->closeRequested) lws_callback_on_writable(wsi);
                return 0;
            }
            if (conn->closeRequested) {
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
        case LWS_CALLBACK_CLIENT_CLOSED: {
            if (Connection* conn = connectionOf(wsi)) emit(*conn, WebSocketEvent::Kind::Closed);
            return 0;
        }
        case LWS_CALLBACK_WSI_DESTROY: {
            if (Connection* conn = connectionOf(wsi)) {
                const ConnectionId id = conn->id;
                conn->wsi = nullptr;
                conn->writableElsewhere = false;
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
                impl->wake();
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
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->liveCount;
    }
    if (!impl_->context) {
        WebSocketEvent event;
        event.kind = WebSocketEvent::Kind::Failed;
        event.data = "the client is not running";
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            --impl_->liveCount;
        }
        if (conn->sink) (*conn->sink)(std::move(event));
        return id;
    }
    Command command;
    command.kind = Command::Kind::Connect;
    command.id = id;
    command.connection = std::move(conn);
    impl_->push(std::move(command));
    return id;
}

void WebSocketClient::sendText(ConnectionId id, const char* text, size_t size) {
    if (impl_->context) impl_->sendFrame(id, makeClientFrame(kText, text, size));
}

void WebSocketClient::sendBinary(ConnectionId id, const void* bytes, size_t size) {
    if (impl_->context) impl_->sendFrame(id, makeClientFrame(kBinary, static_cast<const char*>(bytes), size));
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

void WebSocketClient::readNow(ConnectionId id) {
    if (impl_->context) impl_->readNow(id);
}

size_t WebSocketClient::liveConnectionCount() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->liveCount;
}

} // namespace platform::net
