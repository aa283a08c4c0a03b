// The Socket.IO client against real socket.io servers on 127.0.0.1
// (tests/peers/socketio_server.js): 0.9.19, 1.7.4, 2.5.0 and 4.8.4 with
// allowEIO3.
#include "engine/files/FileUtils.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "engine/network/SocketIO.h"
#include "platform/net/TlsTrust.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using engine::network::SIOClient;
using engine::network::SocketIO;

namespace {

// A call that reached the delegate, together with the client it was for, so that several clients
// can share one recorder. Errors are stored in the same form under the name "error".
struct Event {
    SIOClient* client;
    std::string name;
    std::string data;
};

// Records every call; a hook may act inside "disconnect".
class Recorder : public SocketIO::SIODelegate {
public:
    void onMessage(SIOClient* client, const std::string& data) override { messages.push_back(data); }
    // The close is counted and logged before the hook runs, so a hook that connects or disconnects
    // other clients already finds this one recorded, and closes it causes are listed after it.
    void onClose(SIOClient* client) override {
        ++closes[client];
        order.push_back("close");
        if (closeHook) closeHook(client);
    }
    void onError(SIOClient* client, const std::string& text) override {
        errors.push_back({client, "error", text});
        order.push_back("error");
    }
    void fireEventToScript(SIOClient* client, const std::string& name, const std::string& data) override {
        events.push_back({client, name, data});
    }
    // The default data "\x01" means any data, which leaves "" free to be matched as a real value.
    // count(root, "echo") counts every echo to root, while a third argument of "\"still\"" narrows
    // it to that text.
    size_t count(SIOClient* client, const std::string& name, const std::string& data = "\x01") const {
        size_t n = 0;
        for (const Event& e : events)
            if (e.client == client && e.name == name && (data == "\x01" || e.data == data)) ++n;
        return n;
    }

    std::vector<Event> events;
    std::vector<Event> errors;
    std::vector<std::string> messages;
    // Errors and closes of all clients in one sequence, which shows how they interleave; the
    // separate containers cannot.
    std::vector<std::string> order;
    // Indexing a client that has not closed yet adds a zero entry, so a test can poll closes[c] ==
    // 1 from the start.
    std::map<SIOClient*, int> closes;
    std::function<void(SIOClient*)> closeHook;
};

// Each test gets its own scheduler, server and recorder, but SocketIO is a singleton shared by all
// of them. A test therefore has to close its connections before it ends, or the counts in TearDown
// fail.
class SocketIOTest : public testing::Test {
protected:
    // The scheduler must be set before the first connect(), since pumpUntil() drives the client
    // through it. Emptying the extra CA files keeps a setting made elsewhere from deciding which
    // certificates are trusted here.
    void SetUp() override {
        scheduler = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler);
        platform::net::setExtraCaFiles({});
    }
    // The order matters: the last updates let closes still under way finish, then the test's
    // references go, and the HTTP client stops while the scheduler is still set. Only after that
    // must no socket or connection be left.
    void TearDown() override {
        pump(50);
        for (SIOClient* c : held) c->release();
        engine::network::HttpClient::getInstance()->stop();
        engine::setEngineScheduler(nullptr);
        EXPECT_EQ(SocketIO::getInstance()->getSocketCount(), 0u);
        EXPECT_EQ(SocketIO::getLiveConnectionCount(), 0u);
    }

    bool startServer(const std::string& version, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{version};
        args.insert(args.end(), extra.begin(), extra.end());
        return server.start(testsupport::nodePeer("socketio_server.js", args));
    }
    std::string url(const std::string& path, bool tls = false) const {
        return std::string(tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    // A client held as a script would hold it.
    SIOClient* connect(const std::string& u, const std::string& ca = "") {
        SIOClient* c = SocketIO::connect(u, recorder, ca);
        if (c) {
            // This reference keeps the pointer valid after the connection has let go of the
            // client, so tests can still call it once it is closed. It also keeps the address from
            // being reused, which would mix two clients in the recorder. TearDown releases it.
            c->retain();
            held.push_back(c);
        }
        return c;
    }

    // Updates with the time that really passed, as the frame loop does: the
    // heartbeat timer must keep up with the server's clock on a loaded machine.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The condition is tested before the deadline, so a result of the last update still
        // counts, and a condition that already holds costs no update.
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline) return false;
            scheduler->update(std::chrono::duration<float>(now - lastUpdate).count());
            // Kept in the fixture, not in this call: time a test spends between two pumps is
            // handed to the next update instead of being lost to the timers.
            lastUpdate = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void pump(int ms) {
        // The condition is never met, so updates run for the whole time and the false that comes
        // back means nothing.
        pumpUntil([] { return false; }, ms);
    }
    // Compares whole lines and goes on updating the client while it waits. A line logged before
    // the call also satisfies it, so it does not prove that something happened just now.
    bool serverLogged(const std::string& line, int timeoutMs = 30000) {
        return pumpUntil([&] {
            for (const std::string& l : server.lines())
                if (l == line) return true;
            return false;
        }, timeoutMs);
    }
    size_t serverCount(const std::string& line) {
        size_t n = 0;
        // Adds 1 for each equal line. This looks once without waiting, so a test that wants to
        // show a line is absent has to pump first or wait for a later line.
        for (const std::string& l : server.lines()) n += l == line;
        return n;
    }

    std::shared_ptr<engine::Scheduler> scheduler;
    std::chrono::steady_clock::time_point lastUpdate = std::chrono::steady_clock::now();
    testsupport::Peer server;
    // Handed to every connection as its delegate, so it has to outlive them; TearDown checks that
    // none is left before the fixture is destroyed.
    Recorder recorder;
    std::vector<SIOClient*> held;
};

class SocketIOServers : public SocketIOTest, public testing::WithParamInterface<const char*> {};

// One session per server generation: root and /chat, events both ways, a
// message, leaving /chat, outliving several heartbeats, disconnecting.
TEST_P(SocketIOServers, Session) {
    const std::string version = GetParam();
    const bool v09 = version == "0.9";
    // The short timeout makes an unanswered heartbeat end the connection within the 5.5 s pumped
    // further down.
    ASSERT_TRUE(startServer(version, {"--ping-timeout", "3000"}));

    SIOClient* root = connect(url("/"));
    ASSERT_TRUE(root);
    // socket.io 2.x confirms the root only inside the handshake's polling answer.
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "connect") == 1; }));
    EXPECT_TRUE(root->isConnected());
    SIOClient* chat = connect(url("/chat"));
    ASSERT_TRUE(chat);
    // Same scheme, host and port with another endpoint: the second client joins the open
    // connection instead of making its own.
    EXPECT_EQ(chat->getConnection(), root->getConnection());
    // "40/chat," names "/chat" (not "/chat,").
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(chat, "connect") == 1; }));

    root->emit("echo", "hello");
    chat->emit("echo", R"({"a":1})");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "echo") == 1 && recorder.count(chat, "echo") == 1; }));
    // Event data arrives as the JSON text of the argument, quotes included. The payload {"a":1}
    // was sent as a string, so it comes back quoted with its inner quotes escaped.
    EXPECT_EQ(recorder.count(root, "echo", R"("hello")"), 1u);
    EXPECT_EQ(recorder.count(chat, "echo", R"("{\"a\":1}")"), 1u);
    EXPECT_TRUE(serverLogged(R"(event / echo ["hello"])"));
    EXPECT_TRUE(serverLogged(R"(event /chat echo ["{\"a\":1}"])"));

    root->send("hi there");
    EXPECT_TRUE(serverLogged("message / hi there"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "message") == 1; }));
    // 0.9 sends a message frame; 1.x the event "message" with its argument.
    EXPECT_EQ(recorder.count(root, "message", v09 ? "hi there" : R"("hi there")"), 1u);

    // Leaving /chat: the server sees it and sends no more /chat events.
    chat->emit("ticks", "");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(chat, "tick") >= 2; }));
    chat->disconnect();
    // Checked without pumping: leaving an endpoint reports the close inside disconnect() itself.
    EXPECT_EQ(recorder.closes[chat], 1);
    EXPECT_TRUE(serverLogged("disconnect /chat"));
    // Ticks already on their way get 300 ms to arrive; after that the count has to stand still for
    // 400 ms.
    pump(300);
    const size_t ticks = recorder.count(chat, "tick");
    pump(400);
    EXPECT_EQ(recorder.count(chat, "tick"), ticks);
    // Leaving /chat must not take the shared connection, and with it the root, down.
    EXPECT_EQ(serverCount("disconnect /"), 0u);

    // Longer than three server heartbeat periods (1 s), and longer than the
    // server waits for an answer (0.9: 4 s) or a ping (engine.io: 1 s + 3 s).
    pump(5500);
    EXPECT_EQ(serverCount("disconnect /"), 0u);
    root->emit("echo", "still");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "echo", R"("still")") == 1; }));

    root->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[root] == 1; }));
    EXPECT_TRUE(serverLogged("disconnect /"));
    EXPECT_FALSE(root->isConnected());
    // /chat left earlier, so the end of the connection must not report a second close for it.
    EXPECT_EQ(recorder.closes[chat], 1);
    // Refused once closed.
    root->emit("echo", "late");
    // The error comes from within emit(), so it is the last one recorded without any pumping.
    EXPECT_EQ(recorder.errors.back().data, "Client not yet connected");
}

// The server leaving an endpoint reaches that client as "disconnect".
TEST_P(SocketIOServers, ServerLeavesEndpoint) {
    ASSERT_TRUE(startServer(GetParam()));
    SIOClient* root = connect(url("/"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "connect") == 1; }));
    SIOClient* chat = connect(url("/chat"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(chat, "connect") == 1; }));
    chat->emit("bye", "");
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[chat] == 1; }));
    EXPECT_FALSE(chat->isConnected());
    // One endpoint closed by the server leaves the others on the connection usable, which the echo
    // below confirms.
    EXPECT_TRUE(root->isConnected());
    root->emit("echo", "x");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "echo") == 1; }));
    root->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[root] == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Versions, SocketIOServers, testing::Values("0.9", "1", "2", "4"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Test names may not contain a dot, so "0.9" becomes "socketio_09",
                             // while "4" gives "socketio_4".
                             return std::string("socketio_") + (info.param[0] == '0' ? "09" : info.param);
                         });

// Binding to port 0 lets the kernel pick a free port, which getsockname() reads back. The socket
// is closed without ever listening, so connecting to that port is refused unless another process
// takes it in between.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

TEST_F(SocketIOTest, FailedHandshakeGivesErrorThenClosePerClient) {
    const std::string base = "ws://127.0.0.1:" + std::to_string(closedPort());
    SIOClient* a = connect(base + "/");
    SIOClient* b = connect(base + "/chat");
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[a] == 1 && recorder.closes[b] == 1; }));
    // Each client gets its error and its close before the next client's turn, not both errors
    // first.
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"error", "close", "error", "close"}));
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_FALSE(recorder.errors[0].data.empty());
    EXPECT_EQ(recorder.count(a, "connect"), 0u);
}

// A port above 65535 names no server: the failed-handshake path, at the next
// update (not the server on port 70000 - 65536).
TEST_F(SocketIOTest, PortOutOfRangeFails) {
    SIOClient* a = connect("ws://127.0.0.1:70000/");
    // connect() itself must report nothing: a callback from inside it would reach the delegate
    // before the caller has the client pointer.
    EXPECT_EQ(recorder.order.size(), 0u);
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[a] == 1; }));
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"error", "close"}));
}

TEST_F(SocketIOTest, SendBeforeConnectIsRefused) {
    ASSERT_TRUE(startServer("2"));
    SIOClient* root = connect(url("/"));
    // No update has run since connect(), so the client is not connected yet. Both calls are
    // refused on the spot, one error each, and are not queued for later.
    root->send("early");
    root->emit("echo", "early");
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_EQ(recorder.errors[0].data, "Client not yet connected");
    EXPECT_EQ(recorder.errors[1].data, "Client not yet connected");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "connect") == 1; }));
    root->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[root] == 1; }));
    // The server logs in the order it receives: an early message would come
    // before the disconnect.
    ASSERT_TRUE(serverLogged("disconnect /"));
    EXPECT_EQ(serverCount("message / early"), 0u);
}

// https handshake pinned to the test CA's ".der", wss trusting the CA file.
TEST_F(SocketIOTest, SecureWithTestCa) {
    const std::string certs = testsupport::testCertificates();
    ASSERT_FALSE(certs.empty());
    // Puts the CA in its second encoding next to the first, so that both steps of the connection
    // check against the same authority.
    ASSERT_EQ(testsupport::spawn({"openssl", "x509", "-in", certs + "ca.pem", "-outform", "DER", "-out",
                                  certs + "ca.der"}).status, 0);
    ASSERT_TRUE(startServer("4", {"--tls", certs}));
    SIOClient* root = connect(url("/", true), certs + "ca.pem");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "connect") == 1; }));
    root->emit("echo", "secret");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "echo", R"("secret")") == 1; }));
    // The plain-text key is another connection's.
    EXPECT_EQ(SocketIO::getInstance()->getSocket("ws://127.0.0.1:" + std::to_string(server.port())), nullptr);
    // Connections are looked up by scheme, host and port without the path, so ws and wss to one
    // port are two different entries.
    EXPECT_NE(SocketIO::getInstance()->getSocket("wss://127.0.0.1:" + std::to_string(server.port())), nullptr);
    root->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[root] == 1; }));

    // Without the CA the handshake is refused.
    SIOClient* untrusted = connect(url("/chat", true));
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[untrusted] == 1; }));
    EXPECT_EQ(recorder.count(untrusted, "connect"), 0u);
    EXPECT_EQ(recorder.errors.back().client, untrusted);
}

// A "disconnect" handler that connects again, and another that disconnects
// a client of the closing connection.
TEST_F(SocketIOTest, DisconnectHandlerReconnects) {
    ASSERT_TRUE(startServer("1"));
    SIOClient* root = connect(url("/"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(root, "connect") == 1; }));
    SIOClient* chat = connect(url("/chat"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(chat, "connect") == 1; }));
    SIOClient* again = nullptr;
    recorder.closeHook = [&](SIOClient* c) {
        // Acts once, for the root's close. Disconnecting chat enters the hook again with another
        // client, and the close of the new client finds again already set; both fall through.
        if (c == root && !again) {
            // The old connection is still closing at this point, so the new client must get a
            // fresh one and not join the one going away.
            again = connect(url("/"));
            chat->disconnect();
        }
    };
    root->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return again && recorder.count(again, "connect") == 1; }));
    // chat is closed both by the hook and by the end of its connection, yet may hear of it just
    // once.
    EXPECT_EQ(recorder.closes[chat], 1);
    EXPECT_EQ(recorder.closes[root], 1);
    // The hook refers to locals of this test, and TearDown goes on pumping after they are gone.
    recorder.closeHook = nullptr;
    again->emit("echo", "back");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(again, "echo") == 1; }));
    again->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[again] == 1; }));
}

// Two connections to one server: the older one closing leaves the newer
// one registered.
TEST_F(SocketIOTest, TwoConnectionsToOneServer) {
    ASSERT_TRUE(startServer("4"));
    SIOClient* a = connect(url("/"));
    SIOClient* b = connect(url("/"));
    // The first connection already has a client for "/", so a second one for the same endpoint
    // gets its own connection, unlike a client for another endpoint.
    ASSERT_NE(a->getConnection(), b->getConnection());
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(a, "connect") == 1 && recorder.count(b, "connect") == 1; }));
    const std::string key = "ws://127.0.0.1:" + std::to_string(server.port());
    const void* registered = SocketIO::getInstance()->getSocket(key);
    ASSERT_NE(registered, nullptr);
    // The registry holds one connection per key, so the client whose connection is not the
    // registered one counts as the older. This asks the registry instead of relying on the order
    // of the two connect() calls.
    SIOClient* older = a->getConnection() == registered ? b : a;
    SIOClient* newer = older == a ? b : a;
    older->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[older] == 1; }));
    // Both connections share the key, so removing the entry by key alone when the older one closes
    // would lose the newer one.
    EXPECT_EQ(static_cast<const void*>(SocketIO::getInstance()->getSocket(key)), registered);
    // A third client joins the registered connection at once.
    SIOClient* chat = connect(url("/chat"));
    EXPECT_EQ(chat->getConnection(), newer->getConnection());
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(chat, "connect") == 1; }));
    newer->disconnect();
    // Disconnecting the root client ends the whole connection, so chat is closed too without a
    // disconnect() of its own.
    ASSERT_TRUE(pumpUntil([&] { return recorder.closes[newer] == 1 && recorder.closes[chat] == 1; }));
}

} // namespace
