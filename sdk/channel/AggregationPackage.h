#pragma once
// Stand-in for the channel login and payment aggregation package: the shell
// hands it every lifecycle, remote-notification and URL call first. It
// records what it is asked and answers as the shell expects (its answers are
// not used). Main thread only.

#include "sdk/channel/LaunchOptions.h"

#include <string>

namespace sdk {

class AggregationPackage {
public:
    static AggregationPackage& instance();

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void didReceiveRemoteNotification(const LaunchOptions& userInfo);
    bool handleOpenURL(const std::string& url);
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    bool openURL(const std::string& url, const LaunchOptions& options);
    bool continueUserActivity(const std::string& activityType);
    int supportedInterfaceOrientationsForWindow();
};

} // namespace sdk
