/*
 * Carries out the account, report, address, clipboard and URL calls that scripts make. Script
 * arguments arrive as a list of strings and are copied by position into the SDK's shared role,
 * payment and chat objects, which are then handed over or read by the SDK call that follows. Login
 * depends on flags kept by the host, and what must run later or be shown goes through the host
 * too. The address lookup takes a snapshot of the network interfaces and picks one entry by a
 * fixed order of names.
 */
#include "app/ShellMethods.h"

#include "app/ShellMethodsHost.h"
#include "app/ShellMethodsNumbers.h"
#include "engine/foundation/Log.h"
#include "platform/device/Clipboard.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"

namespace app {

namespace {

// The client IP is kept for the process once the first chat report found it.
std::optional<std::string> s_clientIp;

// Lets a script pass fewer arguments than expected: a missing one reads as empty. The result
// refers into the list or to the static string, so it must not outlive the list.
const std::string& arg(const std::vector<std::string>& a, size_t i) {
    static const std::string empty;
    return i < a.size() ? a[i] : empty;
}

} // namespace

// Three outcomes, tested in this order: a login already running is only reported, a channel that
// has not started makes the request pending, and otherwise the SDK is called.
void ShellMethods::login() {
    ShellMethodsHost& host = ShellMethodsHost::current();
    ShellMethodsHost::LaunchFlags& flags = *host.flags;
    if (flags.loginRunning) {
        engine::log("正在登录中稍后尝试");
        host.showToast("正在登录中稍后尝试", "bottom", 3.0);
        return;
    }
    if (!flags.channelInitialised) {
        // Started by the launch sequence once the channel reports its start;
        // after a failed start, the channel is asked to start again.
        flags.loginPending = true;
        host.restartChannelInit();
        return;
    }
    // Set before the call: a channel that answers inside it clears it there.
    flags.loginRunning = true;
    // Zero means started, and the flag then stays up. On any other result it is lowered here, or
    // each later login would stop at the toast above.
    int32_t result = sdk::DataSDK::defaultInstance().login();
    if (result != 0) {
        flags.loginRunning = false;
        engine::log("login was not started: %d", result);
        return;
    }
    engine::log("调用登录");
}

void ShellMethods::logout() {
    int32_t result = sdk::DataSDK::defaultInstance().logout();
    if (result == 0) {
        engine::log("调用注销");
    } else {
        engine::log("logout was not started: %d", result);
    }
}

// The same SDK call as logout, told apart only in the log; no login is started from here.
void ShellMethods::switchAccount() {
    int32_t result = sdk::DataSDK::defaultInstance().logout();
    if (result == 0) {
        engine::log("调用switchAccount");
    } else {
        engine::log("switchAccount was not started: %d", result);
    }
}

// These four ask the SDK on each call and keep no copy, so the answer follows the account of the
// moment.
std::string ShellMethods::getSid() { return sdk::DataSDK::defaultInstance().userToken(); }
std::string ShellMethods::getUid() { return sdk::DataSDK::defaultInstance().uid(); }
std::string ShellMethods::getUserName() { return sdk::DataSDK::defaultInstance().userNick(); }
std::string ShellMethods::getChannelType() { return sdk::DataSDK::defaultInstance().channelId(); }

void ShellMethods::reportRole(RoleReport kind, const std::vector<std::string>& a) {
    engine::log("%s", kind == RoleReport::Create ? "createRoleInfo"
                      : kind == RoleReport::Submit ? "submitRoleInfo"
                                                   : "lvUpInfo");
    // This is the shared role object that pay also passes on, so the values set here remain in
    // place for later payments.
    sdk::sdkroleinfo& role = sdk::sdkroleinfo::defaultInstance();
    role.setServerId(arg(a, 0));
    role.setServerName(arg(a, 1));
    // The script sends the role id before the name, and the creation time before the VIP level;
    // the indexes matter here, not the order of the lines.
    role.setGameRoleName(arg(a, 3));
    role.setGameRoleID(arg(a, 2));
    role.setGameUserLevel(arg(a, 4));
    role.setVipLevel(arg(a, 6));
    role.setGameRoleCTime(arg(a, 5));
    role.setGameUserBalance(arg(a, 7));
    role.setPartyName("无帮派");
    role.setGameRolePower("1");
    // The two booleans mark creation and level-up. A plain submit sends both as false.
    sdk::DataSDK::defaultInstance().updateRoleInfoWith(role, kind == RoleReport::Create, kind == RoleReport::LevelUp);
}

void ShellMethods::pay(const std::vector<std::string>& a) {
    engine::log("pay");
    // The scripts rely on a payment going out even with a bad number: it
    // becomes 0, as before, but no longer silently.
    if (!ShellMethodsNumbers::isInteger(arg(a, 3))) engine::log("pay: the count is not a number");
    if (!ShellMethodsNumbers::isInteger(arg(a, 4))) engine::log("pay: the amount is not a number");
    // The shared order is filled anew each time; every field set here is overwritten, so a missing
    // argument does not leave the previous order's value behind.
    sdk::sdkpayinfo& order = sdk::sdkpayinfo::defaultInstance();
    order.setGoodsID(arg(a, 0));
    order.setProductName(arg(a, 1));
    order.setCpOrderID(arg(a, 2));
    order.setCount(ShellMethodsNumbers::intValue(arg(a, 3)));
    order.setAmount(ShellMethodsNumbers::intValue(arg(a, 4)));
    order.setCallbackUrl("");
    order.setExtrasParams(arg(a, 5));
    sdk::DataSDK::defaultInstance().payOrderInfo(order, sdk::sdkroleinfo::defaultInstance());
}

void ShellMethods::reportChat(const std::vector<std::string>& a) {
    // The address is an identifier: looked up, never logged.
    if (!s_clientIp) s_clientIp = getIPAddress(true);
    std::vector<std::string> args = a;
    // Pads or cuts to exactly eight entries, so the fixed indexes 0 to 7 in the queued function
    // are valid for any script input.
    args.resize(8);
    std::string clientIp = *s_clientIp;
    // The function runs later, so it holds its own copies of the arguments and the address. The
    // shared chat object is filled inside it, right before the report, so that two queued reports
    // cannot mix their fields.
    ShellMethodsHost::current().postToMain([args, clientIp] {
        sdk::sdkchatinfo& chat = sdk::sdkchatinfo::defaultInstance();
        chat.setChatType(args[0]);
        // The content is the last argument, although it is set second.
        chat.setChatContent(args[7]);
        chat.setMapId(args[1]);
        chat.setMapName(args[2]);
        chat.setClientIp(clientIp);
        chat.setGroupId(args[3]);
        chat.setGroupName(args[4]);
        chat.setChat_role_id(args[5]);
        chat.setChat_role_name(args[6]);
        // Takes no argument, so the fields above must be set before it.
        sdk::DataSDK::defaultInstance().setChatMonitor();
    });
}

// The next chat report then looks the address up again.
void ShellMethods::resetClientIp() { s_clientIp.reset(); }

std::optional<std::map<std::string, std::string>> ShellMethods::getIPAddresses() {
    auto interfaces = platform::NetworkInterfaces::snapshot();
    if (!interfaces) return std::nullopt;
    return platform::NetworkInterfaces::addressesByKey(*interfaces);
}

// Order of names decides, not order in the map. With "en0/ipv4" and "pdp_ip0/ipv4" both present,
// the cellular entry is returned because its name is tried first.
std::string ShellMethods::pickIPAddress(const std::map<std::string, std::string>& addresses, bool preferIPv4,
                                        const std::vector<std::string>& linuxNames) {
    const std::string suffix = preferIPv4 ? "/ipv4" : "/ipv6";
    // The device's own names first: cellular, then the Wi-Fi and wired ones.
    for (const char* name : {"pdp_ip0", "en2", "en1", "en0"}) {
        auto it = addresses.find(name + suffix);
        if (it != addresses.end()) return it->second;
    }
    for (const std::string& pattern : linuxNames) {
        // The map is sorted by key, so when several interfaces match one pattern the first by key
        // wins. An earlier pattern beats a later one whatever the keys.
        for (const auto& [key, address] : addresses) {
            // Keeps only keys that end in the asked version and have a name before it. The length
            // test comes first, so that the subtraction cannot wrap around.
            if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) {
                continue;
            }
            // The pattern is matched against the bare name: "wlan0/ipv4" has 10 characters, the
            // suffix 5, which leaves "wlan0".
            if (platform::NetworkInterfaces::nameMatches(pattern, key.substr(0, key.size() - suffix.size()))) {
                return address;
            }
        }
    }
    return "0.0.0.0";
}

std::string ShellMethods::getIPAddress(bool preferIPv4) {
    auto addresses = getIPAddresses();
    if (!addresses) return "0.0.0.0";
    return pickIPAddress(*addresses, preferIPv4, platform::DeviceProfile::current().ipInterfaces);
}

void ShellMethods::showDownLoadNewVersionDialog(const std::string& title, const std::string& content,
                                                const std::string& buttonName, const std::string& appUrl) {
    ShellMethodsHost& host = ShellMethodsHost::current();
    // The URL is captured by value because the button may be pressed after this call has returned.
    // The host is asked for again at that time.
    host.showAlert(title, content, buttonName, [appUrl] { ShellMethodsHost::current().openURL(appUrl); });
}

void ShellMethods::openUrl(const std::string& url) { ShellMethodsHost::current().openURL(url); }

std::string ShellMethods::getClipText() { return platform::Clipboard::getText(); }

void ShellMethods::setClipText(const std::string& text) { platform::Clipboard::setText(text); }

} // namespace app
