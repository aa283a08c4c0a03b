#pragma once
// Shared by the network tests: the fixture server (HTTP, and HTTPS with the
// test certificates), an engine scheduler that the test updates, and one
// exchange run to its callback.

#include "tests/support/Peer.h"

#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "platform/net/TlsTrust.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace nettest {

// The cases run under the fault interposer of tests/faults (their own ctest
// entries preload it and name FAULT_PATH "late-ca"): whether it is loaded.
inline bool faultInterposerLoaded() { return dlsym(RTLD_DEFAULT, "fault_interposer_loaded") != nullptr; }

// A copy of the test CA whose first open the interposer fails.
inline std::string lateCaFile(const std::string& certs) {
    const std::string ca = testsupport::tempPath("late-ca.pem");
    EXPECT_EQ(testsupport::shell("cp " + certs + "ca.pem " + ca).status, 0);
    return ca;
}

// Polls until pred holds; false after `seconds`. The bound only limits a
// failing run: a loaded machine may be slow to answer.
template <class Pred>
bool waitFor(Pred pred, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the engine thread's queue until pred holds.
template <class Pred>
bool pumpUntil(engine::Scheduler& scheduler, Pred pred, double seconds = 30) {
    return waitFor([&] {
        scheduler.update(0);
        return pred();
    }, seconds);
}

struct Exchange {
    bool called = false;
    bool succeeded = false;
    int64_t code = 0;
    std::string header;
    std::string body;
    std::string error;
    std::string responseError;
};

// An HTTPS fixture server with the given certificate.
class Server {
public:
    Server(const std::string& cert, const std::string& key) {
        started_ = peer_.start(testsupport::httpFixture({"--cert", cert, "--key", key}));
    }
    bool ok() const { return started_; }
    int port() const { return peer_.port(); }
    std::string url(const std::string& path) const { return peer_.url(path, true); }

private:
    testsupport::Peer peer_;
    bool started_ = false;
};

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler);
        platform::net::setExtraCaFiles({});
        ASSERT_TRUE(http.start(testsupport::httpFixture()));
    }
    void TearDown() override {
        engine::network::HttpClient::getInstance()->stop();
        engine::setEngineScheduler(nullptr);
        platform::net::setExtraCaFiles({});
    }

    // Updates the scheduler until done() holds; false after timeoutMs.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            scheduler->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void pump(int ms) {
        pumpUntil([] { return false; }, ms);
    }

    // One immediate exchange to its callback.
    Exchange run(const std::string& url, const std::function<void(engine::network::HttpRequest*)>& configure = {}) {
        using namespace engine::network;
        Exchange x;
        auto* request = new HttpRequest;
        request->setUrl(url);
        if (configure) configure(request);
        request->setResponseCallback([&x](HttpClient*, HttpResponse* r) {
            x.called = true;
            x.succeeded = r->isSucceed();
            x.code = r->getResponseCode();
            x.header.assign(r->getResponseHeader()->begin(), r->getResponseHeader()->end());
            x.body.assign(r->getResponseData()->begin(), r->getResponseData()->end());
            x.error = r->getErrorBuffer();
            x.responseError = r->getResponseError();
        });
        HttpClient::getInstance()->sendImmediately(request);
        EXPECT_TRUE(pumpUntil([&] { return x.called; })) << url;
        request->release();
        return x;
    }

    std::shared_ptr<engine::Scheduler> scheduler;
    testsupport::Peer http;
};

// With the HTTPS fixture over the test CA's 127.0.0.1 certificate.
class TlsTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        certs = testsupport::testCertificates();
        ASSERT_FALSE(certs.empty());
        ASSERT_TRUE(server.start(testsupport::httpFixture({"--cert", certs + "server.pem", "--key", certs + "server.key"})));
    }
    std::string certs;
    testsupport::Peer server;
};

} // namespace nettest
