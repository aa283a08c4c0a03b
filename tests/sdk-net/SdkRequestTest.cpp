// The SDKs' request helper against the fake platform server: verified HTTPS
// with and without the test CA, loopback http, refused addresses (another
// machine over http, nothing configured, a placeholder host) failing at
// once without a lookup or a socket, redirects not followed, the body cap,
// the server's scripted replies and request log; against a hostile server,
// a reply that drips ending at the bound on the whole exchange, interim
// answers (a 101 nobody asked for too) and headers that never end failing
// the time-out, differing Content-Length values refused, a POST
// sent once when its connection closes without an answer, and POSTs leaving
// no idle connection open.

#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "platform/net/CurlSetup.h"
#include "platform/net/TlsTrust.h"
#include "platform/net/UrlPolicy.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"
#include "tests/support/LookupGuard.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

using sdk::net::SdkRequest;
using sdk::net::SdkRequestOptions;
using sdk::net::SdkResponse;

namespace {

class SdkRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler_ = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler_);
        testsupport::lookup::clear();
        platform::net::setOpenSocketHook(testsupport::lookup::loopbackSocketsOnly);
    }
    void TearDown() override {
        engine::network::HttpClient::getInstance()->stop();
        engine::setEngineScheduler(nullptr);
        platform::net::setOpenSocketHook(nullptr);
        platform::net::setExtraCaFiles({});
        EXPECT_TRUE(testsupport::lookup::strays().empty());
        EXPECT_TRUE(testsupport::lookup::refusedSockets().empty());
    }

    // Sends and pumps the engine queue until the answer comes.
    std::optional<SdkResponse> run(const std::string& url, SdkRequestOptions options = {}) {
        std::optional<SdkResponse> answer;
        SdkRequest::send(url, options, [&](const SdkResponse& r) { answer = r; });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!answer && std::chrono::steady_clock::now() < deadline) {
            scheduler_->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return answer;
    }

    bool startServer(bool tls) {
        std::vector<std::string> argv{"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")};
        if (tls) {
            const std::string& certs = testsupport::testCertificates();
            if (certs.empty()) return false;
            argv.insert(argv.end(), {"--cert", certs + "server.pem", "--key", certs + "server.key"});
        }
        return server_.start(argv);
    }

    std::shared_ptr<engine::Scheduler> scheduler_;
    testsupport::Peer server_;
};

} // namespace

TEST_F(SdkRequestTest, HttpsPassesWithTheTestCaAndFailsWithoutIt) {
    ASSERT_TRUE(startServer(true));
    auto bare = run(server_.url("/page", true));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->ok); // the system store does not know the test CA
    engine::network::HttpClient::getInstance()->stop();
    platform::net::setExtraCaFiles({testsupport::testCertificates() + "ca.pem"});
    auto trusted = run(server_.url("/page", true));
    ASSERT_TRUE(trusted);
    EXPECT_TRUE(trusted->ok) << trusted->error;
    EXPECT_EQ(trusted->status, 200);
    EXPECT_TRUE(trusted->hasContentType({"text/html"}));
    EXPECT_NE(trusted->body.find("orvcopy://x?1"), std::string::npos);
}

TEST_F(SdkRequestTest, LoopbackHttpWorksWithFormBodiesScriptsAndTheLog) {
    ASSERT_TRUE(startServer(false));
    // A scripted plain-JSON reply, then the 404 of an unknown path.
    auto script = run(server_.url("/__script"),
                      {"POST", {"Content-Type: application/json"},
                       R"({"path": "/sdkapicoupon/login/dologin", "replies": [{"encoding": "json", "body": {"z": "1"}}]})"});
    ASSERT_TRUE(script && script->ok);
    SdkRequestOptions form{"POST", {"Content-Type: application/x-www-form-urlencoded"},
                           SdkRequest::formBody({{"a", "账号 1&2"}, {"b", "x=y"}})};
    EXPECT_EQ(form.body, "a=%E8%B4%A6%E5%8F%B7%201%262&b=x%3Dy");
    auto reply = run(server_.url("/sdkapicoupon/login/dologin"), form);
    ASSERT_TRUE(reply && reply->ok);
    EXPECT_EQ(reply->body, R"({"z": "1"})");
    EXPECT_TRUE(reply->hasContentType({"text/json", "application/json"}));
    auto missing = run(server_.url("/nothing/here"));
    ASSERT_TRUE(missing && missing->ok);
    EXPECT_EQ(missing->status, 404);
    // By name this time: "localhost" is looked up, through the guard.
    auto log = run("http://localhost:" + std::to_string(server_.port()) + "/__log");
    ASSERT_TRUE(log && log->ok);
    EXPECT_NE(log->body.find(R"("params": {"a": "账号 1&2", "b": "x=y"})"), std::string::npos) << log->body;
    // curl answers "localhost" itself, and numbers need no lookup.
    EXPECT_TRUE(testsupport::lookup::names().empty());
}

TEST_F(SdkRequestTest, TheGuardCatchesANameCurlWouldLookUp) {
    auto answer = run("https://no-such-host.example.com/x");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(testsupport::lookup::strays(), std::vector<std::string>{"no-such-host.example.com"});
    testsupport::lookup::clear(); // caught on purpose
}

TEST(LookupGuard, RefusesNamesWithoutALookup) {
    testsupport::lookup::clear();
    addrinfo* result = nullptr;
    EXPECT_EQ(getaddrinfo("www.example.com", "443", nullptr, &result), EAI_NONAME);
    EXPECT_EQ(testsupport::lookup::strays(), std::vector<std::string>{"www.example.com"});
    ASSERT_EQ(getaddrinfo("127.0.0.1", "80", nullptr, &result), 0);
    freeaddrinfo(result);
    testsupport::lookup::clear();
}

TEST_F(SdkRequestTest, RedirectsAreTheAnswerAndBigBodiesFail) {
    ASSERT_TRUE(startServer(false));
    run(server_.url("/__script"), {"POST", {}, R"({"path": "/moved", "replies": [{"status": 302, "encoding": "json", "body": {}}]})"});
    auto moved = run(server_.url("/moved"));
    ASSERT_TRUE(moved && moved->ok);
    EXPECT_EQ(moved->status, 302);
    SdkRequest::setMaxBodyBytes(100);
    run(server_.url("/__script"),
        {"POST", {}, R"({"path": "/big", "replies": [{"encoding": "json", "body": {"k": ")" + std::string(500, 'x') + R"("}}]})"});
    auto big = run(server_.url("/big"));
    SdkRequest::setMaxBodyBytes(0);
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->ok);
}

TEST_F(SdkRequestTest, RefusedAddressesFailAtOnceWithoutLookupOrSocket) {
    struct Case {
        const char* url;
        const char* reason;
    } cases[] = {
        {"", "no address is configured"},
        {"https://sdk.example.invalid/sdkapicoupon/login/dologin", "placeholder"},
        {"https://INVALID./x", "placeholder"},
        {"http://192.0.2.1/v2/role", "plain http"},
        {"ftp://127.0.0.1/x", "only http"},
        // The rule reads the host the request would reach: one host per
        // address, whatever its text holds after it.
        {"http:/evil.test:8080/v2/role://127.0.0.1", "plain http"},
        {"http://127.0.0.1@evil.test/v2/role", "plain http"},
        {"v2/role", "not an absolute address"},
        {"api:8080/login", "only http"},
    };
    for (const auto& c : cases) {
        auto answer = run(c.url);
        ASSERT_TRUE(answer) << c.url;
        EXPECT_FALSE(answer->ok) << c.url;
        EXPECT_NE(answer->error.find(c.reason), std::string::npos) << c.url << ": " << answer->error;
    }
    EXPECT_TRUE(testsupport::lookup::names().empty());
    EXPECT_EQ(engine::network::HttpClient::getInstance()->getInFlightCount(), 0u);
}

TEST(UrlPolicy, LoopbackAndPlaceholderHosts) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://pay.example.com/x", true},   {"http://127.0.0.1:8080/x", true}, {"http://127.9.9.9/", true},
        {"http://[::1]:80/x", true},           {"http://localhost/x", true},      {"http://10.0.0.1/", false},
        {"http://user@192.0.2.1/", false},     {"https:///x", true},              {"https://a.invalid:443/", false},
        // The rule reads the one host the parser finds, the host curl reaches.
        {"http:/evil.test:8080/x://127.0.0.1", false}, {"http://127.0.0.1@evil.test/", false},
        {"http://0x7f.1/", true},              {"http://2130706433:9/", true},    {"http://127.0.0.1.evil.test/", false},
        {"http://[::ffff:127.0.0.1]/", false}, {"HTTP://LOCALHOST./", true},      {"http:\\\\evil.test\\x", false},
        {"api:9/login", true},                 {"config.json", false},
        {"orvcopy://x?1", true},               {"mqq://im/chat", true},           {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::net::mayReach(c.url), c.allowed) << c.url;
}

TEST_F(SdkRequestTest, ThePlaceholderBasesOfTheSampleSettingsSendNothing) {
    sdk::net::Endpoints::reload(testsupport::sourceFile("samples/demo"));
    const auto& e = sdk::net::Endpoints::current();
    ASSERT_EQ(e.gameboxApiBase(), "https://gamebox.example.invalid/sdkapicoupon/");
    for (const std::string& url : {e.gameboxApiBase() + "login/dologin", e.statsBase + "v2/role", e.chargeBase}) {
        auto answer = run(url);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
    }
    EXPECT_TRUE(testsupport::lookup::names().empty());
    sdk::net::Endpoints::reload(testsupport::tempPath("no_bundle"));
}

TEST_F(SdkRequestTest, TheServerRoundTripsItsOwnCodecAndPlaysReplyModes) {
    ASSERT_TRUE(startServer(false));
    // A 49-byte JSON text: 64 Base64 characters, CR LF, 4 more.
    std::string json = R"({"k":")" + std::string(41, 'x') + R"("})";
    auto encoded = run(server_.url("/__encode"), {"POST", {}, json});
    ASSERT_TRUE(encoded && encoded->ok);
    auto decoded = run(server_.url("/__decode"), {"POST", {}, encoded->body});
    ASSERT_TRUE(decoded && decoded->ok);
    EXPECT_EQ(decoded->body, R"({"k": ")" + std::string(41, 'x') + R"("})");
    run(server_.url("/__script"),
        {"POST", {}, R"({"path": "/m", "replies": [{"mode": "empty"}, {"mode": "garbage"},
                                                    {"mode": "delay", "seconds": 0.2, "encoding": "json", "body": [1]},
                                                    {"mode": "close", "repeat": true}]})"});
    auto empty = run(server_.url("/m"));
    ASSERT_TRUE(empty && empty->ok);
    EXPECT_TRUE(empty->body.empty());
    auto garbage = run(server_.url("/m"));
    ASSERT_TRUE(garbage && garbage->ok);
    EXPECT_EQ(garbage->body.substr(0, 8), std::string("\0garbage", 8));
    auto late = run(server_.url("/m"));
    ASSERT_TRUE(late && late->ok);
    EXPECT_EQ(late->body, "[1]");
    // Closed without an answer.
    auto closed = run(server_.url("/m"));
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->ok);
    server_.stop();
    EXPECT_EQ(server_.pid(), -1);
}

namespace {

// tests/servers/hostile_http.py: the requests it saw on `path`.
size_t seenOn(testsupport::Peer& server, const std::string& path) {
    size_t count = 0;
    for (const std::string& line : server.lines())
        if (line.find("\"path\": \"" + path + "\"") != std::string::npos) ++count;
    return count;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST_F(SdkRequestTest, ADrippingReplyFailsAtTheBoundOnTheWholeExchange) {
    EXPECT_EQ(SdkRequest::maxExchangeSeconds(), 60);
    ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    SdkRequest::setMaxExchangeSeconds(2);
    struct Case {
        const char* path;
        bool ok;
        double least, most; // seconds
    } cases[] = {
        {"/drip/report", false, 1.9, 4},    // 2 bytes a second pass the idle rule
        {"/late/1/report", true, 0.9, 1.9}, // a late answer within both passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto start = std::chrono::steady_clock::now();
        auto answer = run(server_.url(c.path), {"GET", {}, "", 10});
        double took = secondsSince(start);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok) << answer->error;
        EXPECT_GE(took, c.least);
        EXPECT_LT(took, c.most);
    }
    SdkRequest::setMaxExchangeSeconds(0);
    EXPECT_EQ(SdkRequest::maxExchangeSeconds(), 60);
}

// The server takes each POST; curl would send it again on a fresh
// connection when the reused one closes without an answer.
TEST_F(SdkRequestTest, APostIsSentOnceWhenItsConnectionClosesWithoutAnAnswer) {
    ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"/close/pay", false},       // every connection closes: the failure
        {"/close-reused/pay", true}, // only a reused one would close
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A kept-alive connection to the same server first.
        auto warm = run(server_.url("/ok/warm"), {"POST", {}, "{}"});
        ASSERT_TRUE(warm && warm->ok);
        auto answer = run(server_.url(c.path), {"POST", {"Content-Type: text/html"}, "order=1"});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok) << answer->error;
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a second send would be in by now
        EXPECT_EQ(seenOn(server_, c.path), 1u);
    }
}

// The time-out runs until the final answer's status line and headers are
// complete: an interim answer, or headers that never end, fail it as
// silence does, well before the bound on the whole exchange.
TEST_F(SdkRequestTest, InterimAnswersAndEndlessHeadersAreNoAnswer) {
    ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    SdkRequest::setMaxExchangeSeconds(12);
    struct Case {
        const char* path;
        const char* method;
        bool ok;
    } cases[] = {
        {"/interim/100/pay", "POST", false},      // then silence
        {"/interim/102/report", "GET", false},
        {"/interim-drip/102/pay", "POST", false}, // again and again
        // Nothing asked to switch protocols: a 101 is one more interim
        // answer, and what follows it is no answer.
        {"/interim/101/report", "GET", false},
        {"/interim-drip/101/pay", "POST", false},
        {"/endless-headers/pay", "POST", false},  // a header line each 0.5 s
        {"/interim-ok/100/pay", "POST", true},    // the final answer follows
        {"/interim-ok/102/report", "GET", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto start = std::chrono::steady_clock::now();
        auto answer = run(server_.url(c.path), {c.method, {}, "{}", 2});
        double took = secondsSince(start);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok) << answer->error;
        if (c.ok) {
            EXPECT_EQ(answer->status, 200);
            EXPECT_NE(answer->body.find("transactionId"), std::string::npos) << answer->body;
        } else {
            EXPECT_EQ(answer->error, "No answer within 2000 ms of the start");
            EXPECT_LT(took, 8); // the bound on the whole exchange is 12 s
        }
    }
    SdkRequest::setMaxExchangeSeconds(0);
}

// Two Content-Length values that differ leave the answer's end unknown
// (RFC 9112 6.3): a bad answer, refused, whichever value the body fits. The
// same value twice, or a list of one value, is one length.
TEST_F(SdkRequestTest, DifferingContentLengthsAreABadAnswer) {
    ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    struct Case {
        const char* path;
        const char* method;
        bool ok;
    } cases[] = {
        {"/lengths/10+47/pay", "POST", false}, // two lines
        {"/lengths/47+10/report", "GET", false},
        {"/lengths/10,47/report", "GET", false}, // one line, a list
        {"/lengths/47+47/report", "GET", true},
        {"/lengths/47,47/pay", "POST", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = run(server_.url(c.path), {c.method, {}, "{}", 5});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok) << answer->error;
        if (c.ok) {
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, std::string(47, 'x'));
        } else {
            EXPECT_EQ(answer->status, -1);
            EXPECT_EQ(answer->body, "");
            EXPECT_NE(answer->error.find("Content-Length"), std::string::npos) << answer->error;
        }
    }
    // The connection of a refused answer is not used again: the next
    // request on the same server is answered whole.
    auto after = run(server_.url("/ok/report"), {"GET", {}, "", 5});
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->ok) << after->error;
    EXPECT_NE(after->body.find("transactionId"), std::string::npos) << after->body;
}

// A server that contradicts itself or stops early: each row the sound
// answer. Bodies are framed by one length or by chunks, and a coded body
// decodes to its end; otherwise there is no answer (not a 200 holding the
// part that came: a cut JSON text would read as success).
TEST_F(SdkRequestTest, HostileAnswersTable) {
    ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    const std::string json = R"({"errno": "0", "transactionId": "T1", "z": "1"})";
    struct Case {
        const char* path;
        bool ok;
        std::string bodyOrError; // the body when ok, else a piece of the error
    };
    const std::vector<Case> cases = {
        {"/ok/report", true, json},
        // Framing.
        {"/lengths/10+17/report", false, "Content-Length 10 and 17 differ"},
        {"/te-lengths/identity/10+17/report", false, "Content-Length 10 and 17 differ"},
        {"/te-lengths/-/10+17/report", false, "Content-Length 10 and 17 differ"},
        {"/te-lengths/gzip/17,10/report", false, "Content-Length 17 and 10 differ"},
        {"/length-text/10x/17/report", false, "Content-Length 10x is not a length"},
        {"/length-text/+17/17/report", false, "Content-Length +17 is not a length"},
        {"/short/17/10/report", false, ""},
        {"/chunked-cut/report", false, ""},
        // Codings that decode to their end.
        {"/coded/gzip/whole/report", true, json},
        {"/coded/x-gzip/whole/report", true, json},
        {"/coded/deflate/whole/report", true, json},
        {"/coded/deflate-raw/whole/report", true, json},
        {"/coded/br/whole/report", true, json},
        {"/coded/zstd/whole/report", true, json},
        {"/coded/gzip,deflate/whole/report", true, json},
        {"/coded/gzip/twomembers/report", true, json},
        {"/coded/gzip/empty/report", true, ""},
        // And those that do not.
        {"/coded/gzip/half/report", false, "the gzip stream ends before its end"},
        {"/coded/gzip/notrailer/report", false, "the gzip stream ends before its end"},
        {"/coded/gzip/garbage/report", false, "the gzip stream is broken"},
        {"/coded/deflate/half/report", false, "the deflate stream ends before its end"},
        {"/coded/deflate/garbage/report", false, "data after the end of the deflate stream"},
        {"/coded/deflate-raw/half/report", false, "the deflate stream ends before its end"},
        {"/coded/br/half/report", false, "the br stream ends before its end"},
        {"/coded/br/garbage/report", false, "data after the end of the br stream"},
        {"/coded/zstd/half/report", false, "the zstd stream ends before its end"},
        {"/coded/zstd/garbage/report", false, "the zstd stream is broken"},
        {"/coded/gzip,deflate/half/report", false, "ends before its end"},
        {"/coded/compress/whole/report", false, "a content coding nobody asked for: compress"},
        {"/coded/gzip,gzip,gzip,gzip,gzip,gzip/whole/report", false, "more than 5 content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = run(server_.url(c.path), {"GET", {}, "", 5});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok) << answer->error;
        if (c.ok) {
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, c.bodyOrError);
        } else {
            EXPECT_EQ(answer->status, -1);
            EXPECT_EQ(answer->body, "");
            EXPECT_NE(answer->error.find(c.bodyOrError), std::string::npos) << answer->error;
        }
    }
    // What the server was told it may send: every coding curl knows.
    bool asked = false;
    for (const std::string& line : server_.lines())
        asked = asked || line.find("\"acceptEncoding\": \"deflate, gzip, br, zstd\"") != std::string::npos;
    EXPECT_TRUE(asked);
    // A URL whose host holds a NUL or a control character goes nowhere.
    const std::string port = std::to_string(server_.port());
    const std::string nul = std::string("http://127.0.0.1\0.x:", 21) + port + "/ok/nul";
    for (const std::string& url : {nul, "http://127.0.0.1\t.x:" + port + "/ok/tab"}) {
        auto answer = run(url);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
        // A NUL is no character a name may hold; a tab inside the host as
        // written is refused although the parser drops it.
        EXPECT_NE(answer->error.find(url == nul ? "a host holding a character no name may hold"
                                                : "the authority holds a tab or newline"),
                  std::string::npos) << answer->error;
    }
    EXPECT_EQ(seenOn(server_, "/ok/nul") + seenOn(server_, "/ok/tab"), 0u);
}

namespace {

// The process's open sockets.
size_t openSockets() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

} // namespace

// Each POST has a connection of its own, closed when its exchange ends: a
// hundred POSTs leave no idle connections behind. The server keeps
// connections alive.
TEST_F(SdkRequestTest, PostsLeaveNoIdleConnections) {
    ASSERT_TRUE(server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    auto warm = run(server_.url("/ok/warm"), {"POST", {}, "{}"}); // the network thread's own sockets
    ASSERT_TRUE(warm && warm->ok);
    const size_t before = openSockets();
    for (int i = 0; i < 100; ++i) {
        auto answer = run(server_.url("/ok/pay"), {"POST", {}, "order=" + std::to_string(i)});
        ASSERT_TRUE(answer && answer->ok) << i;
    }
    EXPECT_LE(openSockets(), before + 2);
    // The server's log comes in on a thread of its own, maybe after the
    // last answer: the warm-up's line and the hundred.
    EXPECT_TRUE(server_.waitForLines(101));
    EXPECT_EQ(seenOn(server_, "/ok/pay"), 100u);
}
