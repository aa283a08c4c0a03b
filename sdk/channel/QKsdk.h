#pragma once
// The aggregation channel class ("QKsdk"): hands initialisation, login,
// logout, payment, role data and the lifecycle and URL calls to the
// aggregation package stand-in (AggregationPackage) and turns the package's
// four notifications into the DataSDK result callbacks. Initialisation
// blocks for 2 s (an injectable sleep), takes the channel id from the
// package's configuration ("com.torvell.channel", else "1200"), observes the
// package (once per process: a start after a failed one adds no second
// set of observers), and hides the last window's game view for 2 s, then fades it in over 2 s
// (the image "splash1" over it for channels 1208, 1227, 1281, 1310, 1335).
// Main thread only.

#include "sdk/channel/QxChannelSDK.h"

#include <functional>
#include <string>

namespace platform {
struct Notification;
}

namespace sdk {

class QKsdk : public QxChannelSDK {
public:
    static constexpr const char* kVersion = "2.4.6";
    static constexpr const char* kDefaultChannelId = "1200";

    // The shared instance that observes the package.
    static QKsdk& defaultInstance();

    // How initialisation waits its 2 s (tests: a function that does not sleep).
    static void setSleep(std::function<void(double seconds)> sleep);
    // Tests: stops the observers, so that the next initialisation observes anew.
    static void stopObserving();

    int32_t SdkInit(sdkInitConfigure& config, const LaunchOptions& options) override;
    int32_t SdkLogin() override;
    int32_t SdkLogout() override;
    int32_t SdkPay(sdkpayinfo& order, sdkroleinfo& role) override;
    void SdkSetdata(const std::string& roleJson, bool isCreate, bool levelUp) override;

    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override;
    void didReceiveRemoteNotification(const LaunchOptions& userInfo) override;
    bool handleOpenURL(const std::string& url) override;
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation) override;
    bool openURL(const std::string& url, const LaunchOptions& options) override;
    uint64_t supportedInterfaceOrientationsForWindow() override;

    void aggregatorInitResult(const platform::Notification& notification);
    void aggregatorLoginResult(const platform::Notification& notification);
    void aggregatorLogoutResult(const platform::Notification& notification);
    void aggregatorRechargeResult(const platform::Notification& notification);

    // The joined pass-through's escape: letters, digits and "-_.~*?" stay,
    // every other UTF-8 byte becomes %XX, then "%20" becomes "+".
    static std::string escapePassThrough(const std::string& text);
    // The splash image of a channel id ("" for none).
    static std::string splashImageName(const std::string& channelId);
};

} // namespace sdk
