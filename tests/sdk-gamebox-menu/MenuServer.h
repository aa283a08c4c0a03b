#pragma once
// The account fixture (the fake platform on 127.0.0.1, a bundle with
// "OV.plist" and the SDK's resource bundle, the user defaults in a scratch
// folder, a landscape game window) plus what the floating button needs: the
// web-image loader fetching through the engine's HTTP client, manual clocks
// for the play-time ticks and the wall clock, and a clean registry.

#include "../sdk-gamebox-net/AccountServer.h"
#include "engine/network/HttpClient.h"
#include "platform/device/DeviceProfile.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImageLoader.h"
#include "sdk/gamebox/account/OVGameOverView.h"
#include "sdk/gamebox/menu/OVSuspendVC.h"
#include "sdk/gamebox/menu/PlayTimeLimit.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <atomic>

namespace gbtest {

class MenuServer : public AccountServer {
protected:
    static constexpr double kEpoch = 1700000000; // the wall clock at the start

    void SetUp() override {
        AccountServer::SetUp();
        std::filesystem::copy(testsupport::sourceFile("sdk/gamebox/resources/DEROD.bundle"),
                              scratch_ / "App.app/DEROD.bundle", std::filesystem::copy_options::recursive);
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::REZHelperBtn::resetShared();
        fetches_ = std::make_shared<std::atomic<int>>(0);
        auto fetches = fetches_;
        platform::ui::WebImageLoader::reset();
        platform::ui::WebImageLoader::setFetcher([fetches](const std::string& url,
                                                            std::function<void(bool, std::string)> done) {
            ++*fetches;
            auto* request = new engine::network::HttpRequest();
            request->setUrl(url);
            request->setRequestType(engine::network::HttpRequest::Type::GET);
            request->setResponseCallback([done](engine::network::HttpClient*, engine::network::HttpResponse* r) {
                int64_t code = r->getResponseCode();
                bool ok = r->isSucceed() && code >= 200 && code < 300;
                auto* body = r->getResponseData();
                done(ok, ok ? std::string(body->data(), body->size()) : std::string());
            });
            engine::network::HttpClient::getInstance()->sendImmediately(request);
            request->release();
        });
        tickClock_ = std::make_shared<platform::ManualClock>();
        sdk::gamebox::PlayTimeLimit::setTickClock(tickClock_);
        wall_ = std::make_shared<std::atomic<double>>(kEpoch);
        auto wall = wall_;
        sdk::gamebox::PlayTimeLimit::setWallClock([wall] { return wall->load(); });
        sdk::gamebox::NSStringURLEncode::setClockForTesting([wall] { return wall->load(); });
    }
    void TearDown() override {
        sdk::gamebox::REZHelperBtn::resetShared();
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::PlayTimeLimit::setTickClock(nullptr);
        sdk::gamebox::PlayTimeLimit::setWallClock(nullptr);
        sdk::gamebox::NSStringURLEncode::setClockForTesting(nullptr);
        platform::ui::WebImageLoader::reset();
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::defaults());
        AccountServer::TearDown();
    }

    // A device with this bottom inset, and the screen in points.
    void useScreen(platform::ui::Size size, double bottomInset = 0) {
        auto profile = platform::DeviceProfile::defaults();
        profile.safeAreaBottom = float(bottomInset);
        platform::DeviceProfile::setCurrent(profile);
        platform::ui::Application::instance().setScreen(size, 2);
        game_->setFrame({0, 0, size.width, size.height});
    }

    // What the login screen does after a login: the button made or shown,
    // the played account session ("u1" unless one is played already), the
    // failure callback, the reply, the countdown.
    std::shared_ptr<sdk::gamebox::REZHelperBtn> login(const sdk::gamebox::LoginResult& result = {},
                                                      sdk::gamebox::REZHelperBtn::FailedBlock failed = {}) {
        if (!sdk::gamebox::AccountSession::played()) playAs("u1");
        auto button = sdk::gamebox::REZHelperBtn::shared();
        button->setSession(sdk::gamebox::AccountSession::played());
        if (sdk::gamebox::REZHelperBtn::isCreate())
            sdk::gamebox::REZHelperBtn::show();
        else
            button->create();
        button->setFailedBlock(std::move(failed));
        button->setLoginData(result);
        button->startTimer();
        driver_.settle();
        return button;
    }

    // The requests to one API path the server has seen.
    size_t countOf(const std::string& path) {
        auto seen = requests();
        size_t n = 0;
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen.at(i).get("path").asText() == "/sdkapicoupon/" + path) ++n;
        return n;
    }

    // The play-time notices over the game.
    size_t notices() const {
        size_t n = 0;
        for (const auto& view : game_->subviews())
            if (std::dynamic_pointer_cast<sdk::gamebox::OVGameOverView>(view)) ++n;
        return n;
    }

    platform::ui::Point windowCenter() const {
        auto window = sdk::gamebox::REZHelperBtn::shared()->window();
        return window ? window->center() : platform::ui::Point{-1, -1};
    }

    std::shared_ptr<std::atomic<int>> fetches_;
    std::shared_ptr<platform::ManualClock> tickClock_;
    std::shared_ptr<std::atomic<double>> wall_;
};

} // namespace gbtest
