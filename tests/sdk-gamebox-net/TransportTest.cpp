// The three transports against the fake platform: addresses, headers and
// bodies as the server decodes them, replies of every status and shape,
// failures (empty, refused, time-out, wrong type), callbacks per request on
// the main thread, HTTPS with the test CA, and nothing sent while the web
// host is unset.

#include "PrivateHome.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "platform/net/TlsTrust.h"
#include "platform/net/CurlSetup.h"
#include "platform/net/UrlPolicy.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"
#include "tests/support/LookupGuard.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using platform::Value;
using namespace sdk::gamebox;

namespace {

// Gives a test its own scheduler, scratch folder and, on request, a scripted server. Requests are
// sent from the test's thread and their callbacks arrive while pumpUntil runs the scheduler, so a
// test must pump before it looks at a result.
class Transports : public ::testing::Test {
protected:
    void SetUp() override {
        // The scheduler is made engine-wide before a request is sent, and the fixture keeps its
        // own pointer so that pumpUntil can drive it.
        scheduler_ = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler_);
        testsupport::lookup::clear();
        platform::net::setOpenSocketHook(testsupport::lookup::loopbackSocketsOnly);
        // Set here for the whole fixture; the slow-reply test measures against these 10 seconds.
        NetWorkManager::setTimeoutSeconds(10);
    }
    void TearDown() override {
        // A scripted reply no request took: the moment the test wrote it for never came.
        if (server_.pid() > 0) {
            // The HTTPS test ends with the extra CA list cleared, and the control request below
            // would then fail its handshake, so the test CA is put back first.
            if (tls_) platform::net::setExtraCaFiles({testsupport::testCertificates() + "ca.pem"});
            // This has to run before the client is stopped and the scheduler removed, because
            // control() sends a real request and pumps for the answer.
            EXPECT_EQ(control("/__script"), "[]") << "scripted replies never played";
        }
        engine::network::HttpClient::getInstance()->stop();
        engine::setEngineScheduler(nullptr);
        platform::net::setOpenSocketHook(nullptr);
        platform::net::setExtraCaFiles({});
        // Environment and endpoints outlive the fixture. Unsetting the host and reloading
        // afterwards keeps the next test from inheriting the address of a server that is gone.
        unsetenv("GAMEBOX_WEB_HOST");
        sdk::net::Endpoints::reload(scratch_ / "none");
        // Checked last, so that the control request made during teardown is covered too.
        EXPECT_TRUE(testsupport::lookup::strays().empty());
        EXPECT_TRUE(testsupport::lookup::refusedSockets().empty());
    }

    // Reports failure through its result instead of asserting, because an assertion in here would
    // not end the test; callers wrap it in ASSERT_TRUE.
    bool startServer(bool tls = false) {
        std::vector<std::string> argv{"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")};
        if (tls) {
            const std::string& certs = testsupport::testCertificates();
            // No certificates means no HTTPS server, so the test fails here and not later in a
            // handshake. The path is joined to file names as it is and must therefore end with a
            // separator.
            if (certs.empty()) return false;
            argv.insert(argv.end(), {"--cert", certs + "server.pem", "--key", certs + "server.key"});
        }
        if (!server_.start(argv)) return false;
        // The host reaches Endpoints through the environment, so the reload has to come after
        // setenv. The path passed to it names nothing that this fixture creates.
        setenv("GAMEBOX_WEB_HOST", server_.url("", tls).c_str(), 1);
        sdk::net::Endpoints::reload(scratch_ / "none");
        tls_ = tls;
        return true;
    }

    // Pumps the engine queue until `done` or 20 s.
    template <typename F>
    void pumpUntil(F done, double seconds = 20) {
        // The limit is fixed once in whole milliseconds, so 0.5 becomes 500. Running out of time
        // is not reported: the caller has to check its own condition afterwards.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            scheduler_->update(0);
            // A short pause keeps the loop from using a full core while the network works, and
            // still adds just about 2 ms to a measured time.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Makes an asynchronous request look synchronous by pumping until the answer is in. A body
    // turns it into a POST; without one the default method is used. If no answer comes within 20 s
    // the result is an empty string, the same as for an empty body.
    std::string control(const std::string& path, const std::string& body = "") {
        sdk::net::SdkRequestOptions options;
        if (!body.empty()) {
            options.method = "POST";
            options.body = body;
        }
        std::optional<sdk::net::SdkResponse> answer;
        sdk::net::SdkRequest::send(server_.url(path, tls_), options, [&](const sdk::net::SdkResponse& r) { answer = r; });
        pumpUntil([&] { return answer.has_value(); });
        return answer ? answer->body : std::string();
    }
    // The JSON is pasted together without escaping: replies must already be a JSON array, and path
    // must hold no quotes or backslashes. Scripts have to be in place before the request they are
    // meant for.
    void script(const std::string& path, const std::string& replies) {
        control("/__script", R"({"path": ")" + path + R"(", "replies": )" + replies + "}");
    }
    // The requests the server saw, less the control ones.
    Value requests() {
        // A log that cannot be parsed gives an empty array, so callers assert the size before they
        // index.
        auto log = Value::fromJson(control("/__log"));
        Value out = Value::array();
        if (log)
            for (size_t i = 0; i < log->size(); ++i)
                if (log->at(i).get("path").asText().rfind("/__", 0) != 0) out.append(log->at(i));
        return out;
    }

    // Success with no object is a result of its own, distinct from failure, hence the two flags
    // beside the optional values. A failure may likewise come without an error text.
    struct Outcome {
        bool succeeded = false, failed = false;
        std::optional<Value> object;
        std::optional<std::string> error;
        std::thread::id thread;
        bool done() const { return succeeded || failed; }
    };
    // The callback holds a reference, so the Outcome must outlive the request; tests pump until
    // done() before they leave its scope.
    NetSuccess succeed(Outcome& o) {
        return [&o](const std::optional<Value>& object) {
            o.succeeded = true;
            o.object = object;
            o.thread = std::this_thread::get_id();
        };
    }
    NetFailure fail(Outcome& o) {
        return [&o](const std::optional<std::string>& error) {
            o.failed = true;
            o.error = error;
            o.thread = std::this_thread::get_id();
        };
    }

    gbtest::Scratch scratch_;
    std::shared_ptr<engine::Scheduler> scheduler_;
    testsupport::Peer server_;
    bool tls_ = false;
};

// The text has non-ASCII characters and the separators of a form body, which would split or cut
// the value if left unescaped. The number shows whether a transport keeps types: encoded posts
// deliver 3, form requests deliver "3".
Value params() {
    Value p = Value::dictionary();
    p.set("a", Value("中文 & = ?"));
    p.set("n", Value(int64_t(3)));
    return p;
}

} // namespace

TEST_F(Transports, EncodedPostReachesTheApiPathAndEveryReplyWithBytesSucceeds) {
    ASSERT_TRUE(startServer());
    // A status of 500 is scripted on purpose: this transport goes by whether bytes arrived, unlike
    // the form transport, which rejects the same status.
    script("/sdkapicoupon/pay/getjiasu", R"([{"status": 500, "body": {"b": 1, "z": "1"}}])");
    Outcome o;
    NetWorkManager::sharedInstance().PostCouponURL(api::kSpeed, params(), succeed(o), fail(o));
    pumpUntil([&] { return o.done(); });
    ASSERT_TRUE(o.succeeded);
    ASSERT_TRUE(o.object);
    EXPECT_EQ(o.object->get("b"), Value(int64_t(1)));
    EXPECT_EQ(o.thread, std::this_thread::get_id());
    Value seen = requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.at(0).get("method").asText(), "POST");
    EXPECT_EQ(seen.at(0).get("path").asText(), "/sdkapicoupon/pay/getjiasu");
    EXPECT_EQ(seen.at(0).get("headers").get("Content-Type").asText(), "text/html");
    // Compared with the original dictionary, so "n" has to arrive as the number 3 and not as text.
    EXPECT_EQ(seen.at(0).get("params"), params());

    // Bytes that do not decode still succeed, with nothing.
    script("/sdkapicoupon/x", R"([{"mode": "garbage"}])");
    Outcome garbage;
    NetWorkManager::sharedInstance().PostCouponURL("x", params(), succeed(garbage), fail(garbage));
    pumpUntil([&] { return garbage.done(); });
    EXPECT_TRUE(garbage.succeeded);
    EXPECT_FALSE(garbage.object);
}

TEST_F(Transports, EncodedPostFailures) {
    ASSERT_TRUE(startServer());
    script("/sdkapicoupon/empty", R"([{"mode": "empty"}])");
    Outcome empty;
    NetWorkManager::sharedInstance().PostCouponURL("empty", params(), succeed(empty), fail(empty));
    pumpUntil([&] { return empty.done(); });
    EXPECT_TRUE(empty.failed);
    EXPECT_FALSE(empty.error); // an empty reply carries no error

    // A server that answers nothing: the 10 s count from the send.
    script("/sdkapicoupon/slow", R"([{"mode": "delay", "seconds": 15}])");
    Outcome slow;
    auto start = std::chrono::steady_clock::now();
    NetWorkManager::sharedInstance().PostCouponURL("slow", params(), succeed(slow), fail(slow));
    pumpUntil([&] { return slow.done(); });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(slow.failed);
    EXPECT_TRUE(slow.error);
    // The window leaves 100 ms below the 10 s limit for timer rounding and a second above it for
    // scheduling. Both ends lie well under the scripted 15 s delay, so the failure cannot have
    // been caused by the late reply.
    EXPECT_GE(took, std::chrono::milliseconds(9900));
    EXPECT_LT(took, std::chrono::milliseconds(11000));

    // The port is noted before the server stops, so the request goes to an address where nothing
    // listens any more. POST takes this full address, whereas PostCouponURL is given just the
    // path.
    int port = server_.port();
    server_.stop();
    Outcome refused;
    NetWorkManager::sharedInstance().POST("http://127.0.0.1:" + std::to_string(port) + "/sdkapicoupon/x", params(),
                                          succeed(refused), fail(refused));
    pumpUntil([&] { return refused.done(); });
    EXPECT_TRUE(refused.failed);
    EXPECT_TRUE(refused.error);
}

TEST_F(Transports, FormRequestsCarryTheirValuesWhole) {
    ASSERT_TRUE(startServer());
    // The reply repeats because the POST and the GET below both ask for this one path.
    script("/sdkapicoupon/Sdkmsg/indexios", R"([{"encoding": "json", "body": {"code": 1}, "repeat": true}])");
    std::optional<Value> posted, got;
    REZSdpNetTool::sharedTool().PostWithURLString(api::kNotice, params(), [&](const Value& v) { posted = v; },
                                                  [](const std::string&) {});
    pumpUntil([&] { return posted.has_value(); });
    // Method 1 sends a GET and needs the full address, while PostWithURLString above adds the base
    // to the path itself.
    REZSdpNetTool::sharedTool().requestWithURLString(apiBase() + api::kNotice, params(), 1,
                                                     [&](const Value& v) { got = v; }, [](const std::string&) {});
    pumpUntil([&] { return got.has_value(); });
    ASSERT_TRUE(posted && got);
    EXPECT_EQ(posted->get("code"), Value(int64_t(1)));
    bool called = false;
    // Any callback would set the flag, success or failure. The pump is expected to use up its full
    // half second, since an unsupported method is dropped silently.
    REZSdpNetTool::sharedTool().requestWithURLString(apiBase() + api::kNotice, params(), 2,
                                                     [&](const Value&) { called = true; },
                                                     [&](const std::string&) { called = true; });
    pumpUntil([&] { return called; }, 0.5);
    EXPECT_FALSE(called);

    Value seen = requests();
    ASSERT_EQ(seen.size(), 2u); // method 2 sent nothing
    // A form has no types, so the number 3 is expected back as the text "3".
    Value expected = Value::dictionary();
    expected.set("a", Value("中文 & = ?"));
    expected.set("n", Value("3"));
    EXPECT_EQ(seen.at(0).get("method").asText(), "POST");
    EXPECT_EQ(seen.at(0).get("params"), expected);
    EXPECT_EQ(seen.at(1).get("method").asText(), "GET");
    // The raw query must match the shared form encoder byte for byte, including the order of the
    // pairs.
    EXPECT_EQ(seen.at(1).get("query").asText(), sdk::net::SdkRequest::formBody({{"a", "中文 & = ?"}, {"n", "3"}}));
    // Python decodes the query as an independent check, because comparing with our own encoder
    // would not reveal a mistake made there. ensure_ascii=False prints the Chinese characters as
    // they are.
    auto query = testsupport::spawn({"/usr/bin/python3", "-c",
                                     "import sys,urllib.parse,json; print(json.dumps(dict(urllib.parse.parse_qsl("
                                     "sys.argv[1])), ensure_ascii=False))",
                                     seen.at(1).get("query").asText()});
    EXPECT_EQ(Value::fromJson(query.out), expected);
}

TEST_F(Transports, FormRepliesMustBeJson) {
    ASSERT_TRUE(startServer());
    // A reply passes when status, content type and shape are all acceptable. Valid JSON sent as
    // text/xml fails, a charset after text/html does no harm, and the outermost value has to be an
    // object or an array: [1] passes where a bare 5 does not.
    struct Case {
        const char* name;
        const char* reply;
        bool passes;
    } cases[] = {
        {"json", R"({"encoding": "json", "body": {"code": 1}})", true},
        {"text/html", R"({"encoding": "json", "body": [1], "contentType": "text/html; charset=utf-8"})", true},
        {"text/javascript", R"({"encoding": "json", "body": {}, "contentType": "text/javascript"})", true},
        {"text/xml", R"({"encoding": "json", "body": {"code": 1}, "contentType": "text/xml"})", false},
        {"not JSON", R"({"mode": "garbage"})", false},
        {"a number", R"({"encoding": "json", "body": 5})", false},
        {"status 500", R"({"encoding": "json", "status": 500, "body": {"code": 1}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script("/sdkapicoupon/form", std::string("[") + c.reply + "]");
        bool ok = false, failed = false;
        REZSdpNetTool::sharedTool().PostWithURLString("form", Value::dictionary(), [&](const Value&) { ok = true; },
                                                      [&](const std::string&) { failed = true; });
        pumpUntil([&] { return ok || failed; });
        // Both flags are compared, so a request that calls neither callback within the time limit
        // fails the case even where a failure is expected.
        EXPECT_EQ(ok, c.passes);
        EXPECT_EQ(failed, !c.passes);
    }
}

TEST_F(Transports, OverlappingToolRequestsEachReachTheirOwnCallbacks) {
    ASSERT_TRUE(startServer());
    // The first reply is held back for a second so that the second overtakes it. If the shared
    // tool kept a single pair of callbacks, the answers would end up with the wrong request, which
    // the "which" values reveal.
    script("/sdkapicoupon/login/iosxiaohao",
           R"([{"mode": "delay", "seconds": 1, "encoding": "gzip", "body": {"which": "first"}}])");
    script("/sdkapicoupon/login/iosaddxiaohao", R"([{"encoding": "gzip", "body": {"which": "second"}}])");
    Outcome first, second;
    REZNetTool::sharedInstance().POST(apiBase() + api::kSubAccounts, params(), succeed(first), fail(first));
    REZNetTool::sharedInstance().POST(apiBase() + api::kAddSubAccount, params(), succeed(second), fail(second));
    pumpUntil([&] { return first.done() && second.done(); });
    ASSERT_TRUE(first.succeeded && second.succeeded);
    EXPECT_EQ(first.object->get("which"), Value("first"));
    EXPECT_EQ(second.object->get("which"), Value("second"));
    EXPECT_EQ(first.thread, std::this_thread::get_id());
    EXPECT_EQ(second.thread, std::this_thread::get_id());
    Value seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.at(0).get("params"), params());
    EXPECT_EQ(seen.at(0).get("headers").get("Content-Type").asText(), "text/html");

    // An encoded (not plain gzip) reply succeeds with nothing.
    script("/sdkapicoupon/codec", R"([{"body": {"a": "1"}}])");
    // The script names no encoding, so the server uses the encoded form that NetWorkManager reads
    // in the first test. This tool expects gzip and cannot decode it, but bytes did arrive.
    Outcome encoded;
    REZNetTool::sharedInstance().POST(apiBase() + "codec", params(), succeed(encoded), fail(encoded));
    pumpUntil([&] { return encoded.done(); });
    EXPECT_TRUE(encoded.succeeded);
    EXPECT_FALSE(encoded.object);
    // Drops the shared tool at the end. Other tests call sharedInstance() again, so it has to work
    // after this as well.
    REZNetTool::distroyInstance();
}

TEST_F(Transports, HttpsPassesWithTheTestCaOnly) {
    ASSERT_TRUE(startServer(true));
    // The CA must be known before script() is called, as the control requests go over HTTPS too.
    platform::net::setExtraCaFiles({testsupport::testCertificates() + "ca.pem"});
    // One path per transport, since each reads a different reply encoding: encoded, gzip and plain
    // JSON. The values 1, 2 and 3 show that no transport received another's answer.
    script("/sdkapicoupon/tls", R"([{"body": {"z": "1"}, "repeat": true}])");
    script("/sdkapicoupon/tls-gzip", R"([{"encoding": "gzip", "body": {"z": "2"}, "repeat": true}])");
    script("/sdkapicoupon/tls-json", R"([{"encoding": "json", "body": {"z": "3"}, "repeat": true}])");
    Outcome trusted, trustedTool;
    std::optional<Value> trustedForm;
    NetWorkManager::sharedInstance().PostCouponURL("tls", params(), succeed(trusted), fail(trusted));
    REZNetTool::sharedInstance().POST(apiBase() + "tls-gzip", params(), succeed(trustedTool), fail(trustedTool));
    REZSdpNetTool::sharedTool().PostWithURLString("tls-json", params(), [&](const Value& v) { trustedForm = v; },
                                                  [](const std::string&) {});
    pumpUntil([&] { return trusted.done() && trustedTool.done() && trustedForm; });
    ASSERT_TRUE(trusted.succeeded && trusted.object);
    EXPECT_EQ(trusted.object->get("z"), Value("1"));
    ASSERT_TRUE(trustedTool.succeeded && trustedTool.object);
    EXPECT_EQ(trustedTool.object->get("z"), Value("2"));
    ASSERT_TRUE(trustedForm);
    EXPECT_EQ(trustedForm->get("z"), Value("3"));

    // Stopping the client drops its connections. A kept one has already passed its handshake under
    // the test CA, and reusing it would let the next requests through without a new check.
    engine::network::HttpClient::getInstance()->stop();
    platform::net::setExtraCaFiles({});
    Outcome bare, tool;
    bool sdpFailed = false;
    NetWorkManager::sharedInstance().PostCouponURL("tls", params(), succeed(bare), fail(bare));
    REZNetTool::sharedInstance().POST(apiBase() + "tls", params(), succeed(tool), fail(tool));
    REZSdpNetTool::sharedTool().PostWithURLString("tls", params(), [](const Value&) {},
                                                  [&](const std::string&) { sdpFailed = true; });
    // All three must report the refused certificate through their failure callbacks; a transport
    // that stayed silent would hold the pump for its full 20 s.
    pumpUntil([&] { return bare.done() && tool.done() && sdpFailed; });
    EXPECT_TRUE(bare.failed);
    EXPECT_TRUE(tool.failed);
    EXPECT_TRUE(sdpFailed);
}

TEST_F(Transports, WithoutAWebHostEveryTransportFailsAtOnce) {
    // No server is started here, and the variable is cleared in case the shell that runs the tests
    // has set it. The reload makes the change take effect.
    unsetenv("GAMEBOX_WEB_HOST");
    sdk::net::Endpoints::reload(scratch_ / "none");
    EXPECT_EQ(apiBase(), "");
    Outcome encoded, tool;
    bool sdpFailed = false;
    NetWorkManager::sharedInstance().PostCouponURL(api::kLogin, params(), succeed(encoded), fail(encoded));
    // With an empty base this address is a bare path without scheme or host, and it must be turned
    // down as such.
    REZNetTool::sharedInstance().POST(apiBase() + api::kSubAccounts, params(), succeed(tool), fail(tool));
    REZSdpNetTool::sharedTool().PostWithURLString(api::kNotice, params(), [](const Value&) {},
                                                  [&](const std::string&) { sdpFailed = true; });
    // Two seconds is well below the 10 s request timeout, so a transport that tried to connect and
    // timed out would not count as failing at once.
    pumpUntil([&] { return encoded.done() && tool.done() && sdpFailed; }, 2);
    EXPECT_TRUE(encoded.failed);
    EXPECT_TRUE(tool.failed);
    EXPECT_TRUE(sdpFailed);
    // The failures must come before any host name is looked up, not as the result of a failed
    // lookup.
    EXPECT_TRUE(testsupport::lookup::names().empty());
}

TEST(HTTPParams, AbsentValuesBecomeWhatEachSetterSays) {
    // The setters share one signature, so a plain function pointer can run them through the same
    // steps. An empty absentGives means that the setter leaves the key out altogether.
    struct Case {
        const char* name;
        void (*set)(Value&, const std::optional<Value>&, const std::string&);
        std::optional<Value> absentGives;
    } cases[] = {
        {"forField", setObjectForField, Value("")},
        {"forFKField", setObjectForFKField, Value()},
        {"forTMField", setObjectForTMField, Value(int64_t(0))},
        {"forOPField", setObjectForOPField, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value p = Value::dictionary();
        c.set(p, std::nullopt, "k");
        // has() is needed besides get() to tell a key stored with a JSON null, as forFKField does,
        // from a key that was never set, as with forOPField.
        EXPECT_EQ(p.has("k"), c.absentGives.has_value());
        if (c.absentGives) EXPECT_EQ(p.get("k"), *c.absentGives);
        // The same dictionary is used again, so a real value must replace the placeholder stored a
        // moment ago.
        c.set(p, Value("v"), "k");
        EXPECT_EQ(p.get("k"), Value("v"));
        c.set(p, Value(), "n"); // the JSON null is a value
        EXPECT_TRUE(p.has("n"));
    }
}
