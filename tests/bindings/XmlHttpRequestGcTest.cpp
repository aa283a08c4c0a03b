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

    std::shared_ptr<engine::Scheduler> scheduler;
    testsupport::Peer server;
};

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

} // namespace
