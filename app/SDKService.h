#pragma once
// A service class named in the bundle's "project.json" ("serviceClassPath"):
// made by name through platform::ClassRegistry and given the application's
// launch and lifecycle calls. Each call does nothing unless the service
// overrides it (a class that does not respond to it).
//
//     class MyService : public app::SDKService { ... };
//     PLATFORM_REGISTER_CLASS(MyService, app::SDKService);   // in MyService.cpp
//
// Main thread only.

#include "sdk/channel/LaunchOptions.h"

namespace app {

class SDKService {
public:
    virtual ~SDKService() = default;

    virtual void applicationDidFinishLaunchingWithOptions(const sdk::LaunchOptions& options) {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillTerminate() {}
};

} // namespace app
