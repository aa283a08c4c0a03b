#pragma once
// The login panel on a landscape game window, driven through the view
// layer's test driver against tests/servers/fake_platform.py: the engine
// queue (where replies land) is the driver's pump, virtual time runs the
// delayed calls, the user defaults live in a scratch folder with their own
// key file, and the panel's images come from the SDK's resource bundle.

#include "engine/files/AtomicFile.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/CurlSetup.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/account/OVLoginView.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "tests/sdk-gamebox-shared/PlayedSession.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"
#include "tests/support/LookupGuard.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace logintest {

using Message = std::optional<std::string>;

struct Recorder : sdk::gamebox::OVLoginViewDelegate {
    std::vector<std::pair<Message, Message>> failures;
    void ovLoginViewLoginFaildeMessage(const Message& message, const Message& code) override {
        failures.emplace_back(message, code);
    }
};

class LoginViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler_ = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler_);
        testsupport::lookup::clear();
        platform::net::setOpenSocketHook(testsupport::lookup::loopbackSocketsOnly);

        char pattern[] = "/tmp/gblogin-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        scratch_ = pattern;
        std::filesystem::create_directories(scratch_ + "/writable");
        platform::SecretStore::setKeyFilePath(scratch_ + "/keys/sdk-secret.key");
        platform::UserDefaults::standard().configure(
            scratch_ + "/writable", [](const std::string& path, const std::string& bytes, unsigned mode) {
                return engine::AtomicFile::write(path, bytes.data(), bytes.size(), mode);
            });
        sdk::gamebox::ShareVale::distroyInstance();
        sdk::gamebox::AccountSession::reset();
        sdk::gamebox::NSStringURLEncode::setApplicationBundlePath(
            testsupport::sourceFile("sdk/gamebox/resources"));

        ASSERT_TRUE(server_.start(
            {"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}));
        setenv("GAMEBOX_WEB_HOST", server_.url("").c_str(), 1);
        sdk::net::Endpoints::reload(scratch_ + "/none");

        driver_.setPump([this] { scheduler_->update(0); });
        platform::ui::Application::instance().setScreen({667, 375}, 2);
        game_ = platform::ui::Window::create({0, 0, 667, 375});
        game_->setRootViewController(std::make_shared<platform::ui::ViewController>());
        game_->makeKeyAndVisible();
        view_ = makeView();
    }

    void TearDown() override {
        // A scripted reply no request took: the moment the test wrote it for never came.
        if (server_.pid() > 0) EXPECT_EQ(control("/__script"), "[]") << "scripted replies never played";
        view_.reset();
        game_.reset();
        engine::network::HttpClient::getInstance()->stop();
        engine::setEngineScheduler(nullptr);
        platform::net::setOpenSocketHook(nullptr);
        unsetenv("GAMEBOX_WEB_HOST");
        sdk::net::Endpoints::reload(scratch_ + "/none");
        sdk::gamebox::ShareVale::distroyInstance();
        sdk::gamebox::AccountSession::reset();
        std::error_code error;
        std::filesystem::remove_all(scratch_, error);
        EXPECT_TRUE(testsupport::lookup::strays().empty());
        EXPECT_TRUE(testsupport::lookup::refusedSockets().empty());
    }

    // A panel from its interface file, centred on the game, in mode 0, as the
    // login screen shows it.
    std::shared_ptr<sdk::gamebox::OVLoginView> makeView() {
        if (view_) view_->removeFromSuperview();
        auto view = sdk::gamebox::OVLoginView::loadFromNib();
        EXPECT_TRUE(view);
        if (!view) return view;
        view->setCenter({333.5, 187.5});
        game_->rootViewController()->view()->addSubview(view);
        view->setDelegate(recorder_);
        view->setUsingStyle(0);
        return view;
    }

    // Pumps the engine queue (and the driver's loop) until `done` or 15 s.
    bool waitFor(const std::function<bool()>& done) { return driver_.waitUntil(done, 15); }

    std::string control(const std::string& path, const std::string& body = "") {
        sdk::net::SdkRequestOptions options;
        if (!body.empty()) {
            options.method = "POST";
            options.body = body;
        }
        std::optional<sdk::net::SdkResponse> answer;
        sdk::net::SdkRequest::send(server_.url(path), options,
                                   [&](const sdk::net::SdkResponse& r) { answer = r; });
        waitFor([&] { return answer.has_value(); });
        return answer ? answer->body : std::string();
    }
    void script(const std::string& path, const std::string& replies) {
        control("/__script", R"({"path": "/sdkapicoupon/)" + path + R"(", "replies": )" + replies + "}");
    }
    // The API requests the server decoded, in order, for one path (or all).
    std::vector<platform::Value> requests(const std::string& path = "") {
        std::vector<platform::Value> out;
        auto log = platform::Value::fromJson(control("/__log"));
        if (!log) return out;
        for (size_t i = 0; i < log->size(); ++i) {
            const std::string& p = log->at(i).get("path").asText();
            if (p.rfind("/sdkapicoupon/", 0) != 0) continue;
            if (path.empty() || p == "/sdkapicoupon/" + path) out.push_back(log->at(i));
        }
        return out;
    }
    bool waitForRequest(const std::string& path, size_t count = 1) {
        for (int i = 0; i < 100; ++i) {
            if (requests(path).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The texts of the toasts shown now, the newest first.
    std::vector<std::string> toasts() const {
        std::vector<std::string> out;
        for (const auto& box : driver_.liveToasts())
            if (!box->subviews().empty())
                if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(box->subviews()[0]))
                    out.push_back(label->text());
        return out;
    }
    // Lets every toast fade out and leave.
    void clearToasts() { driver_.advance(2.5); }

    // A button of the panel by its name.
    std::shared_ptr<platform::ui::Button> button(const std::string& name) const {
        return std::dynamic_pointer_cast<platform::ui::Button>(driver_.findByName(name));
    }

    std::shared_ptr<platform::ui::TextInputView> firstResponder() const {
        return platform::ui::Keyboard::instance().firstResponder();
    }

    std::shared_ptr<engine::Scheduler> scheduler_;
    std::string scratch_;
    testsupport::Peer server_;
    platform::ui::TestDriver driver_;
    std::shared_ptr<platform::ui::Window> game_;
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::shared_ptr<sdk::gamebox::OVLoginView> view_;
};

} // namespace logintest
