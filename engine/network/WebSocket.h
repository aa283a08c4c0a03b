#pragma once
// The engine's WebSocket connection. The protocol work happens on the
// WebSocket client's service thread (platform/net/WebSocketClient.h); its
// events come back through the engine-thread queue and reach the delegate on
// the main thread at the next scheduler update, in order. Messages that
// come once the owner has called closeAsync (CLOSING) are dropped.
//
// Main thread only. The object and its delegate (when the delegate is an
// engine::Ref) are retained around every delegate call, so a delegate may
// release them inside onClose. No event reaches the delegate after onClose.

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class RealTimeHold;
}

namespace engine::network {

class WebSocket : public Ref {
public:
    enum class State : int32_t { CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3 };

    // What onMessage receives; valid for the duration of the call. Text:
    // zero-terminated UTF-8, len counting the terminating zero. Binary: the
    // bytes and their count.
    struct Data {
        char* bytes = nullptr;
        int64_t len = 0;
        bool isBinary = false;
        // Binary: the storage of bytes; a delegate may move it out (and
        // keep it) instead of copying the bytes.
        std::string* storage = nullptr;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket* ws) = 0;
        virtual void onMessage(WebSocket* ws, const Data& data) = 0;
        // After a failure too.
        virtual void onClose(WebSocket* ws) = 0;
        // The connection failed; onClose follows at once.
        virtual void onError(WebSocket* ws, const int& error) = 0;
    };

    WebSocket();
    ~WebSocket() override;

    // Opens the connection at once; false (nothing opened, one log line) for
    // an empty url, a url or sub-protocol name holding CR, LF or NUL, which
    // would end up in the upgrade request's header lines, or a url whose
    // authority holds a control or space character (the resolver, TLS and
    // the game would read different hosts; platform/net/UrlPolicy.h).
    // caFilePath names certificates trusted for this connection on top of
    // the default trust (resolved through FileUtils); a missing file is
    // logged and the default trust applies.
    bool init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols = nullptr,
              const std::string& caFilePath = "");

    void send(const std::string& message);
    void send(const unsigned char* binaryMsg, unsigned int len);

    void closeAsync();
    // The code and the reason are not sent: the client closes with its own
    // default status, as closeAsync() does.
    void closeAsync(int code, const std::string& reason);
    // Ends the connection at once for an owner that cannot wait for its
    // close (the script engine's end): no further event reaches the
    // delegate, the ready state is CLOSED and the real-time hold is lowered.
    void abandon();

    State getReadyState() const { return _readyState; }
    const std::string& getProtocol() const { return _protocol; }
    uint32_t getBufferedAmount() const { return 0; }
    std::string getExtensions() const { return std::string(); }
    Delegate* getDelegate() const { return _delegate; }
    const std::string& getUrl() const { return _url; }

    // The size above which an incoming message fails the connection. The
    // default is 64 MiB, or ENGINE_WEBSOCKET_MAX_MESSAGE_MB (whole MiB) from
    // the environment; 0 restores it. Main thread.
    static void setMaxMessageSize(uint64_t bytes);
    static uint64_t getMaxMessageSize();
    // The most bytes that may wait to be sent on one connection; a send
    // beyond it fails the connection (onError, onClose; status 1008 to the
    // server). The default is 64 MiB, or ENGINE_WEBSOCKET_MAX_QUEUED_MB
    // (whole MiB) from the environment; 0 restores it. Main thread.
    static void setMaxQueuedSize(uint64_t bytes);
    static uint64_t getMaxQueuedSize();
    // The most bytes of received messages that may wait for the main thread
    // on one connection, each message counted with 64 bytes more for its
    // record (so that a flood of empty ones is bounded too). Past it the
    // client stops reading that connection, and TCP holds the server back,
    // until the main thread has taken them down to half. The default is
    // 8 MiB, or ENGINE_WEBSOCKET_MAX_UNDELIVERED_MB (whole MiB) from the
    // environment; 0 restores it. Main thread.
    static void setMaxUndeliveredSize(uint64_t bytes);
    static uint64_t getMaxUndeliveredSize();

    // Engine objects alive now (the process-wide registry).
    static size_t getInstanceCount();

    struct Link; // shared with the events in flight (see WebSocket.cpp)

private:
    struct BatchPost;
    static void deliverBatch(Link& link);
    void deliver(int kind, std::string& data);
    void end();

    Delegate* _delegate = nullptr;
    std::string _url;
    std::string _protocol;
    State _readyState = State::CONNECTING;
    uint64_t _connection = 0;
    std::shared_ptr<Link> _link;
    // Raised while the connection lives, so fast runs keep real time-outs.
    std::unique_ptr<platform::RealTimeHold> _hold;
};

} // namespace engine::network
