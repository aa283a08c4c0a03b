#pragma once
// A launch of AppController against the stand-ins, on a manual clock: the
// channel SDK stand-in answers on the test's run loop (or not at all), script
// strings are recorded instead of evaluated, and every recorded SDK call, the
// service class's calls and the native application's calls land in one list
// in the order they happened.

#include "app/AppController.h"
#include "app/SDKService.h"
#include "app/SDKWrapper.h"
#include "engine/application/Application.h"
#include "platform/device/DeviceProfile.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/TestDriver.h"
#include "sdk/channel/CallRecorder.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/StandInChannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace launchtest {

// Every event of the run, "Object.operation".
std::vector<std::string>& events();

// The native application object, with a real headless GL view.
class RecordingApplication : public engine::Application {
public:
    RecordingApplication(int width, int height, engine::ApplicationSettings settings)
        : engine::Application("Game", width, height, std::move(settings)) {}
    ~RecordingApplication() override { events().push_back("application.deleted"); }
    bool applicationDidFinishLaunching() override {
        events().push_back("application.applicationDidFinishLaunching");
        return true;
    }
    void applicationDidEnterBackground() override { events().push_back("application.applicationDidEnterBackground"); }
    void applicationWillEnterForeground() override {
        events().push_back("application.applicationWillEnterForeground");
    }
};

class LaunchFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the controller is given; `withApplication` makes a RecordingApplication.
    app::AppControllerSettings settings(bool withApplication = false);
    // A controller launched with these answers of the channel stand-in.
    app::AppController& launch(sdk::StandInChannel::Answers answers, bool withApplication = false);
    void turn() { loop.runOnce(); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::RunLoop loop{clock};
    std::unique_ptr<platform::ui::TestDriver> driver;
    std::unique_ptr<app::SDKWrapper> wrapper;
    std::unique_ptr<app::AppController> controller;
    std::vector<std::string> scripts;
    std::string bundleDirectory;
};

} // namespace launchtest
