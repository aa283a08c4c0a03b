#pragma once
// A fixture for the account calls and the forms that make them: the fake
// platform on 127.0.0.1 as the web host, a bundle whose "OV.plist" names
// the app "a3", the game "g7" and the agent "ag9", the user defaults in a
// scratch folder, the engine queue that the transports answer on, and a
// test driver with a landscape game window for toasts and forms.

#include "PrivateHome.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "tests/sdk-gamebox-shared/PlayedSession.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/ViewExtensions.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"
#include "tests/support/Peer.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace gbtest {

class AccountServer : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler_ = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler_);
        sdk::gamebox::NetWorkManager::setTimeoutSeconds(10);
        std::filesystem::create_directories(scratch_ / "App.app");
        sdk::gamebox::NSStringURLEncode::setApplicationBundlePath(scratch_ / "App.app");
        useDefaultsIn(scratch_);
        sdk::gamebox::ShareVale::distroyInstance();
        sdk::gamebox::AccountSession::reset();
        platform::ui::Application::instance().setScreen({667, 375}, 2);
        game_ = platform::ui::Window::create({0, 0, 667, 375});
        game_->setRootViewController(std::make_shared<platform::ui::ViewController>());
        game_->makeKeyAndVisible();
        driver_.setPump([this] { scheduler_->update(0); });
    }
    void TearDown() override {
        // A scripted reply no request took: the moment the test wrote it for never came.
        if (server_.pid() > 0) EXPECT_EQ(control("/__script"), "[]") << "scripted replies never played";
        engine::network::HttpClient::getInstance()->stop();
        engine::setEngineScheduler(nullptr);
        unsetenv("GAMEBOX_WEB_HOST");
        sdk::net::Endpoints::reload(scratch_ / "none");
        sdk::gamebox::ShareVale::distroyInstance();
        sdk::gamebox::AccountSession::reset();
        sdk::gamebox::NSStringURLEncode::setApplicationBundlePath("");
    }

    bool startServer() {
        if (!server_.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}))
            return false;
        useHost(server_.url(""));
        return true;
    }
    void useHost(const std::string& host) {
        setenv("GAMEBOX_WEB_HOST", host.c_str(), 1);
        sdk::net::Endpoints::reload(scratch_ / "none");
    }
    void writePlist() {
        auto made = testsupport::spawn(
            {"/usr/bin/python3", "-c",
             "import plistlib,sys; plistlib.dump({'ORVIK_APPKEY':'key1','ORVIK_GAMEID':'g7','ORVIK_APPID':'a3',"
             "'ORVIK_AGENT':'ag9'}, open(sys.argv[1],'wb'))",
             scratch_ / "App.app/OV.plist"});
        ASSERT_EQ(made.status, 0);
        sdk::gamebox::ShareVale::distroyInstance();
    }

    // Pumps the engine queue (and the driver's loop) until `done` or 20 s.
    bool waitUntil(const std::function<bool()>& done, double seconds = 20) {
        return driver_.waitUntil(done, seconds);
    }
    // Pumps for a while: for outcomes that are "nothing".
    void settleFor(double seconds) {
        waitUntil([] { return false; }, seconds);
    }

    std::string control(const std::string& path, const std::string& body = "") {
        sdk::net::SdkRequestOptions options;
        if (!body.empty()) {
            options.method = "POST";
            options.body = body;
        }
        std::optional<sdk::net::SdkResponse> answer;
        sdk::net::SdkRequest::send(server_.url(path), options, [&](const sdk::net::SdkResponse& r) { answer = r; });
        waitUntil([&] { return answer.has_value(); });
        return answer ? answer->body : std::string();
    }
    void script(const std::string& path, const std::string& replies) {
        control("/__script", R"({"path": "/sdkapicoupon/)" + path + R"(", "replies": )" + replies + "}");
    }
    void seed(const std::string& spec) { control("/__accounts", spec); }
    platform::Value accounts() { return platform::Value::fromJson(control("/__accounts")).value_or(platform::Value()); }
    // The requests the server saw, less the control ones.
    platform::Value requests() {
        auto log = platform::Value::fromJson(control("/__log"));
        platform::Value out = platform::Value::array();
        if (log)
            for (size_t i = 0; i < log->size(); ++i)
                if (log->at(i).get("path").asText().rfind("/__", 0) != 0) out.append(log->at(i));
        return out;
    }
    // Waits until the server has seen `count` requests; the last one.
    platform::Value request(size_t count) {
        platform::Value seen;
        waitUntil([&] {
            seen = requests();
            return seen.size() >= count;
        });
        return seen.size() >= count ? seen.at(count - 1) : platform::Value();
    }

    // The texts of the toasts shown now, front-most first.
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& box : driver_.liveToasts())
            for (const auto& sub : box->subviews())
                if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(sub)) texts.push_back(label->text());
        return texts;
    }
    // Lets every toast fade out and go.
    void clearToasts() { driver_.advance(3); }

    // The codec key file the run names in GAMEBOX_CODEC_KEY_FILE (the
    // "_codec_key_missing" test entries), removed before the first body is
    // encoded: no request body can be encoded until putCodecKeyBack. Empty
    // when the run names none.
    static std::string removeCodecKeyFile() {
        const char* path = getenv("GAMEBOX_CODEC_KEY_FILE");
        if (!path || !*path) return {};
        std::filesystem::remove(path);
        return path;
    }
    // The test table under that name again: the next body reads it.
    static void putCodecKeyBack(const std::string& path) {
        std::filesystem::copy_file(testsupport::sourceFile("tests/servers/codec_key.txt"), path,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    Scratch scratch_;
    std::shared_ptr<engine::Scheduler> scheduler_;
    platform::ui::TestDriver driver_;
    std::shared_ptr<platform::ui::Window> game_;
    testsupport::Peer server_;
};

} // namespace gbtest
