#pragma once
// The WebSocket client: libwebsockets makes every connection, ws:// and
// wss:// alike (the socket, TLS, the waiting), on one service thread that
// owns the library's context, and hands over the bytes as they are. The
// handshake and the frames are the client's own: the upgrade request and
// the check of its answer (WebSocketHandshake.h), the reading and judging of
// the server's frames (WebSocketFrameReader.h), and outgoing messages,
// framed and masked on the sender's thread. Connect, send and close are
// commands the service thread picks up; host names are looked up by a few
// helper threads first (HostResolver.h), since this libwebsockets build
// resolves synchronously and would stall every other connection.
//
// Threads: every public function may be called from any thread. Events reach
// the connection's sink on the service thread, in order; the sink receives
// exactly one final event (Closed or Failed) and nothing after it. A sink
// must not wait for a thread that calls into the client.

#include "platform/net/WebSocketUrl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::net {

struct WebSocketEvent {
    enum class Kind { Open, Text, Binary, Closed, Failed };
    Kind kind = Kind::Closed;
    // Open: the sub-protocol the server chose (empty when none); Text and
    // Binary: the whole message; Failed: why, for the log.
    std::string data;
};

// Returns false to stop reading the connection (the server is then held back
// by TCP) until resume(); what was read already still comes. The result of
// the final event is not used.
using WebSocketSink = std::function<bool(WebSocketEvent&& event)>;

struct WebSocketConnectOptions {
    std::string url; // the serialization of a parsed ws:// or wss:// address (Url.h)
    std::vector<std::string> protocols;
    // A file of PEM certificates trusted for this connection on top of the
    // default trust; empty for the default trust only.
    std::string caFilePath;
    // A message longer than this fails the connection (status 1009).
    uint64_t maxMessageBytes = uint64_t(64) << 20;
    // More bytes than this waiting to be sent fails the connection (status
    // 1008): a server that does not read cannot make the client grow.
    uint64_t maxQueuedBytes = uint64_t(64) << 20;
};

class WebSocketClient {
public:
    using ConnectionId = uint64_t; // 0 is never a connection

    // The process's client; its thread starts with the first connection and
    // lives as long as the process. A start that fails (the library's
    // context, its wake-up or the thread) fails that connection ("the client
    // could not start") and is made again at the next one.
    static WebSocketClient& instance();

    ConnectionId connect(WebSocketConnectOptions options, WebSocketSink sink);
    // In order after earlier sends; dropped once the connection has ended
    // or started to close. The bytes are copied (framed and masked) before
    // the call returns.
    void sendText(ConnectionId id, const char* text, size_t size);
    void sendText(ConnectionId id, const std::string& text) { sendText(id, text.data(), text.size()); }
    void sendBinary(ConnectionId id, const void* bytes, size_t size);
    void sendBinary(ConnectionId id, const std::string& bytes) { sendBinary(id, bytes.data(), bytes.size()); }
    // Starts the closing handshake with the normal status (1000) once what
    // was sent before has gone; a connection still connecting is abandoned.
    // Closed follows.
    void close(ConnectionId id);
    // The sink is dropped: no further event reaches it; the connection closes.
    void abandon(ConnectionId id);
    // Reads the connection again after its sink returned false.
    void resume(ConnectionId id);

    // Connections not yet ended (for tests).
    size_t liveConnectionCount();
    // TLS contexts kept for sets of trusted files (for tests).
    size_t keptTlsContextCount();

    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    struct Impl; // the service thread's side

private:
    WebSocketClient();
    ~WebSocketClient();
    Impl* impl_;
};


} // namespace platform::net
