#pragma once
// The class methods of `AppController` that scripts call by name through
// the class-method bridge: login and account, the role, payment and chat
// reports to the publisher SDK, the local IP address, the clipboard, URL
// opening and the new-version dialog. Registered with the bridge by
// ShellMethodsRegistration.cpp. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

class ShellMethods {
public:
    // Shows a toast while a login is running; starts one when the channel
    // has started, else leaves it pending until it has.
    static void login();
    static void logout();
    static void switchAccount();
    static void exitGame() {}

    static std::string getSid();
    static std::string getUid();
    static std::string getUserName();
    static std::string getChannelType();

    enum class RoleReport { Create, Submit, LevelUp };
    // a1 server id, a2 server name, a3 role id, a4 role name, a5 level,
    // a6 creation time, a7 vip level, a8 balance.
    static void reportRole(RoleReport kind, const std::vector<std::string>& a);
    // goods id, product name, cp order id, count, amount, extras.
    static void pay(const std::vector<std::string>& a);
    // chat type, map id, map name, group id, group name, chat role id,
    // chat role name, content.
    static void reportChat(const std::vector<std::string>& a);

    // The address of the first of the device's interface names, then the
    // configured Linux names, that has one of the asked version; "0.0.0.0"
    // when none has. The other version is never consulted.
    static std::string getIPAddress(bool preferIPv4);
    // "name/ipv4" or "name/ipv6" -> address; nullopt when there is none.
    static std::optional<std::map<std::string, std::string>> getIPAddresses();
    // The lookup order for one version over a given address map.
    static std::string pickIPAddress(const std::map<std::string, std::string>& addresses, bool preferIPv4,
                                     const std::vector<std::string>& linuxNames);

    static void showDownLoadNewVersionDialog(const std::string& title, const std::string& content,
                                             const std::string& buttonName, const std::string& appUrl);
    static void openUrl(const std::string& url);
    static std::string getClipText();
    static void setClipText(const std::string& text);

    // The client IP of the chat reports, looked up at the first one (tests).
    static void resetClientIp();
};

} // namespace app
