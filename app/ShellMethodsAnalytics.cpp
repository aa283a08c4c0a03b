/*
 * Turns lists of script strings into analytics reports. Each method pads its arguments to the
 * length it needs, then queues a function that converts the numbers, fills the report and hands it
 * to the client.
 */
#include "app/ShellMethodsAnalytics.h"

#include "app/ShellMethodsHost.h"
#include "app/ShellMethodsNumbers.h"
#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"
#include "platform/analytics/AnalyticsClient.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>


namespace app {

namespace {

using Numbers = ShellMethodsNumbers;

// Makes the fixed indexes below valid: missing arguments become empty strings and surplus ones are
// cut off.
std::vector<std::string> padded(const std::vector<std::string>& a, size_t n) {
    std::vector<std::string> out = a;
    out.resize(n);
    return out;
}

// The function outlives the caller's arguments, so each report captures its copies by value.
void queue(std::function<void()> report) { ShellMethodsHost::current().postToMain(std::move(report)); }

platform::AnalyticsClient& client() { return platform::AnalyticsClient::instance(); }

} // namespace

void ShellMethodsAnalytics::virtualCost(const std::vector<std::string>& args) {
    auto a = padded(args, 4);
    // The price is the fourth argument; the third is skipped.
    queue([a] { client().economy(a[0], Numbers::intValue(a[1]), Numbers::floatValue(a[3]), "none"); });
}

void ShellMethodsAnalytics::setQuest(const std::vector<std::string>& args) {
    auto a = padded(args, 3);
    queue([a] {
        // Also ensures that the string has one character, so that the digit can be read from it
        // below: "2" gives 2.
        if (a[1] != "0" && a[1] != "1" && a[1] != "2") return;
        client().quest(a[0], a[1][0] - '0', a[2]);
    });
}

std::optional<std::string> ShellMethodsAnalytics::dictionaryWithJsonString(const std::string& json) {
    rapidjson::Document doc;
    if (!engine::parseJson(json, doc, "dictionaryWithJsonString")) return std::nullopt;
    // Valid JSON such as an array or a bare number is turned away too.
    if (!doc.IsObject()) return std::nullopt;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Writing the parsed document back drops the spacing: { "a" : 1 } becomes {"a":1}.
    doc.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void ShellMethodsAnalytics::diyEvent(const std::string& name, const std::string& json) {
    // The text is parsed when the report is made. If it is not an object, the event still goes
    // out, with empty data.
    queue([name, json] { client().event(name, dictionaryWithJsonString(json).value_or("")); });
}

// The server name and the creation time are accepted but not reported.
void ShellMethodsAnalytics::submitRoleInfo(const std::vector<std::string>& args) {
    auto a = padded(args, 7);
    queue([a] {
        // The account is the role id; the server name is no gender.
        platform::AnalyticsClient::LoginReport r;
        r.accountId = a[2];
        r.age = a[6];
        r.serverId = a[0];
        r.level = Numbers::intValue(a[4]);
        r.role = a[3];
        client().login(r);
    });
}

void ShellMethodsAnalytics::createRoleInfo(const std::vector<std::string>& args) {
    auto a = padded(args, 6);
    queue([a] {
        platform::AnalyticsClient::RegistrationReport r;
        r.accountId = a[0];
        // Only "0" gives 0; any other text, a missing argument included, gives 1.
        r.gender = a[2] == "0" ? 0 : 1;
        r.age = a[3];
        r.serverId = a[4];
        r.accountType = a[1];
        r.role = a[5];
        client().registration(r);
    });
}

void ShellMethodsAnalytics::callPayInfo(const std::vector<std::string>& args) {
    auto a = padded(args, 8);
    queue([a] {
        platform::AnalyticsClient::PaymentReport r;
        r.order = a[0];
        r.paymentType = a[1];
        r.currencyType = a[2];
        r.currencyAmount = Numbers::floatValue(a[3]);
        r.virtualCoinAmount = Numbers::floatValue(a[4]);
        r.iapName = a[5];
        // The item amount comes after the level in the script's list, so the indexes 7 and 6 are
        // not in line order.
        r.iapAmount = Numbers::intValue(a[7]);
        r.level = Numbers::intValue(a[6]);
        r.campaign = "none";
        client().payment(r);
    });
}

} // namespace app
