#pragma once
// The runtime in-process, as game-runtime runs it, on a manual clock: the
// shell's launch (AppController with the real AppDelegate: engine, module
// registration, "jsb-adapter/jsb-builtin.js" then "main.js" of a bundle),
// frames driven by platform::ui::TestDriver, and real time given to the
// outside world (a fake server) between frames. For native tests that need
// what a bundle test cannot reach: a class registered only in the test
// executable (a scripted channel adapter), or native checks beside the
// script's own. The script reports through the bundle harness's
// `test.finish` ("N passed, N failed"); the harness keeps the log.
//
// Needs the app_shell module. Main thread only; one at a time.

#include "app/AppController.h"
#include "engine/files/FileUtils.h"
#include "engine/application/Application.h"
#include "platform/device/DeviceProfile.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace testsupport {

class InProcessRuntime {
public:
    // `bundle`: the bundle folder (ends with '/'); stdout is captured from here on.
    explicit InProcessRuntime(std::string bundle) : bundle_(std::move(bundle)) {
        testing::internal::CaptureStdout();
        capturing_ = true;
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::defaults());
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(bundle_);
        engine::FileUtils::getInstance()->setSearchPaths({});
        engine::FileUtils::getInstance()->purgeCachedEntries();
        driver_ = std::make_unique<platform::ui::TestDriver>(loop_, clock_);
    }
    ~InProcessRuntime() {
        if (controller_) controller_->applicationWillTerminate();
        controller_.reset();
        driver_.reset();
        if (capturing_) testing::internal::GetCapturedStdout();
    }

    // The shell's launch; false when the engine did not start within a few turns.
    bool launch() {
        app::AppControllerSettings settings;
        settings.runLoop = &loop_;
        settings.bundleDirectory = bundle_;
        settings.applicationSettings.onStartFailed = [this](const std::string&) { startFailed_ = true; };
        controller_ = std::make_unique<app::AppController>(std::move(settings));
        controller_->applicationDidFinishLaunchingWithOptions();
        for (int i = 0; i < 5 && !startFailed_; ++i) loop_.runOnce();
        return !startFailed_ && controller_->application() != nullptr;
    }

    // Frames of virtual time, each followed by a little real time for
    // requests in flight, until `done` holds or `seconds` of real time pass.
    bool runUntil(const std::function<bool()>& done, double seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            driver_->advance(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) driver_->advance(1.0 / 60);
    }

    // The log so far (standard output since the harness was made).
    const std::string& log() {
        if (capturing_) {
            log_ += testing::internal::GetCapturedStdout();
            testing::internal::CaptureStdout();
        }
        return log_;
    }
    // Whether the bundle's test.finish printed its line, and its counts.
    bool finished(int* passed, int* failed) {
        std::smatch m;
        const std::string& text = log();
        static const std::regex line("([0-9]+) passed, ([0-9]+) failed");
        if (!std::regex_search(text, m, line)) return false;
        *passed = std::stoi(m[1]);
        *failed = std::stoi(m[2]);
        return true;
    }

    app::AppController& controller() { return *controller_; }
    platform::ui::TestDriver& driver() { return *driver_; }
    platform::RunLoop& loop() { return loop_; }

private:
    std::string bundle_;
    std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
    platform::RunLoop loop_{clock_};
    std::unique_ptr<platform::ui::TestDriver> driver_;
    std::unique_ptr<app::AppController> controller_;
    bool startFailed_ = false;
    bool capturing_ = false;
    std::string log_;
};

} // namespace testsupport
