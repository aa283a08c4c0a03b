#pragma once
// The game-box SDK's entry for the code that hosts it (the channel adapter,
// AggregatorChannel.h): login, logout, the role report, payment, the
// payment app's return URL and the allowed orientations. Class operations
// only and no state of its own; each forwards to the screen or call that does
// the work and adapts the callbacks' argument types. What persists is the
// role record ("roleInfo") and the login style, both in the user defaults.
//
// Threads: main thread only.

#include "platform/foundation/Value.h"
#include "sdk/channel/LaunchOptions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sdk::gamebox {

class OrvikSDK {
public:
    using Text = std::optional<platform::Value>;
    // Login time, account name, sign and real-name status, as the login
    // screen reports them (the chosen sub-account's).
    using LoginSuccess = std::function<void(const Text& loginTime, const Text& userName, const Text& sign,
                                            const Text& rzStatus)>;
    // The code text as its integer value (the menu's logout gives -9).
    using LoginFailed = std::function<void(int64_t code, const std::string& message)>;
    // The floating menu's logout after the login.
    using LoggedOut = std::function<void()>;
    // 1 the server took the role, 0 the upload failed, 2 the role was
    // incomplete and nothing was sent.
    using RoleBlock = std::function<void(int64_t status)>;
    using PaySuccess = std::function<void(const std::string& message, const std::string& amount)>;
    using PayFailed = std::function<void(const std::string& message, int64_t code, const std::string& amount)>;
    // A payment whose outcome the client cannot know (the platform may have
    // charged it); without one it reaches PayFailed with the code -1.
    using PayUnknown = std::function<void(const std::string& message, const std::string& amount)>;

    // Role report statuses.
    static constexpr int64_t kRoleUploadFailed = 0;
    static constexpr int64_t kRoleAccepted = 1;
    static constexpr int64_t kRoleIncomplete = 2;

    // Our HTTP layer keeps no response cache: only the sizes are recorded.
    static void didFinishLaunching();
    static uint64_t urlCacheMemoryCapacity();
    static uint64_t urlCacheDiskCapacity();

    // Opens the login screen (OVAlterLoginVC). `failed` hears refused logins
    // (the platform's code, whatever it reads as); the menu's logout goes to
    // `loggedOut` when one is given, else to `failed` as -9.
    static void loadLoginViewResultSuccess(LoginSuccess success, LoginFailed failed, LoggedOut loggedOut = {});
    // The logout steps (logOutOfGameBox: button hidden, countdown cancelled,
    // "login/logout", loginStyle 2).
    static void LoginOut();
    // Stores the role under "roleInfo" and uploads it ("User/setRole") for
    // the played account session; with none played it answers 0 and
    // neither stores nor sends. The answer of an upload whose session ended
    // meanwhile only logs.
    static void SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                          const std::string& roleLevel, const std::string& zoneId,
                                          const std::string& zoneName, const std::string& attach, RoleBlock block);
    // Opens the pay centre (OVNewPayVC) for the order.
    static void loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                      const std::string& serverid, const std::string& productName,
                                      const std::string& productDesc, const std::string& attach,
                                      PaySuccess success, PayFailed faild, PayUnknown unknown = nullptr);

    // A payment app's return ("OrvikAliPayScheme<game id>://safepay...")
    // goes to its client and the result to the app-pay bridge; every other
    // URL is ignored. The three forms behave alike.
    static void handleOpenURL(const std::string& url);
    static void openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    static void openURL(const std::string& url, const sdk::LaunchOptions& options);
    // Whether the URL is a payment app's return for this game.
    static bool isPaymentReturn(const std::string& url);

    // From Info.plist's "UISupportedInterfaceOrientations": 26 portrait and
    // landscape, 2 portrait only, else 24 (landscape).
    static uint64_t supportedInterfaceOrientationsForWindow();
};

} // namespace sdk::gamebox
