#pragma once
// The Socket.IO client, protocols 0.9 and 1.x (engine.io 3; socket.io 1.x,
// 2.x, and 3.x/4.x servers with allowEIO3). SocketIO keeps the open
// connections, one per secure flag and authority; a connection
// (SIOClientImpl) does the HTTP handshake, runs the WebSocket transport and
// the heartbeat, and dispatches frames to its endpoint clients (SIOClient,
// one per namespace path), which report to a SIODelegate.
//
// Main thread only (the HTTP callbacks, WebSocket events and timers all
// arrive there). The handshake's HTTP exchange and the WebSocket raise the
// run loop's real-time hold while they are in flight. A connection that ends
// while its handshake request is in flight (abandoned, failed) cancels the
// request in the HTTP client.

#include "engine/foundation/Ref.h"
#include "platform/net/Url.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace engine::network {

class SIOClient;
class SIOClientImpl;

// The address of a Socket.IO connection, parsed once (platform/net/Url.h):
// http, https, ws or wss; a text without "://" whose scheme is none of them
// ("localhost:3000/room", "127.0.0.1:8080") names a host and port, and is
// read as "http://" + text (not secure). Anything else, or a tab or newline
// in the authority, is no address (the reason in *why). The handshake, the
// transport and the connection's key are all made from it.
std::optional<platform::net::Url> readSocketIOAddress(const std::string& text, std::string* why = nullptr);

class SocketIO {
public:
    class SIODelegate {
    public:
        virtual ~SIODelegate() = default;
        virtual void onConnect(SIOClient* client) {}
        // 0.9 "message" and "json" frames, and 1.x events (their data).
        virtual void onMessage(SIOClient* client, const std::string& data) {}
        // Once per client, when it leaves its connection: the connection
        // closed or failed its handshake, or the endpoint was left by either
        // side.
        virtual void onClose(SIOClient* client) = 0;
        virtual void onError(SIOClient* client, const std::string& text) = 0;
        // Every event of the client: "connect", "disconnect", "message",
        // "json", "error" and the server's own event names.
        virtual void fireEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) = 0;
    };

    static SocketIO* getInstance();

    // A client for the url's path ("/" when empty) on the open connection to
    // its server, or on a new one. Never null: an invalid url fails through
    // the failed-handshake path (onError, then onClose, at the next update).
    // caFilePath: for https/wss, the handshake pins the ".der" named after
    // it and the WebSocket trusts the file.
    static SIOClient* connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath = "");

    // Keyed by "ws://" or "wss://" and the authority ("ws://127.0.0.1:3000").
    SIOClientImpl* getSocket(const std::string& key) const;
    void addSocket(const std::string& key, SIOClientImpl* socket);
    // Erases the entry only when it is that connection.
    void removeSocket(const std::string& key, SIOClientImpl* socket);

    // Connections registered, and connection objects alive (tests).
    size_t getSocketCount() const { return _sockets.size(); }
    static size_t getLiveConnectionCount();
    // Ends every connection at once, in any state, for an owner that cannot
    // wait for the closes (the script bindings at the script engine's end):
    // transports abandoned, each client leaving now (onClose), a handshake
    // answer still on its way dropped when it comes (it opens no transport).
    static void abandonAll();

private:
    SocketIO() = default;
    ~SocketIO();
    std::unordered_map<std::string, SIOClientImpl*> _sockets;
};

class SIOClient : public Ref {
public:
    SIOClient(const std::string& path, SIOClientImpl* socket, SocketIO::SIODelegate& delegate);
    ~SIOClient() override;

    // Refused with onError "Client not yet connected" until the server has
    // confirmed the endpoint.
    void send(const std::string& s);
    void emit(const std::string& eventName, const std::string& args);
    // Leaves the endpoint (the root endpoint, or the last client, closes the
    // connection); nothing when not connected.
    void disconnect();

    void setTag(const char* tag) { _tag = tag ? tag : ""; }
    const char* getTag() const { return _tag.c_str(); }
    const std::string& getPath() const { return _path; }
    bool isConnected() const { return _connected; }
    SocketIO::SIODelegate* getDelegate() const { return _delegate; }
    // The connection, for identity only (tests); null once left.
    const void* getConnection() const;

    void fireEvent(const std::string& eventName, const std::string& data);

private:
    friend class SIOClientImpl;
    // The connection let this client go: no longer connected, onClose, and
    // the creation reference given up.
    void leave();

    std::string _path;
    std::string _tag;
    bool _connected = false;
    bool _left = false;
    SIOClientImpl* _socket;  // not retained; null once left
    SocketIO::SIODelegate* _delegate;
};

} // namespace engine::network
