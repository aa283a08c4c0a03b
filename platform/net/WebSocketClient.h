#pragma once
// The WebSocket client: one service thread runs every connection: wss://
// ones through libwebsockets, plain ws:// ones on the client's own socket,
// handshake and frame reading (the library's per-frame receive steps were
// the thread's largest cost). Every call into the library happens under one lock,
// which the service thread lets go while it waits in its poll(): a send from
// another thread with nothing queued ahead of it is written there and then
// (over plain TCP); anything else is queued for the service thread. Connect
// and close are commands it picks up after a wake-up. Host names are resolved
// on a helper thread first, since this libwebsockets build resolves
// synchronously and would stall every other connection.
//
// Threads: every public function may be called from any thread. Events reach
// the connection's sink on the service thread (or on a thread in readNow),
// in order, outside the lock and never on two threads at once; the sink
// receives exactly one final event (Closed or Failed) and nothing after it.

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

using WebSocketSink = std::function<void(WebSocketEvent&& event)>;

struct WebSocketConnectOptions {
    std::string url; // ws:// or wss://
    std::vector<std::string> protocols;
    // A file of PEM certificates trusted for this connection on top of the
    // default trust; empty for the default trust only.
    std::string caFilePath;
    // A message longer than this fails the connection.
    uint64_t maxMessageBytes = uint64_t(64) << 20;
};

class WebSocketClient {
public:
    using ConnectionId = uint64_t; // 0 is never a connection

    // The process's client; its thread starts with the first connection and
    // lives as long as the process.
    static WebSocketClient& instance();

    ConnectionId connect(WebSocketConnectOptions options, WebSocketSink sink);
    // In order after earlier sends; dropped once the connection has ended
    // or started to close. The bytes are copied (framed and masked) before
    // the call returns.
    void sendText(ConnectionId id, const char* text, size_t size);
    void sendText(ConnectionId id, const std::string& text) { sendText(id, text.data(), text.size()); }
    void sendBinary(ConnectionId id, const void* bytes, size_t size);
    void sendBinary(ConnectionId id, const std::string& bytes) { sendBinary(id, bytes.data(), bytes.size()); }
    // Starts the closing handshake with the normal status (1000); a
    // connection still connecting is abandoned. Closed follows.
    void close(ConnectionId id);
    // The sink is dropped: no further event reaches it; the connection closes.
    void abandon(ConnectionId id);

    // Reads what has come in on an open plain ws:// connection on the
    // calling thread, without waiting, and delivers its events to the sink
    // before returning (in order with the service thread's). Does nothing
    // while the service thread is at work, which then reads it itself: a
    // thread that polls this often sees a message without the service
    // thread's wake-up and hand-over. Not from inside a sink (it would wait
    // for that sink's own batch to end).
    void readNow(ConnectionId id);

    // Connections not yet ended (for tests).
    size_t liveConnectionCount();

    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    struct Impl; // the service thread's side

private:
    WebSocketClient();
    ~WebSocketClient();
    Impl* impl_;
};

// The pieces of a ws:// or wss:// URL; false for anything else.
struct WebSocketUrl {
    bool secure = false;
    std::string host; // without brackets for IPv6 literals
    int port = 0;
    std::string path; // starts with '/', with the query
};
bool parseWebSocketUrl(const std::string& url, WebSocketUrl* out);

} // namespace platform::net
