// engine::network::WebSocket against a real ws@8 peer on 127.0.0.1, every
// case over ws:// and over wss:// (the test CA trusted).

#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/WebSocket.h"
#include "platform/net/TlsTrust.h"
#include "platform/net/WebSocketClient.h"
#include "platform/net/WebSocketFrameWriter.h"
#include "tests/network/NetworkTestSupport.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using engine::network::WebSocket;

namespace {

using nettest::waitFor;

// The ws@8 peer of tests/peers/ws_server.js.
class WsPeer : public testsupport::Peer {
public:
    explicit WsPeer(const std::vector<std::string>& args = {}) { start(testsupport::nodePeer("ws_server.js", args)); }
    // The log lines holding the text.
    std::vector<std::string> linesWith(const std::string& text) {
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
};

struct Received {
    std::string bytes;
    int64_t len = 0;
    bool isBinary = false;
};

// Records every call; optional hooks run inside the calls.
class RecordingDelegate : public WebSocket::Delegate {
public:
    void onOpen(WebSocket* ws) override {
        events.push_back("open");
        protocolAtOpen = ws->getProtocol();
        stateAtOpen = ws->getReadyState();
        if (openHook) openHook(ws);
    }
    void onMessage(WebSocket* ws, const WebSocket::Data& data) override {
        events.push_back("message");
        Received r;
        r.len = data.len;
        r.isBinary = data.isBinary;
        r.bytes.assign(data.bytes ? data.bytes : "", size_t(data.isBinary ? data.len : data.len - 1));
        messages.push_back(r);
        if (messageHook) messageHook(ws);
    }
    void onClose(WebSocket* ws) override {
        events.push_back("close");
        if (closeHook) closeHook(ws);
    }
    void onError(WebSocket*, const int& error) override {
        events.push_back("error");
        errors.push_back(error);
    }

    bool closed() const { return !events.empty() && events.back() == "close"; }
    size_t count(const std::string& name) const { return size_t(std::count(events.begin(), events.end(), name)); }

    std::vector<std::string> events;
    std::vector<Received> messages;
    std::vector<int> errors;
    std::string protocolAtOpen = "unset";
    WebSocket::State stateAtOpen = WebSocket::State::CLOSED;
    std::function<void(WebSocket*)> openHook, messageHook, closeHook;
};

// Runs the engine-thread queue of its own scheduler.
class WebSocketFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler_ = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler_);
        WebSocket::setMaxMessageSize(0);
        WebSocket::setMaxQueuedSize(0);
        WebSocket::setMaxUndeliveredSize(0);
    }
    void TearDown() override {
        WebSocket::setMaxMessageSize(0);
        WebSocket::setMaxQueuedSize(0);
        WebSocket::setMaxUndeliveredSize(0);
        engine::setEngineScheduler(nullptr);
    }

    // Runs the engine-thread queue until pred holds.
    template <class Pred>
    bool pump(Pred pred, double seconds = 30) { return nettest::pumpUntil(*scheduler_, pred, seconds); }

    // A port nothing listens on.
    static int unusedPort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return ntohs(addr.sin_port);
    }

    std::shared_ptr<engine::Scheduler> scheduler_;
};

// The cases that run on both schemes: the parameter is true for wss://,
// whose peers show the test server certificate, trusted through the CA
// setting.
// A stream of server frames, and what the client makes of it: the events,
// the messages, the status of the close frame it sends, its pongs.
struct FrameCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> events;
    std::vector<std::string> messages;
    int closeStatus;
    std::vector<std::string> pongs = {};
};

class WebSocketTest : public WebSocketFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WebSocketFixture::SetUp();
        if (secure()) {
            certs_ = testsupport::testCertificates();
            ASSERT_FALSE(certs_.empty());
            platform::net::setExtraCaFiles({certs_ + "ca.pem"});
        }
    }
    void TearDown() override {
        if (secure()) platform::net::setExtraCaFiles({});
        WebSocketFixture::TearDown();
    }

    bool secure() const { return GetParam(); }
    std::string scheme() const { return secure() ? "wss://" : "ws://"; }

    // The ws@8 peer, over TLS for wss://.
    std::unique_ptr<WsPeer> startPeer(std::vector<std::string> args = {}) {
        if (secure()) {
            args.insert(args.end(), {"--tls", certs_ + "server.pem", certs_ + "server.key"});
        }
        auto peer = std::make_unique<WsPeer>(args);
        EXPECT_GT(peer->port(), 0);
        return peer;
    }

    std::string url(WsPeer& peer, const std::string& path = "/") { return url(peer.port(), path); }
    std::string url(int port, const std::string& path = "/") {
        return scheme() + "127.0.0.1:" + std::to_string(port) + path;
    }

    // Opens a connection and waits for onOpen.
    WebSocket* open(RecordingDelegate& delegate, const std::string& address,
                    const std::vector<std::string>* protocols = nullptr) {
        auto* ws = new WebSocket();
        EXPECT_TRUE(ws->init(delegate, address, protocols));
        EXPECT_TRUE(pump([&] { return !delegate.events.empty(); }));
        return ws;
    }

    // The test certificates' folder for wss://, empty for ws://.
    std::string certsIfSecure() const { return secure() ? certs_ : std::string(); }

    // Each case against a server of its own (FramePeer).
    void expectFrameCases(const std::vector<FrameCase>& cases);

    std::string certs_;
};

INSTANTIATE_TEST_SUITE_P(Schemes, WebSocketTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "wss" : "ws"; });

TEST_F(WebSocketFixture, EmptyUrlCreatesNothing) {
    RecordingDelegate delegate;
    auto* ws = new WebSocket();
    EXPECT_FALSE(ws->init(delegate, ""));
    EXPECT_EQ(ws->getBufferedAmount(), 0u);
    EXPECT_EQ(ws->getExtensions(), "");
    ws->release();
}

TEST_P(WebSocketTest, OpensWithTheProtocolTheServerChose) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    ASSERT_NE(peer.port(), 0);
    RecordingDelegate delegate;
    const std::vector<std::string> protocols = {"chat.v1", "chat.v2"};
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer, "/room?x=1"), &protocols));
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CONNECTING);
    EXPECT_EQ(ws->getProtocol(), "");
    ASSERT_TRUE(pump([&] { return delegate.count("open") == 1; }));
    EXPECT_EQ(delegate.protocolAtOpen, "chat.v2");
    EXPECT_EQ(delegate.stateAtOpen, WebSocket::State::OPEN);
    EXPECT_EQ(ws->getBufferedAmount(), 0u);
    EXPECT_EQ(ws->getExtensions(), "");
    ASSERT_TRUE(waitFor([&] { return !peer.linesWith("\"event\":\"connection\"").empty(); }));
    const auto connections = peer.linesWith("\"event\":\"connection\"");
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_NE(connections[0].find("\"protocols\":\"chat.v1, chat.v2\""), std::string::npos) << connections[0];
    EXPECT_NE(connections[0].find("\"path\":\"/room?x=1\""), std::string::npos) << connections[0];
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
}

TEST_P(WebSocketTest, NoProtocolWhenTheServerChoseNone) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"open"});
    EXPECT_EQ(delegate.protocolAtOpen, "");
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
}

TEST_P(WebSocketTest, MessagesArriveWhole) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ASSERT_EQ(ws->getReadyState(), WebSocket::State::OPEN);

    struct Case {
        const char* order; // sent as text; the peer answers
        std::string bytes;
        int64_t len;
        bool isBinary;
    };
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i & 255);
    const std::string fragmented = "one message in seven-byte fragments";
    const std::vector<Case> cases = {
        {"abc", "abc", 4, false},                      // echoed text: len counts the zero
        {"!text \"\"", "", 1, false},                   // empty text
        {"!text \"a\\u0000b\"", std::string("a\0b", 3), 4, false},
        {"!binary 0", "", 0, true},                     // empty binary
        {"!binary 5", std::string("\0\1\2\3\4", 5), 5, true},
        {"!binary 1048576", big, 1 << 20, true},       // 1 MiB: one onMessage
        {"!bigtext 300000", std::string(300000, 'x'), 300001, false},
    };
    for (const Case& c : cases) ws->send(std::string(c.order));
    ws->send("!fragments \"" + fragmented + "\" 7");
    ASSERT_TRUE(pump([&] { return delegate.messages.size() == cases.size() + 1; }));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].order);
        EXPECT_EQ(delegate.messages[i].len, cases[i].len);
        EXPECT_EQ(delegate.messages[i].isBinary, cases[i].isBinary);
        EXPECT_TRUE(delegate.messages[i].bytes == cases[i].bytes);
    }
    EXPECT_EQ(delegate.messages.back().bytes, fragmented);

    // Binary out: exactly the bytes, and an empty message from a null pointer.
    const unsigned char three[] = {7, 8, 9};
    ws->send(three, 3);
    ws->send(nullptr, 0);
    ASSERT_TRUE(pump([&] { return delegate.messages.size() == cases.size() + 3; }));
    // The peer's log reaches us on its own pipe, maybe after the echoes.
    const std::string threeBytes = "\"binary\":true,\"length\":3,\"hex\":\"070809\"";
    const std::string noBytes = "\"binary\":true,\"length\":0,";
    ASSERT_TRUE(waitFor([&] { return !peer.linesWith(threeBytes).empty() && !peer.linesWith(noBytes).empty(); }));
    EXPECT_EQ(peer.linesWith(threeBytes).size(), 1u);
    EXPECT_EQ(peer.linesWith(noBytes).size(), 1u);

    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    // The client's own normal status reaches the server.
    ASSERT_TRUE(waitFor([&] { return !peer.linesWith("\"event\":\"close\"").empty(); }));
    EXPECT_EQ(peer.linesWith("\"event\":\"close\",\"code\":1000").size(), 1u);
    ws->release();
}

// Outgoing frames at each length encoding (7-bit, 16-bit, 64-bit) and at
// sizes that are not whole words of the mask come back byte for byte.
TEST_P(WebSocketTest, SentMessagesEchoExactly) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ASSERT_EQ(ws->getReadyState(), WebSocket::State::OPEN);
    const size_t sizes[] = {1, 7, 125, 126, 1001, 65535, 65536, 65537, (1 << 20) + 3};
    std::vector<std::string> sent;
    for (size_t size : sizes) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + size) & 255);
        ws->send(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(size));
        sent.push_back(bytes);
        std::string text(size, 'a');
        for (size_t i = 0; i < size; ++i) text[i] = char('a' + (i * 13 + size) % 26);
        ws->send(text);
        sent.push_back(text);
    }
    ASSERT_TRUE(pump([&] { return delegate.messages.size() == sent.size(); }));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i) + " of " + std::to_string(sent[i].size()) + " bytes");
        const bool binary = i % 2 == 0;
        EXPECT_EQ(delegate.messages[i].isBinary, binary);
        EXPECT_EQ(delegate.messages[i].len, int64_t(sent[i].size() + (binary ? 0 : 1)));
        EXPECT_TRUE(delegate.messages[i].bytes == sent[i]);
    }
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
}

// A frame goes out from the sending thread when nothing waits ahead of it;
// what the socket does not take is finished later. With the peer not
// reading, a large message is left half written and the ones after it
// queue: all come back whole and in order, and a send after the queue has
// drained goes out as usual.
TEST_P(WebSocketTest, MessagesSentBehindAHalfWrittenOneKeepOrder) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ASSERT_EQ(ws->getReadyState(), WebSocket::State::OPEN);
    ws->send("!pause 300");
    ASSERT_TRUE(waitFor([&] { return !peer.linesWith("\"event\":\"paused\"").empty(); }));

    struct Case {
        size_t size;
        bool binary;
    };
    const std::vector<Case> cases = {
        {size_t(12) << 20, true}, // far more than the socket buffers hold
        {5, false},
        {(size_t(3) << 20) + 1, false},
        {3, true},
        {70000, true},
    };
    std::vector<std::string> sent;
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i) bytes[i] = c.binary ? char((i * 31 + c.size) & 255) : char('a' + (i + c.size) % 26);
        if (c.binary) {
            ws->send(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
        } else {
            ws->send(bytes);
        }
        sent.push_back(std::move(bytes));
    }
    ASSERT_TRUE(pump([&] { return delegate.messages.size() == sent.size(); }));
    ws->send("after");
    ASSERT_TRUE(pump([&] { return delegate.messages.size() == sent.size() + 1; }));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i) + " of " + std::to_string(sent[i].size()) + " bytes");
        const Received& got = delegate.messages[i];
        EXPECT_EQ(got.isBinary, cases[i].binary);
        EXPECT_EQ(got.bytes.size(), sent[i].size());
        EXPECT_TRUE(got.bytes == sent[i]);
    }
    EXPECT_EQ(delegate.messages.back().bytes, "after");
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
}

TEST_P(WebSocketTest, SendWhileConnectingSendsNothing) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer)));
    testing::internal::CaptureStdout();
    ws->send("early");
    const unsigned char byte = 1;
    ws->send(&byte, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Couldn't send message since websocket wasn't opened!\n"
                   "Couldn't send message since websocket wasn't opened!\n");
    ASSERT_TRUE(pump([&] { return delegate.count("open") == 1; }));
    ws->send("later");
    ASSERT_TRUE(pump([&] { return delegate.messages.size() == 1; }));
    EXPECT_EQ(delegate.messages[0].bytes, "later");
    // The peer logs messages in the order they came: once "later" is in its
    // log (which may trail the echo), an early one would be there too.
    ASSERT_TRUE(waitFor([&] { return !peer.linesWith("\"hex\":\"6c61746572\"").empty(); }));
    EXPECT_EQ(peer.linesWith("\"event\":\"message\"").size(), 1u);
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
}

TEST_P(WebSocketTest, RefusedPortGivesErrorThenOneClose) {
    RecordingDelegate delegate;
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(unusedPort())));
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    // Nothing more arrives later.
    pump([] { return false; }, 0.2);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"error", "close"}));
    EXPECT_EQ(delegate.errors, std::vector<int>{2});
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CLOSED);
    ws->release();
}

// An address that does not parse, or holds a fragment, makes no WebSocket
// (the script's constructor throws, as a browser's does); one that parses
// but may not be reached fails its connection, before any lookup.
TEST_P(WebSocketTest, BadUrlsFailTheSameWay) {
    for (const std::string& address : {scheme(), scheme() + "127.0.0.1:99999/", std::string("not a url"),
                                       scheme() + "127.0.0.1:1/#f", scheme() + "127.0.0.1:1/#"}) {
        SCOPED_TRACE(address);
        RecordingDelegate delegate;
        auto* ws = new WebSocket();
        EXPECT_FALSE(ws->init(delegate, address));
        ws->release();
    }
    for (const std::string& address : {std::string("http://127.0.0.1/"), scheme() + "x.invalid/",
                                       std::string("mailto:x")}) {
        SCOPED_TRACE(address);
        RecordingDelegate delegate;
        auto* ws = new WebSocket();
        ASSERT_TRUE(ws->init(delegate, address));
        ASSERT_TRUE(pump([&] { return delegate.closed(); }));
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"error", "close"}));
        ws->release();
    }
}

TEST_P(WebSocketTest, ServerInitiatedClose) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ws->send("!close");
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CLOSED);
    ws->release();
}

// Many messages in flight at once, of many sizes, come back whole and in
// order through the engine thread's queue.
TEST_P(WebSocketTest, ABurstComesBackInOrder) {
    auto peerHolder = startPeer({"--quiet"});
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ASSERT_EQ(ws->getReadyState(), WebSocket::State::OPEN);
    std::vector<std::string> sent;
    for (size_t i = 0; i < 400; ++i) {
        sent.push_back("burst " + std::to_string(i) + std::string(i * 37 % 3000, '.'));
        ws->send(sent.back());
    }
    ASSERT_TRUE(pump([&] { return delegate.messages.size() == sent.size(); }));
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(delegate.messages[i].bytes, sent[i]) << i;
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
}

TEST_P(WebSocketTest, SecondCloseLogsAndDoesNothing) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ws->closeAsync(4000, "script reason");
    EXPECT_EQ(ws->getReadyState(), WebSocket::State::CLOSING);
    testing::internal::CaptureStdout();
    ws->closeAsync();
    char expected[128];
    snprintf(expected, sizeof expected, "WebSocket (%p) was closed, no need to close it again!\n", static_cast<void*>(ws));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    EXPECT_EQ(delegate.count("close"), 1u);
    // The code and reason given are not sent: the client's normal status is.
    ASSERT_TRUE(waitFor([&] { return !peer.linesWith("\"event\":\"close\"").empty(); }));
    EXPECT_EQ(peer.linesWith("\"event\":\"close\",\"code\":1000").size(), 1u);
    ws->release();
}

TEST_P(WebSocketTest, CloseWhileConnectingEndsWithClose) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer)));
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    EXPECT_EQ(delegate.count("close"), 1u);
    EXPECT_EQ(delegate.count("error"), 0u);
    ws->release();
}

TEST_P(WebSocketTest, MessageAboveTheCapFailsTheConnection) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    WebSocket::setMaxMessageSize(64 * 1024);
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ws->send("!binary 65536"); // at the cap: arrives
    ws->send("!binary 65537"); // above: fails
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "message", "error", "close"}));
    ASSERT_EQ(delegate.messages.size(), 1u);
    EXPECT_EQ(delegate.messages[0].len, 65536);
    ws->release();
}

TEST_P(WebSocketTest, DelegateMayReleaseInsideOnClose) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    const size_t before = WebSocket::getInstanceCount();
    delegate.closeHook = [](WebSocket* w) {
        w->release();
        // Still usable until the call returns.
        EXPECT_EQ(w->getReadyState(), WebSocket::State::CLOSED);
    };
    ws->send("!close");
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    EXPECT_EQ(WebSocket::getInstanceCount(), before - 1);
}

TEST_P(WebSocketTest, ReleasedObjectHearsNothingAndItsConnectionCloses) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    RecordingDelegate delegate;
    WebSocket* ws = open(delegate, url(peer));
    ws->send("!binary 10");
    ws->release();
    ASSERT_TRUE(waitFor([&] { return !peer.linesWith("\"event\":\"close\"").empty(); }));
    pump([] { return false; }, 0.2);
    EXPECT_EQ(delegate.events, std::vector<std::string>{"open"});
}

TEST_P(WebSocketTest, FiftyConnectionsAtOnce) {
    auto peerHolder = startPeer();
    WsPeer& peer = *peerHolder;
    constexpr int kCount = 50;
    std::vector<std::unique_ptr<RecordingDelegate>> delegates;
    std::vector<WebSocket*> sockets;
    for (int i = 0; i < kCount; ++i) {
        delegates.push_back(std::make_unique<RecordingDelegate>());
        delegates.back()->openHook = [i](WebSocket* ws) { ws->send("hello " + std::to_string(i)); };
        delegates.back()->messageHook = [](WebSocket* ws) { ws->closeAsync(); };
        sockets.push_back(new WebSocket());
        ASSERT_TRUE(sockets.back()->init(*delegates.back(), url(peer)));
    }
    ASSERT_TRUE(pump([&] {
        for (auto& d : delegates) if (!d->closed()) return false;
        return true;
    }, 60));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(delegates[i]->events, (std::vector<std::string>{"open", "message", "close"}));
        EXPECT_EQ(delegates[i]->messages[0].bytes, "hello " + std::to_string(i));
        sockets[i]->release();
    }
}

// What a hand-made server does (FramePeer).
struct PeerScript {
    // Each its own write after a pause (so that a frame can be cut between
    // the client's reads); chunks[0] goes out with the handshake's answer
    // (in the same write over plain TCP).
    std::vector<std::string> chunks;
    // Sent once the client's close frame has come.
    std::vector<std::string> afterClose = {};
    // The answer to the upgrade, "{accept}" standing for the right
    // Sec-WebSocket-Accept value; empty for the right answer.
    std::string answer = {};
    // TLS 1.2 at most, and a renegotiation started right after the answer.
    bool renegotiate = false;
    // After the chunks, the TLS session ends (close_notify) while the socket
    // stays open until the client hangs up.
    bool closeNotify = false;
    // Keeps the client's messages (else they are only counted).
    bool keepMessages = true;
    // After the chunks, the server closes the socket (without a close frame).
    bool hangUp = false;
};

// A server that answers the handshake by hand and then does what its
// script says, and records what the client sends back, read as it comes.
// Over TLS (the test server certificate) when given the certificates' folder.
class FramePeer {
public:
    FramePeer(const std::string& certs, std::vector<std::string> chunks, std::vector<std::string> afterClose = {})
        : FramePeer(certs, PeerScript{std::move(chunks), std::move(afterClose)}) {}
    FramePeer(const std::string& certs, PeerScript script) : script_(std::move(script)) {
        if (!certs.empty()) {
            tls_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_chain_file(tls_, (certs + "server.pem").c_str());
            SSL_CTX_use_PrivateKey_file(tls_, (certs + "server.key").c_str(), SSL_FILETYPE_PEM);
            if (script_.renegotiate) SSL_CTX_set_max_proto_version(tls_, TLS1_2_VERSION);
        }
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 1);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FramePeer() {
        if (thread_.joinable()) thread_.join();
        close(listener_);
        if (tls_) SSL_CTX_free(tls_);
    }
    int port() const { return port_; }
    // Waits for the client to hang up.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }

    int closeStatus = -1; // of the client's close frame; 0 for one without a status
    std::vector<std::string> pongs;
    std::vector<std::string> messages;     // the client's, with keepMessages
    std::atomic<size_t> messageCount{0};   // the client's data messages so far
    std::atomic<uint64_t> messageBytes{0}; // and their payload bytes
    std::atomic<size_t> chunksWritten{0};
    std::atomic<bool> renegotiated{false}; // the renegotiation ended

private:
    bool readable(int ms) {
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }
    ssize_t readSome(char* buffer, size_t size) {
        if (!ssl_) return read(fd_, buffer, size);
        const int n = SSL_read(ssl_, buffer, int(size));
        return n > 0 ? n : -1;
    }
    bool writeAll(const std::string& bytes) {
        if (bytes.empty()) return true;
        if (ssl_) return SSL_write(ssl_, bytes.data(), int(bytes.size())) == int(bytes.size());
        return write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

    void serve() {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return;
        fd_ = accept(listener_, nullptr, nullptr);
        if (fd_ < 0) return;
        if (tls_) {
            ssl_ = SSL_new(tls_);
            SSL_set_fd(ssl_, fd_);
            if (SSL_accept(ssl_) != 1) {
                SSL_free(ssl_);
                close(fd_);
                return;
            }
        }
        talk();
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        close(fd_);
    }

    // Takes the client's frames from the front of in: whole ones, and the
    // payload of a message not kept as it comes.
    void readFrames(std::string& in) {
        size_t at = 0;
        for (;;) {
            if (dropping_ > 0) {
                const size_t take = size_t(std::min<uint64_t>(dropping_, in.size() - at));
                at += take;
                dropping_ -= take;
                messageBytes += take;
                if (dropping_ > 0) break;
                ++messageCount;
                continue;
            }
            if (at + 2 > in.size()) break;
            const auto* p = reinterpret_cast<const unsigned char*>(in.data() + at);
            size_t length = p[1] & 0x7f, header = 2;
            if (length == 126) {
                if (at + 4 > in.size()) break;
                length = (size_t(p[2]) << 8) | p[3];
                header = 4;
            } else if (length == 127) {
                if (at + 10 > in.size()) break;
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
                header = 10;
            }
            const int opcode = p[0] & 0x0f;
            const bool data = opcode == 0x1 || opcode == 0x2;
            if (data && !script_.keepMessages) {
                if (at + header + 4 > in.size()) break;
                at += header + 4;
                dropping_ = length;
                if (length == 0) ++messageCount;
                continue;
            }
            if (at + header + 4 + length > in.size()) break;
            std::string payload(in, at + header + 4, length);
            platform::net::maskWebSocketPayload(reinterpret_cast<unsigned char*>(&payload[0]),
                                                reinterpret_cast<const unsigned char*>(payload.data()), length,
                                                p + header);
            if (opcode == 0x8 && closeStatus < 0) {
                closeStatus = length >= 2 ? (uint8_t(payload[0]) << 8) | uint8_t(payload[1]) : 0;
            }
            if (opcode == 0xa) pongs.push_back(payload);
            if (data) {
                messageBytes += length;
                messages.push_back(std::move(payload));
                ++messageCount;
            }
            at += header + 4 + length;
        }
        in.erase(0, at);
    }

    void talk() {
        std::string request;
        std::vector<char> buffer(256 * 1024);
        while (request.find("\r\n\r\n") == std::string::npos && readable(10000)) {
            const ssize_t n = readSome(buffer.data(), buffer.size());
            if (n <= 0) break;
            request.append(buffer.data(), size_t(n));
        }
        const size_t keyAt = request.find("Sec-WebSocket-Key: ");
        const std::string key = keyAt == std::string::npos ? "" : request.substr(keyAt + 19, request.find("\r\n", keyAt) - keyAt - 19);
        const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
        unsigned char accept[64] = {};
        EVP_EncodeBlock(accept, digest, sizeof digest);
        std::string answer = script_.answer.empty()
                                 ? "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Accept: {accept}\r\n\r\n"
                                 : script_.answer;
        for (size_t at; (at = answer.find("{accept}")) != std::string::npos;) {
            answer.replace(at, 8, reinterpret_cast<char*>(accept));
        }
        // What came after the request (the client may send at once).
        std::string in = request.substr(std::min(request.size(), request.find("\r\n\r\n") + 4));
        const std::vector<std::string>& chunks = script_.chunks;
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (!writeAll(i == 0 ? answer + chunks[0] : chunks[i])) break;
            ++chunksWritten;
            if (i == 0 && script_.renegotiate && ssl_) {
                SSL_renegotiate(ssl_);
                SSL_do_handshake(ssl_); // the HelloRequest; the rest comes in the reads below
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (chunks.empty()) writeAll(answer);
        if (script_.hangUp) return;
        if (script_.closeNotify && ssl_) SSL_shutdown(ssl_);
        // The client's frames until it hangs up (after a close_notify, for
        // longer than a test waits for the client).
        bool afterCloseSent = script_.afterClose.empty();
        readFrames(in);
        while (readable(script_.closeNotify ? 60000 : 10000)) {
            const ssize_t n = readSome(buffer.data(), buffer.size());
            if (n <= 0) break;
            in.append(buffer.data(), size_t(n));
            readFrames(in);
            if (ssl_ && script_.renegotiate && !SSL_renegotiate_pending(ssl_)) renegotiated = true;
            if (closeStatus >= 0 && !afterCloseSent) {
                afterCloseSent = true;
                for (const std::string& bytes : script_.afterClose) writeAll(bytes);
            }
        }
    }

    PeerScript script_;
    uint64_t dropping_ = 0; // payload bytes of a message not kept still to come
    SSL_CTX* tls_ = nullptr;
    SSL* ssl_ = nullptr;
    int listener_ = -1;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A server frame: unmasked unless a mask is given, with the shortest length
// form unless `wide` asks for the 64-bit one.
std::string frame(uint8_t first, const std::string& payload, bool wide = false, const char* mask = nullptr) {
    using namespace platform::net;
    const auto* key = reinterpret_cast<const unsigned char*>(mask);
    unsigned char header[kMaxWebSocketFrameHeader];
    std::string out(reinterpret_cast<char*>(header), writeWebSocketFrameHeader(header, first, payload.size(), key, wide));
    const size_t at = out.size();
    out += payload;
    auto* bytes = reinterpret_cast<unsigned char*>(&out[at]);
    if (key) maskWebSocketPayload(bytes, bytes, payload.size(), key);
    return out;
}

std::string closeFrame(int status) { return frame(0x88, {char(status >> 8), char(status & 0xff)}); }

void WebSocketTest::expectFrameCases(const std::vector<FrameCase>& cases) {
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramePeer peer(certsIfSecure(), c.chunks);
        RecordingDelegate delegate;
        auto* ws = new WebSocket();
        ASSERT_TRUE(ws->init(delegate, url(peer.port())));
        ASSERT_TRUE(pump([&] { return delegate.closed(); }));
        peer.finish();
        EXPECT_EQ(delegate.events, c.events);
        ASSERT_EQ(delegate.messages.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) EXPECT_TRUE(delegate.messages[i].bytes == c.messages[i]) << i;
        EXPECT_EQ(peer.closeStatus, c.closeStatus);
        EXPECT_EQ(peer.pongs, c.pongs);
        ws->release();
    }
}

// Incoming frames through the real client, each case against its own
// server: the events the delegate saw, the messages, and the status of the
// close frame the client sent (the server's own echoed, or the client's
// verdict on a broken stream).
TEST_P(WebSocketTest, IncomingFramesAreParsed) {
    const std::string big(70000, 'b');
    const std::string medium(300, 'm');
    const std::string split = frame(0x82, std::string(1000, 's'));
    const std::vector<FrameCase> cases = {
        {"with the handshake's answer", {frame(0x81, "first") + closeFrame(4001)},
         {"open", "message", "close"}, {"first"}, 4001, {}},
        {"fragmented text", {frame(0x01, "Hel"), frame(0x00, "lo, "), frame(0x80, "world"), closeFrame(1000)},
         {"open", "message", "close"}, {"Hello, world"}, 1000, {}},
        {"16-bit length", {frame(0x81, medium), closeFrame(1000)}, {"open", "message", "close"}, {medium}, 1000, {}},
        {"64-bit length", {frame(0x82, big), frame(0x82, "x", true), closeFrame(1000)},
         {"open", "message", "message", "close"}, {big, "x"}, 1000, {}},
        {"ping between fragments", {frame(0x01, "a"), frame(0x89, "are you there"), frame(0x80, "b"), closeFrame(1000)},
         {"open", "message", "close"}, {"ab"}, 1000, {"are you there"}},
        {"a frame cut across reads",
         {"", split.substr(0, 1), split.substr(1, 2), split.substr(3, 500), split.substr(503) + closeFrame(1000)},
         {"open", "message", "close"}, {std::string(1000, 's')}, 1000, {}},
        {"a close without a status", {frame(0x88, "")}, {"open", "close"}, {}, 0, {}},
        {"invalid UTF-8", {frame(0x81, "ok"), frame(0x81, "\xc3\x28")}, {"open", "message", "error", "close"}, {"ok"}, 1007, {}},
        {"UTF-8 cut between fragments", {frame(0x01, "\xe2\x82"), frame(0x80, "\xac"), closeFrame(1000)},
         {"open", "message", "close"}, {"\xe2\x82\xac"}, 1000, {}},
        // A broken stream fails the connection with a close frame of status
        // 1002; a server never masks (RFC 6455 5.1).
        {"a masked server frame", {frame(0x81, "hidden", false, "abcd"), closeFrame(1000)},
         {"open", "error", "close"}, {}, 1002, {}},
        {"a reserved opcode", {frame(0x83, "?")}, {"open", "error", "close"}, {}, 1002, {}},
        {"a continuation with no message", {frame(0x80, "?")}, {"open", "error", "close"}, {}, 1002, {}},
        {"a new message inside a fragmented one", {frame(0x01, "a"), frame(0x81, "b")}, {"open", "error", "close"}, {}, 1002, {}},
        {"reserved bits", {frame(0xc1, "?")}, {"open", "error", "close"}, {}, 1002, {}},
        {"a fragmented ping", {frame(0x09, "?")}, {"open", "error", "close"}, {}, 1002, {}},
        // The server did close: its status nobody may send is answered with 1002.
        {"a close status nobody may send", {closeFrame(1005)}, {"open", "close"}, {}, 1002, {}},
    };
    expectFrameCases(cases);
}

// Once the client's close has gone, messages still coming are dropped; the
// server's close answer ends the connection.
TEST_P(WebSocketTest, MessagesAfterOurCloseAreDropped) {
    FramePeer peer(certsIfSecure(), {""}, {frame(0x81, "late") + closeFrame(1000)});
    RecordingDelegate delegate;
    delegate.openHook = [](WebSocket* ws) { ws->closeAsync(); };
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer.port())));
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    peer.finish();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(peer.closeStatus, 1000);
    ws->release();
}

// The cap counts a fragmented message whole.
TEST_P(WebSocketTest, FragmentsAboveTheCapFailWithTooLarge) {
    WebSocket::setMaxMessageSize(1000);
    FramePeer peer(certsIfSecure(), {frame(0x02, std::string(600, 'a')), frame(0x80, std::string(600, 'b'))});
    RecordingDelegate delegate;
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer.port())));
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    peer.finish();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "error", "close"}));
    EXPECT_EQ(peer.closeStatus, 1009);
    ws->release();
}

// The cap through the real client, however the bytes arrive. A frame is
// judged by its header: one far over the cap fails the connection at once,
// before its payload (which this server never finishes sending).
TEST_P(WebSocketTest, MessagesAroundTheCap) {
    signal(SIGPIPE, SIG_IGN); // the server may still write after the client has hung up
    WebSocket::setMaxMessageSize(1000);
    const std::string atCap(1000, 'c');
    const std::string over = frame(0x82, std::string(1001, 'o'));
    std::string farOver = "\x82\x7f";
    for (int i = 7; i >= 0; --i) farOver += char((uint64_t(70000000) >> (8 * i)) & 0xff);
    const std::vector<std::string> failed = {"open", "error", "close"};
    const std::vector<FrameCase> cases = {
        {"exactly the cap", {frame(0x82, atCap), frame(0x81, "next") + closeFrame(1000)},
         {"open", "message", "message", "close"}, {atCap, "next"}, 1000},
        {"one over the cap, cut across reads", {over.substr(0, 3), over.substr(3, 500), over.substr(503)}, failed, {}, 1009},
        {"a frame far over the cap, cut after its header", {farOver, std::string(65536, 'f'), std::string(65536, 'f')},
         failed, {}, 1009},
        {"fragments over the cap at the last header",
         {frame(0x02, std::string(600, 'a')), frame(0x00, std::string(400, 'b')), frame(0x80, "x")}, failed, {}, 1009},
    };
    expectFrameCases(cases);
}

// A server that breaks its word, each against a server of its own: the
// events the client's owner sees and the close status the server reads
// (-1: none).
struct HostileCase {
    const char* name;
    PeerScript script;
    std::vector<std::string> events;
    std::vector<std::string> messages;
    int closeStatus;
    bool secureOnly = false;
};

TEST_P(WebSocketTest, HostileServers) {
    signal(SIGPIPE, SIG_IGN);
    // A limit that a header may claim far more than is ever sent.
    WebSocket::setMaxMessageSize(uint64_t(1) << 41);
    const std::string right = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    const std::string wrongAccept = "Sec-WebSocket-Accept: 3ioCeHfI1kuqoJcVQcMm9OT2kn4=\r\n";
    std::string claim = "\x82\x7f";
    for (int i = 7; i >= 0; --i) claim += char(((uint64_t(1) << 40) >> (8 * i)) & 0xff);
    const std::vector<std::string> refused = {"error", "close"};
    const std::vector<HostileCase> cases = {
        {"two Sec-WebSocket-Accept fields, a wrong one first",
         {{""}, {}, right + wrongAccept + "Sec-WebSocket-Accept: {accept}\r\n\r\n"}, refused, {}, -1},
        {"the right Sec-WebSocket-Accept twice",
         {{""}, {}, right + "Sec-WebSocket-Accept: {accept}\r\nSec-WebSocket-Accept: {accept}\r\n\r\n"}, refused, {}, -1},
        {"two Upgrade fields, another protocol first",
         {{""}, {}, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: {accept}\r\n\r\n"},
         refused, {}, -1},
        {"an answer of 200", {{""}, {}, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, refused, {}, -1},
        {"the socket closed before the answer", {{}, {}, "HTTP/1.1 101", false, false, true, true}, refused, {}, -1},
        // 2^40 bytes announced, 1 MiB sent, then the socket closes: nothing
        // is kept ahead of what came.
        {"a frame that claims a terabyte", {{claim + std::string(1 << 20, 'c')}, {}, {}, false, false, true, true},
         {"open", "close"}, {}, -1},
        {"a frame cut by the socket's close", {{frame(0x82, std::string(1000, 'x')).substr(0, 500)}, {}, {}, false, false, true, true},
         {"open", "close"}, {}, -1},
        // The TLS session ends and the socket stays open: the connection
        // ends now, not when the server at last closes the socket.
        {"close_notify after a message, the socket left open", {{frame(0x81, "last")}, {}, {}, false, true},
         {"open", "message", "close"}, {"last"}, -1, true},
        {"close_notify inside the answer", {{}, {}, "HTTP/1.1 101 Switching", false, true}, refused, {}, -1, true},
    };
    for (const HostileCase& c : cases) {
        if (c.secureOnly && !secure()) continue;
        SCOPED_TRACE(c.name);
        FramePeer peer(certsIfSecure(), c.script);
        RecordingDelegate delegate;
        auto* ws = new WebSocket();
        ASSERT_TRUE(ws->init(delegate, url(peer.port())));
        EXPECT_TRUE(pump([&] { return delegate.closed(); }));
        ws->release();
        peer.finish();
        EXPECT_EQ(delegate.events, c.events);
        ASSERT_EQ(delegate.messages.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(delegate.messages[i].bytes, c.messages[i]);
        EXPECT_EQ(peer.closeStatus, c.closeStatus);
    }
}

// A TLS 1.2 server renegotiates while the client sends: every message
// arrives, in order, and the connection goes on to a normal close.
TEST_P(WebSocketTest, ARenegotiationWhileSendingLosesNothing) {
    if (!secure()) GTEST_SKIP() << "TLS only";
    constexpr int kMessages = 300;
    PeerScript script{{""}};
    script.renegotiate = true;
    FramePeer peer(certsIfSecure(), script);
    RecordingDelegate delegate;
    delegate.openHook = [](WebSocket* ws) {
        for (int i = 0; i < kMessages; ++i) {
            std::string message = std::to_string(i) + ":";
            message.resize(64 * 1024, char('a' + i % 26));
            ws->send(reinterpret_cast<const unsigned char*>(message.data()), unsigned(message.size()));
        }
    };
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer.port())));
    ASSERT_TRUE(pump([&] { return peer.messageCount == size_t(kMessages) || delegate.closed(); }, 60));
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
    peer.finish();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"open", "close"}));
    EXPECT_TRUE(peer.renegotiated);
    ASSERT_EQ(peer.messages.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        const std::string& m = peer.messages[size_t(i)];
        if (m.size() != 64 * 1024 || m.compare(0, m.find(':'), std::to_string(i)) != 0 || m.back() != char('a' + i % 26)) {
            ADD_FAILURE() << "message " << i << " is " << m.substr(0, 12) << " (" << m.size() << " bytes)";
            break;
        }
    }
    EXPECT_EQ(peer.closeStatus, 1000);
}

// The heap in use (mallinfo2): blocks taken and mappings.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A large message sent leaves nothing of itself behind once it has gone:
// neither the library's copy of what the socket could not take, nor, over
// TLS, its records and their buffers.
TEST_P(WebSocketTest, ALargeSendLeavesNothingBehind) {
    constexpr size_t kSize = 48u << 20;
    PeerScript script{{""}};
    script.keepMessages = false;
    FramePeer peer(certsIfSecure(), script);
    RecordingDelegate delegate;
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer.port())));
    ASSERT_TRUE(pump([&] { return !delegate.events.empty(); }));
    ASSERT_EQ(delegate.events, std::vector<std::string>{"open"});
    {
        // A small message first, so that the connection's own buffers exist.
        ws->send("warm");
        ASSERT_TRUE(pump([&] { return peer.messageCount == 1; }));
    }
    const size_t before = heapInUse();
    {
        std::string big(kSize, 'b');
        ws->send(reinterpret_cast<const unsigned char*>(big.data()), unsigned(big.size()));
    }
    ASSERT_TRUE(pump([&] { return peer.messageCount == 2; }, 60));
    EXPECT_EQ(peer.messageBytes, kSize + 4);
    // The service thread has let go of the last piece by the next message.
    ws->send("after");
    ASSERT_TRUE(pump([&] { return peer.messageCount == 3; }));
    const size_t after = heapInUse();
    EXPECT_LT(after, before + (8u << 20)) << "kept " << (after - before) / 1024 << " KiB after a 48 MiB message";
    ws->closeAsync();
    ASSERT_TRUE(pump([&] { return delegate.closed(); }));
    ws->release();
}

// Messages waiting for the main thread are bounded: past the bound the
// client stops reading and TCP holds the server back; as the main thread
// takes them it reads again, and every message comes, in order.
TEST_P(WebSocketTest, ReadingStopsWhileMessagesWaitAndResumes) {
    WebSocket::setMaxUndeliveredSize(1 << 20);
    constexpr int kChunks = 64, kPerChunk = 1000;
    std::vector<std::string> chunks;
    for (int c = 0; c < kChunks; ++c) {
        std::string chunk;
        for (int i = 0; i < kPerChunk; ++i) {
            std::string text = std::to_string(c * kPerChunk + i);
            text.resize(1000, '.');
            chunk += frame(0x81, text);
        }
        chunks.push_back(chunk);
    }
    chunks.back() += closeFrame(1000);
    FramePeer peer(certsIfSecure(), chunks);
    RecordingDelegate delegate;
    auto* ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, url(peer.port())));
    ASSERT_TRUE(pump([&] { return !delegate.events.empty(); }));
    // The main thread takes nothing for longer than the server needs to
    // write everything (64 chunks, 30 ms apart): it must be held back.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const size_t writtenWhileWaiting = peer.chunksWritten;
    EXPECT_LT(writtenWhileWaiting, size_t(kChunks / 2)) << "MiB the server wrote while nothing was taken";
    ASSERT_TRUE(pump([&] { return delegate.closed(); }, 60));
    peer.finish();
    EXPECT_EQ(peer.chunksWritten, size_t(kChunks));
    ASSERT_EQ(delegate.messages.size(), size_t(kChunks * kPerChunk));
    for (size_t i = 0; i < delegate.messages.size(); ++i) {
        const std::string& text = delegate.messages[i].bytes;
        if (text.size() != 1000 || text.compare(0, text.find('.'), std::to_string(i)) != 0) {
            ADD_FAILURE() << "message " << i << " is " << text.substr(0, 20);
            break;
        }
    }
    EXPECT_EQ(delegate.events.back(), "close");
    ws->release();
}

class SecureWebSocketTest : public WebSocketFixture {
protected:
    void SetUp() override {
        WebSocketFixture::SetUp();
        certs_ = testsupport::testCertificates();
        ASSERT_FALSE(certs_.empty());
        platform::net::setExtraCaFiles({});
    }
    void TearDown() override {
        platform::net::setExtraCaFiles({});
        WebSocketFixture::TearDown();
    }

    // The events of one connection by the given host name to a TLS peer
    // showing the named certificate ("server", "expired", "other").
    std::vector<std::string> connect(const std::string& host, const std::string& caFilePath,
                                     const std::string& certificate = "server") {
        WsPeer peer({"--tls", certs_ + certificate + ".pem", certs_ + certificate + ".key"});
        EXPECT_GT(peer.port(), 0);
        RecordingDelegate delegate;
        delegate.openHook = [](WebSocket* ws) { ws->closeAsync(); };
        auto* ws = new WebSocket();
        EXPECT_TRUE(ws->init(delegate, "wss://" + host + ":" + std::to_string(peer.port()) + "/", nullptr,
                             caFilePath));
        EXPECT_TRUE(pump([&] { return delegate.closed(); }));
        ws->release();
        return delegate.events;
    }

    std::string certs_;
};

const std::vector<std::string> kRefused = {"error", "close"};
const std::vector<std::string> kAccepted = {"open", "close"};

TEST_F(SecureWebSocketTest, UnknownCaIsRefused) { EXPECT_EQ(connect("localhost", ""), kRefused); }

TEST_F(SecureWebSocketTest, CaSettingIsTrusted) {
    platform::net::setExtraCaFiles({certs_ + "ca.pem"});
    EXPECT_EQ(connect("localhost", ""), kAccepted);
    EXPECT_EQ(connect("127.0.0.1", ""), kAccepted);
}

TEST_F(SecureWebSocketTest, CaFileGivenIsTrustedForThatConnection) {
    EXPECT_EQ(connect("localhost", certs_ + "ca.pem"), kAccepted);
    // Not for the next one without it.
    EXPECT_EQ(connect("localhost", ""), kRefused);
}

TEST_F(SecureWebSocketTest, MissingCaFileLogsAndVerifiesAsUsual) {
    testing::internal::CaptureStdout();
    const auto refused = connect("localhost", "/nonexistent/ca.pem");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(refused, kRefused);
    EXPECT_NE(out.find("WebSocket: CA file /nonexistent/ca.pem not found; the default trust applies"),
              std::string::npos) << out;
    platform::net::setExtraCaFiles({certs_ + "ca.pem"});
    EXPECT_EQ(connect("localhost", "/nonexistent/ca.pem"), kAccepted);
}

// A CA file that is there and whose first FAULT_TIMES opens fail (run as
// test_network_unreadable_ca_WebSocket, the fault interposer failing it) is
// left out of each of those connections only, and nothing made without it
// is kept: then the next connection reads it again.
TEST_F(SecureWebSocketTest, AnUnreadableCaFileIsReadAgainForWebSocket) {
    if (!nettest::faultInterposerLoaded()) GTEST_SKIP() << "runs as test_network_unreadable_ca_WebSocket";
    const char* times = std::getenv("FAULT_TIMES");
    const int unreadable = times ? std::atoi(times) : 1;
    ASSERT_GE(unreadable, 1);
    platform::net::setExtraCaFiles({nettest::lateCaFile(certs_)});
    auto& client = platform::net::WebSocketClient::instance();
    const size_t kept = client.keptTlsContextCount();
    for (int i = 0; i < unreadable; ++i) EXPECT_EQ(connect("localhost", ""), kRefused) << i;
    EXPECT_EQ(client.keptTlsContextCount(), kept) << "a context made without the CA file was kept";
    EXPECT_EQ(connect("localhost", ""), kAccepted);
    EXPECT_EQ(client.keptTlsContextCount(), kept + 1);
}

// A CA file that stays unreadable (a folder where the file should be, read
// fails with EISDIR) is tried at each connection and keeps nothing; once it
// is a file, it is trusted. The same for the connection's own CA file.
TEST_F(SecureWebSocketTest, ACaFileThatStaysUnreadableKeepsNothing) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the connection's CA file" : "the CA setting");
        const std::string ca = testsupport::tempPath(own ? "own-ca-folder.pem" : "ca-folder.pem");
        ASSERT_EQ(::mkdir(ca.c_str(), 0700), 0);
        platform::net::setExtraCaFiles(own ? std::vector<std::string>{} : std::vector<std::string>{ca});
        const std::string given = own ? ca : "";
        auto& client = platform::net::WebSocketClient::instance();
        const size_t kept = client.keptTlsContextCount();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(connect("localhost", given), kRefused) << i;
        EXPECT_EQ(client.keptTlsContextCount(), kept);
        ASSERT_EQ(::rmdir(ca.c_str()), 0);
        ASSERT_EQ(testsupport::shell("cp " + certs_ + "ca.pem " + ca).status, 0);
        EXPECT_EQ(connect("localhost", given), kAccepted);
        EXPECT_EQ(client.keptTlsContextCount(), kept + 1);
    }
}

TEST_F(SecureWebSocketTest, HostNameAndExpiryAreChecked) {
    const std::string ca = certs_ + "ca.pem";
    EXPECT_EQ(connect("localhost", ca, "other"), kRefused);   // made for another host
    EXPECT_EQ(connect("localhost", ca, "expired"), kRefused); // expired in 2020
    EXPECT_EQ(connect("localhost", ca, "self"), kRefused);    // nobody vouches for it
}

} // namespace
