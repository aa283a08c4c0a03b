#pragma once
// Stand-in for the channel login and payment aggregation package. The shell
// hands it every lifecycle, remote-notification and URL call first; QKsdk
// drives it for initialisation, login, logout, payment and role data. It
// drives the channel adapter named by its configuration
// ("aggregator-config.json" in the bundle: "com.torvell.channel",
// "adapterClass" (default "AggregatorChannel") and the channel's
// orientation keys, all texts) and turns the adapter's notifications into
// its own: init and logout pass on "error"; a login success carries
// "user_token" (the adapter's session id); a recharge carries the package's
// own order id ("orderId", as the adapter names it, else the payment under
// way's) and the game's ("cpOrderId"), with the adapter's
// "error" -31 (failed) turned into -400. It verifies no login with a
// service of its own (there is none here). Every call is recorded
// (CallRecorder) without identifiers.
//
// Main thread only: the adapter answers on it and the package posts its
// notifications synchronously there.

#include "sdk/channel/AggregatorTypes.h"
#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sdk {

class AggregatorChannelAdapter;

class AggregationPackage {
public:
    static AggregationPackage& instance();

    // The configuration's text under `key`, or nothing.
    std::optional<std::string> configValue(const std::string& key) const;
    // Makes the adapter (once per process; later calls use the same one) and
    // initialises it with the configuration.
    void initWithConfigure(const AggregatorInitConfigure& configure, const LaunchOptions& options);
    void login();
    void logout();
    std::string userId() const;
    std::string userNick() const;
    int channelType() const { return 977; }
    // The adapter's result; -1 without an adapter.
    int32_t pay(const AggregatorPayOrderInfo& order, const AggregatorGameRoleInfo& role);
    void updateRoleInfo(const AggregatorGameRoleInfo& role, bool isCreate);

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

    AggregatorChannelAdapter* adapter() const { return _adapter.get(); }
    // Tests: forgets the adapter and stops observing it.
    void reset();

private:
    AggregationPackage() = default;
    void observeAdapter();

    std::unique_ptr<AggregatorChannelAdapter> _adapter;
    bool _observing = false;
    int _orders = 0;
    std::string _orderId, _cpOrderId; // of the payment under way
};

} // namespace sdk
