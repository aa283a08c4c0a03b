#pragma once
// The service classes of the bundle's "project.json": the entries of
// "serviceClassPath" (dotted names; the part after the last '.' names the
// class), made once, in file order, and given every lifecycle call in that
// order. A name that names no registered class is logged and skipped.
// A missing or malformed file gives no services (logged).
// Main thread only.

#include "app/SDKService.h"
#include "sdk/channel/LaunchOptions.h"

#include <memory>
#include <string>
#include <vector>

namespace app {

class SDKWrapper {
public:
    // The process's one wrapper, loading "project.json" from the bundle the
    // first time it is asked for.
    static SDKWrapper& getInstance();

    // A wrapper over the given file contents (tests, or a bundle read elsewhere).
    static std::unique_ptr<SDKWrapper> fromProjectJson(const std::string& json);

    const std::string& name() const { return _name; }
    const std::vector<std::unique_ptr<SDKService>>& sdkClasses() const { return _sdkClasses; }

    void applicationDidFinishLaunchingWithOptions(const sdk::LaunchOptions& options);
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();

private:
    SDKWrapper() = default;
    void loadSDKClass(const std::string& json);

    std::string _name;
    std::vector<std::unique_ptr<SDKService>> _sdkClasses;
};

} // namespace app
