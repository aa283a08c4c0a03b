/*
 * Sets up what an AppController is launched against and gathers what happens there into one
 * process-wide list. The service class, the call recorder's listener and the application factory
 * all append to events(), so a test can check the order across them by comparing a single vector.
 * SetUp comes first, because settings() hands the controller a raw pointer to the wrapper and the
 * path of the bundle folder made there. launch() then installs the channel's answers, builds the
 * controller and runs its launch method.
 */
#include "LaunchFixture.h"

#include "platform/runtime/ClassRegistry.h"
#include "engine/files/FileUtils.h"
#include "tests/support/InfoPlistFile.h"
#include "tests/support/Spawn.h"
#include "sdk/channel/sdkuserinfo.h"

#include <rapidjson/document.h>

#include <filesystem>

namespace launchtest {

std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

namespace {

// A service class of "project.json" that takes part of the lifecycle.
class MyService : public app::SDKService {
public:
    void applicationDidFinishLaunchingWithOptions(const sdk::LaunchOptions&) override {
        events().push_back("MyService.applicationDidFinishLaunchingWithOptions");
    }
    void applicationDidBecomeActive() override { events().push_back("MyService.applicationDidBecomeActive"); }
    void applicationWillResignActive() override { events().push_back("MyService.applicationWillResignActive"); }
    void applicationDidEnterBackground() override { events().push_back("MyService.applicationDidEnterBackground"); }
    void applicationWillEnterForeground() override {
        events().push_back("MyService.applicationWillEnterForeground");
    }
    void applicationWillTerminate() override { events().push_back("MyService.applicationWillTerminate"); }
};

// Registered under its bare name: the path "a.b.MyService" in the project JSON finds it by the
// part after the last dot.
PLATFORM_REGISTER_CLASS(MyService, app::SDKService);

} // namespace

void LaunchFixture::SetUp() {
    events().clear();
    app::AppController::launchState() = {};
    platform::DeviceProfile::setCurrent(platform::DeviceProfile::defaults());
    sdk::sdkuserinfo::defaultInstance().setSdkChannelId("1000");
    driver = std::make_unique<platform::ui::TestDriver>(loop, clock);
    wrapper = app::SDKWrapper::fromProjectJson(R"({"serviceClassPath": ["a.b.MyService"]})");
    // Its own folder: a splash written by one test process is no other's.
    bundleDirectory = testsupport::tempPath("launch-bundle/");
    std::filesystem::create_directories(bundleDirectory);
    // The channel class of the bundle: the stand-in, with the test's answers.
    testsupport::writeInfoPlist(bundleDirectory, {{"channelsdkname", "StandInChannel"}});
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(bundleDirectory);
    // Purged after the root has changed, so that no entry cached under an earlier root is used.
    engine::FileUtils::getInstance()->purgeCachedEntries();
    sdk::CallRecorder::instance().clear();
    // Turns a recorded JSON line into "object.op". A failed ASSERT leaves just this lambda: the
    // line is reported and adds no event, and the test goes on.
    sdk::CallRecorder::instance().setListener([](const std::string& line) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        ASSERT_TRUE(doc.IsObject()) << line;
        events().push_back(std::string(doc["object"].GetString()) + "." + doc["op"].GetString());
    });
}

void LaunchFixture::TearDown() {
    // The controller holds raw pointers to the wrapper and the loop, so it goes while they and the
    // driver still exist.
    controller.reset();
    std::error_code ignored;
    std::filesystem::remove_all(bundleDirectory, ignored);
    sdk::CallRecorder::instance().setListener(nullptr);
    sdk::StandInChannel::clearAnswers();
    driver.reset();
}

app::AppControllerSettings LaunchFixture::settings(bool withApplication) {
    app::AppControllerSettings s;
    s.runLoop = &loop;
    s.sdkWrapper = wrapper.get();
    s.bundleDirectory = bundleDirectory;
    s.evaluateScript = [this](const std::string& script) { scripts.push_back(script); };
    // The flag is captured by value because the factory runs after settings() has returned. The
    // event is added before the null return, so "application.made" means asked for, not created.
    s.makeApplication = [withApplication](int width, int height,
                                          engine::ApplicationSettings appSettings) -> engine::Application* {
        events().push_back("application.made");
        if (!withApplication) return nullptr;
        return new RecordingApplication(width, height, std::move(appSettings));
    };
    return s;
}

app::AppController& LaunchFixture::launch(sdk::StandInChannel::Answers answers, bool withApplication) {
    // The answers must be in place first, since the launch itself starts the channel.
    sdk::StandInChannel::useAnswers(answers, &loop);
    controller = std::make_unique<app::AppController>(settings(withApplication));
    controller->applicationDidFinishLaunchingWithOptions();
    return *controller;
}

} // namespace launchtest
