// The application's end with a connection or a transfer open, as at the end
// of one AppController run in a process that runs another afterwards: no
// native WebSocket, no Socket.IO connection and no real-time hold of the
// main loop may stay behind, or every later fast-frame run in the process
// keeps to the wall clock. The bundle talks to a local peer and logs "ready"
// once the connection is up or the request sent; the runtime then ends with
// it open.

#include "engine/network/SocketIO.h"
#include "engine/network/WebSocket.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/InProcessRuntime.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct OpenConnection {
    const char* name;
    std::vector<std::string> peer;
    size_t webSockets; // native WebSockets while it is open
    // main.js; "PORT" stands for the peer's port.
    const char* script;
};

void PrintTo(const OpenConnection& c, std::ostream* os) { *os << c.name; }

std::string writeBundle(const std::string& name, std::string script, int port) {
    const std::filesystem::path dir = std::filesystem::path(ENGINE_BINARY_DIR) / "tests/app/connections-end" / name;
    std::filesystem::create_directories(dir / "jsb-adapter");
    std::ofstream(dir / "jsb-adapter/jsb-builtin.js") << "// nothing to set up\n";
    script.replace(script.find("PORT"), 4, std::to_string(port));
    std::ofstream(dir / "main.js") << script;
    return dir.string() + "/";
}

class ConnectionsEnd : public ::testing::TestWithParam<OpenConnection> {};

TEST_P(ConnectionsEnd, TheApplicationsEndLeavesNoConnectionOrHold) {
    const OpenConnection& c = GetParam();
    testsupport::Peer peer;
    ASSERT_TRUE(peer.start(c.peer));
    const std::string bundle = writeBundle(c.name, c.script, peer.port());
    const int holdsBefore = platform::RunLoop::main().realTimeHoldCount();
    const size_t socketsBefore = engine::network::WebSocket::getInstanceCount();
    {
        testsupport::InProcessRuntime runtime(bundle);
        ASSERT_TRUE(runtime.launch());
        ASSERT_TRUE(runtime.runUntil([&] { return runtime.log().find("JS: ready") != std::string::npos; }))
            << runtime.log();
        // Open at the end: its object and its hold are there.
        EXPECT_EQ(engine::network::WebSocket::getInstanceCount(), socketsBefore + c.webSockets);
        EXPECT_EQ(platform::RunLoop::main().realTimeHoldCount(), holdsBefore + 1);
    }
    EXPECT_EQ(engine::network::WebSocket::getInstanceCount(), socketsBefore);
    EXPECT_EQ(engine::network::SocketIO::getLiveConnectionCount(), 0u);
    EXPECT_EQ(platform::RunLoop::main().realTimeHoldCount(), holdsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectionsEnd,
    ::testing::Values(
        OpenConnection{"WebSocket", testsupport::nodePeer("ws_server.js"), 1,
                       "var ws = new WebSocket('ws://127.0.0.1:PORT/');\n"
                       "ws.onopen = function () { ws.send('hello'); };\n"
                       "ws.onmessage = function (e) { if (e.data === 'hello') log('ready'); };\n"},
        OpenConnection{"SocketIO", testsupport::nodePeer("socketio_server.js", {"2"}), 1,
                       "var s = SocketIO.connect('ws://127.0.0.1:PORT/');\n"
                       "s.on('connect', function () { log('ready'); });\n"},
        OpenConnection{"XMLHttpRequest", testsupport::httpFixture(), 0,
                       "var x = new XMLHttpRequest();\n"
                       "x.open('GET', 'http://127.0.0.1:PORT/slow?ms=3000');\n"
                       "x.send();\n"
                       "log('ready');\n"},
        OpenConnection{"Downloader", testsupport::httpFixture(), 0,
                       "var d = new jsb.Downloader();\n"
                       "d.createDownloadFileTask('http://127.0.0.1:PORT/slow?ms=3000',\n"
                       "    jsb.FileUtils.getInstance().getWritablePath() + 'connections-end.bin');\n"
                       "log('ready');\n"}),
    [](const ::testing::TestParamInfo<OpenConnection>& info) { return std::string(info.param.name); });

} // namespace
