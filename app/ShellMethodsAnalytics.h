#pragma once
// The class methods of `RootViewController` that report to the analytics
// client. Each report is queued on the main queue and made there, after the
// script's call has returned. Main thread only.

#include <optional>
#include <string>
#include <vector>

namespace app {

class ShellMethodsAnalytics {
public:
    // item, count, level (unused), total price.
    static void virtualCost(const std::vector<std::string>& a);
    // quest, status "0" / "1" / "2" (anything else reports nothing), type.
    static void setQuest(const std::vector<std::string>& a);
    // event name, JSON text of its data.
    static void diyEvent(const std::string& name, const std::string& json);
    // The JSON object's text in normal form, or nullopt when the text is not a JSON object.
    static std::optional<std::string> dictionaryWithJsonString(const std::string& json);
    // server id, server name, role id, role name, level, creation time, age.
    static void submitRoleInfo(const std::vector<std::string>& a);
    // account id, account type, gender, age, server id, role.
    static void createRoleInfo(const std::vector<std::string>& a);
    // order, payment type, currency type, currency amount, virtual coins,
    // item name, level, item amount.
    static void callPayInfo(const std::vector<std::string>& a);
};

} // namespace app
