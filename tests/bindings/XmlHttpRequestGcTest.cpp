// A request whose script object is otherwise unreachable still calls its
// handlers after a synchronous collection: the object is rooted from send to
// its last event. The same collection does collect an unsent one.
#include "FrameTestFixture.h"

#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "tests/support/Peer.h"

#include <chrono>
#include <memory>
#include <thread>

bool register_xmlhttprequest(se::Object* global);

namespace {

class XmlHttpRequestGcTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        scheduler = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler);
        ASSERT_TRUE(register_xmlhttprequest(engine->getGlobalObject()));
        ASSERT_TRUE(server.start(testsupport::httpFixture()));
        eval("var URL = 'http://127.0.0.1:" + std::to_string(server.port()) + "';");
    }
    void TearDown() override {
        engine::network::HttpClient::getInstance()->stop();
        FrameTest::TearDown();
        engine::setEngineScheduler(nullptr);
    }

    // Pumps the scheduler until the script condition holds (30 s at most).
    bool pumpUntil(const std::string& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (display(condition) != "true") {
            if (std::chrono::steady_clock::now() > deadline) return false;
            scheduler->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::shared_ptr<engine::Scheduler> scheduler;
    testsupport::Peer server;
};

// Fetches a path as an ArrayBuffer; then(x) runs at "loadend".
const char* kFetchBuffer = R"JS(
    function fetchBuffer(x, path, then) {
        x.open('GET', URL + path);
        x.responseType = 'arraybuffer';
        x.onloadend = function () { then(x); };
        x.send();
    }
    function bytesOf(buffer) { return Array.prototype.slice.call(new Uint8Array(buffer)).join(' '); }
    // Length, then how many bytes are not 'x' (0x78).
    function xSummary(buffer) {
        var a = new Uint8Array(buffer), other = 0;
        for (var i = 0; i < a.length; i++) if (a[i] !== 0x78) other++;
        return a.length + ' ' + other;
    }
)JS";

TEST_F(XmlHttpRequestGcTest, UnreachableRequestInFlightStillCallsItsHandlers) {
    eval(R"JS(
        var events = [];
        (function () {
            var x = new XMLHttpRequest();
            x.open('GET', URL + '/slow?ms=300');
            x.onload = function () { events.push('load ' + this.status + ' ' + this.responseText); };
            x.onloadend = function () { events.push('loadend'); };
            x.send();
        })();
    )JS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (display("events.length") != "2" && std::chrono::steady_clock::now() < deadline) {
        collectGarbage();
        scheduler->update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(display("events.join(',')"), "load 200 slow,loadend");
}

TEST_F(XmlHttpRequestGcTest, UnsentUnreachableRequestIsCollected) {
    testing::internal::CaptureStdout();
    eval("(function () { var x = new XMLHttpRequest(); x.open('GET', URL + '/final'); })();");
    collectGarbage();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("XMLHttpRequest_finalize"), std::string::npos);
}

// An ArrayBuffer response lives on its own: after its request is collected,
// aborted and sent again, and whatever order the two let go in. Bodies of
// 5 MiB (their own mapping) and of a few bytes (the heap) take both paths.
TEST_F(XmlHttpRequestGcTest, ArrayBufferResponsesOutliveTheirRequests) {
    // The collector may already run during the transfers.
    testing::internal::CaptureStdout();
    eval(kFetchBuffer);
    eval(R"JS(
        var kept = {}, reused = {}, done = 0;
        (function () {
            fetchBuffer(new XMLHttpRequest(), '/bytes?n=5242880', function (x) { kept.large = x.response; done++; });
            fetchBuffer(new XMLHttpRequest(), '/hex/00ff7f', function (x) { kept.small = x.response; done++; });
        })();
        var r = new XMLHttpRequest();
        fetchBuffer(r, '/bytes?n=4194304', function () {
            reused.first = r.response;
            reused.second = r.response;
            new Uint8Array(reused.second)[0] = 9;
            r.onloadend = null;
            r.abort();
            reused.afterAbort = r.response;
            fetchBuffer(r, '/hex/0405', function () { reused.next = r.response; done++; });
        });
    )JS");
    const bool finished = pumpUntil("done === 3");
    if (!finished) testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);
    eval("r = null;");
    for (int i = 0; i < 3; ++i) {
        collectGarbage();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    }
    const std::string finalized = testing::internal::GetCapturedStdout();
    size_t count = 0;
    for (size_t at = finalized.find("XMLHttpRequest_finalize"); at != std::string::npos;
         at = finalized.find("XMLHttpRequest_finalize", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << "every request collected before its buffers are read";

    EXPECT_EQ(display("xSummary(kept.large)"), "5242880 0");
    EXPECT_EQ(display("bytesOf(kept.small)"), "0 255 127");
    // Later reads are copies: writing into one leaves the first as it came.
    EXPECT_EQ(display("xSummary(reused.first)"), "4194304 0");
    EXPECT_EQ(display("xSummary(reused.second)"), "4194304 1");
    EXPECT_EQ(display("reused.afterAbort"), "null");
    EXPECT_EQ(display("bytesOf(reused.next)"), "4 5");
}

// A restart with lent buffers and their live request: the context's end
// frees the buffers, the request's release its share; neither outlives or
// frees the body twice (checked by the sanitizer builds).
TEST_F(XmlHttpRequestGcTest, RestartWithLentBuffersAndTheirRequestAlive) {
    eval(kFetchBuffer);
    eval(R"JS(
        var lent = null, r = new XMLHttpRequest();
        fetchBuffer(r, '/bytes?n=5242880', function () { lent = [r.response, r.response]; });
    )JS");
    ASSERT_TRUE(pumpUntil("lent !== null"));
    EXPECT_EQ(display("xSummary(lent[0]) + ',' + xSummary(lent[1])"), "5242880 0,5242880 0");
    engine->cleanup();
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    ASSERT_TRUE(engine->init());
    ASSERT_TRUE(register_xmlhttprequest(engine->getGlobalObject()));
    eval(kFetchBuffer);
    eval("var URL = 'http://127.0.0.1:" + std::to_string(server.port()) + R"JS(';
        var again = null;
        fetchBuffer(new XMLHttpRequest(), '/hex/0a0b', function (x) { again = x.response; });
    )JS");
    ASSERT_TRUE(pumpUntil("again !== null"));
    EXPECT_EQ(display("bytesOf(again)"), "10 11");
}

} // namespace
