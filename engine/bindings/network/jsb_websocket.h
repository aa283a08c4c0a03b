#pragma once
// The global script class WebSocket over engine::network::WebSocket.
// Main thread only.

namespace se {
class Object;
}

// Installs "WebSocket" on the global object; at every script-engine start.
bool register_websocket(se::Object* global);
