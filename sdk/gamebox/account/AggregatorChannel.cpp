/*
 * Turns the outcomes of the game-box screens into state on one shared cooperator and notifications
 * to the package. A login or logout becomes a payload that loginStateChange copies into the
 * cooperator and then posts; a payment stores its order there, and its callbacks post the recharge
 * result directly. State is written before the matching post, because observers run inside the
 * post and may read it back through the adapter. The int64_t methods return 0 whatever happens, so
 * real outcomes arrive through notifications or callbacks.
 */
#include "sdk/gamebox/account/AggregatorChannel.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/runtime/ClassRegistry.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <cstdio>

namespace sdk::gamebox {

namespace {

void post(const std::string& name, platform::UserInfo info) {
    platform::NotificationCenter::defaultCenter().postNotification(name, std::move(info));
}

// A login screen value as the payload's text: a text as it is, a number by
// its description, absent or null as "".
std::string payloadText(const OrvikSDK::Text& value) {
    if (!value || value->isNull()) return "";
    return platform::description(*value);
}

} // namespace

// --- payloads ---

std::string AggregatorChannelInitNotifyInfo::getNotifyName() const { return kChannelInitDidFinishedNotification; }

platform::UserInfo AggregatorChannelInitNotifyInfo::getNotifyDic() const {
    return {{"error", "0"}, {"msg", "channel init success"}};
}

// The user fields stay empty, so passing this payload to loginStateChange also wipes the stored
// user id, nick and session.
AggregatorChannelLoginNotifyInfo AggregatorChannelLoginNotifyInfo::zhuxiaoInfo() {
    AggregatorChannelLoginNotifyInfo out;
    out.state = 2;
    return out;
}

std::string AggregatorChannelLoginNotifyInfo::getNotifyName() const {
    return state == 1 ? kChannelLoginNotification : kChannelLogoutNotification;
}

// Tests only for state 1, as getNotifyName does, so the name and the content of a payload always
// agree: whatever is not a login reads as a logout.
platform::UserInfo AggregatorChannelLoginNotifyInfo::getNotifyDic() const {
    if (state != 1) return {{"error", "0"}, {"msg", "logout"}};
    platform::UserInfo info{{"error", "0"}, {"msg", "login success"}};
    if (!uid.empty()) info["userId"] = uid;
    if (!sessionId.empty()) info["sessionId"] = sessionId;
    return info;
}

std::string AggregatorChannelRechargeNotifyInfo::getNotifyName() const { return kChannelRechargeResultNotification; }

platform::UserInfo AggregatorChannelRechargeNotifyInfo::getNotifyDic() const {
    // The nested choice maps state 1 to "0", 2 to "-1" and anything else to "-31". An unexpected
    // state is thus reported as a failure, not as a payment.
    return {{"msg", message},
            {"orderId", aggregatorOrderID},
            {"cpOrderId", cpOrderID},
            {"sdkOrderId", channelSDKOrderID},
            {"error", state == 1 ? "0" : state == 2 ? "-1" : "-31"}};
}

// --- cooperator ---

AggregatorChannelCooperator& AggregatorChannelCooperator::defaultCooperater() {
    // Allocated once and not deleted, so no destructor runs at process exit and late callers still
    // find a live object.
    static AggregatorChannelCooperator* cooperator = new AggregatorChannelCooperator();
    return *cooperator;
}

// Assigning over the object keeps its address, so references already taken from defaultCooperater
// stay valid. The paid orders are forgotten too, so a repeated order id can post again.
void AggregatorChannelCooperator::reset() { *this = AggregatorChannelCooperator(); }

void AggregatorChannelCooperator::loginStateChange(const AggregatorChannelLoginNotifyInfo& info) {
    if (info.state == 2) {
        isLogin = false;
    } else if (info.state == 1) {
        isLogin = true;
    } else {
        return;
    }
    // Copied before the post, so an observer that asks for the user id or session during the
    // notification gets the new values, or empty ones after a logout.
    userNick = info.userNick;
    userId = info.uid;
    sessionId = info.sessionId;
    post(info.getNotifyName(), info.getNotifyDic());
}

// Takes the same fields as loginStateChange but posts nothing. Any state other than 1 counts as
// logged out here, where loginStateChange would ignore an unknown one.
void AggregatorChannelCooperator::updateLoginInfo(const AggregatorChannelLoginNotifyInfo& info) {
    userId = info.uid;
    userNick = info.userNick;
    sessionId = info.sessionId;
    isLogin = info.state == 1;
}

uint64_t AggregatorChannelCooperator::intValueToInterfaceOrientationMask(const ChannelConfiguration& configuration) {
    auto value = [&configuration](const char* key) -> std::optional<std::string> {
        auto it = configuration.find(key);
        if (it == configuration.end()) return std::nullopt;
        return it->second;
    };
    const char* keys[] = {"orientationPotrait", "orientationPotraitDown", "orientationHomeLeft",
                          "orientationHomeRight"};
    const uint64_t bits[] = {2, 4, 16, 8};
    bool allZero = true;
    // A missing key is not equal to "0", so an empty configuration fails this test and ends with
    // mask 0, not 30.
    for (const char* key : keys) allZero = allZero && value(key) == "0";
    if (allZero) return 30;
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // Only the exact text "1" adds a bit: portrait and home right set to "1" give 2 + 8 = 10.
        if (value(keys[i]) == "1") mask += bits[i];
    }
    return mask;
}

// Landscape is tested first and wins over portrait in a mixed mask: 10 (2 + 8) gives 3, 6 (2 + 4)
// gives 1 and 4 gives 2. A mask with none of the four bits falls back to 3.
int64_t AggregatorChannelCooperator::interfaceOrientationMaskToInterfaceOrientation(uint64_t mask) {
    if (mask & (8 | 16)) return 3;
    if (mask & 2) return 1;
    if (mask & 4) return 2;
    return 3;
}

// Counts only the four orientation bits, so 30 gives 4, 10 gives 2, and other bits do not matter.
int64_t AggregatorChannelCooperator::countOfUIinterfaceOrientationMask(uint64_t mask) {
    int64_t count = 0;
    for (uint64_t bit : {2, 4, 8, 16}) count += (mask & bit) ? 1 : 0;
    return count;
}

// --- adapter ---

AggregatorChannel& AggregatorChannel::defaultChannel() {
    static AggregatorChannel* channel = new AggregatorChannel();
    return *channel;
}

// The configuration is stored before the post so observers can already read it. Success is posted
// without checking the configuration, and the launch options are not used.
void AggregatorChannel::initWithDictionary(const ChannelConfiguration& configuration, const LaunchOptions&) {
    AggregatorChannelCooperator::defaultCooperater().channelCfgDic = configuration;
    AggregatorChannelInitNotifyInfo info = AggregatorChannelInitNotifyInfo::info();
    post(info.getNotifyName(), info.getNotifyDic());
}

std::string AggregatorChannel::signForLog(const std::string& sign) {
    // Four characters (never half of a UTF-8 one) name the sign in a log
    // without giving it away; a short sign shows none of itself.
    size_t end = 0;
    int characters = 0;
    while (end < sign.size() && characters < 4) {
        // Steps over one lead byte, then over its continuation bytes (binary 10xxxxxx), so the cut
        // falls between whole characters.
        ++end;
        while (end < sign.size() && (static_cast<unsigned char>(sign[end]) & 0xC0) == 0x80) ++end;
        ++characters;
    }
    if (sign.empty()) return "";
    // The prefix is shown only if it is at most half of the sign, in bytes: 8 ASCII characters
    // show the first 4, while 7 show only the ellipsis since 4 * 2 > 7.
    if (end * 2 > sign.size()) return "…";
    return sign.substr(0, end) + "…";
}

// The return value says nothing about the login; the three callbacks, for success, refusal and the
// menu's logout, carry what happens.
int64_t AggregatorChannel::login() {
    OrvikSDK::loadLoginViewResultSuccess(
        [](const OrvikSDK::Text& loginTime, const OrvikSDK::Text& userName, const OrvikSDK::Text& sign,
           const OrvikSDK::Text&) {
            const std::string name = payloadText(userName);
            const std::string session = payloadText(sign);
            engine::log("logintime = %s ,userName = %s, sign = %s", platform::description(loginTime).c_str(),
                        platform::description(userName).c_str(), signForLog(session).c_str());
            AggregatorChannelLoginNotifyInfo info = AggregatorChannelLoginNotifyInfo::info();
            info.state = 1;
            // The user name serves as both the id and the nick.
            info.uid = name;
            info.userNick = name;
            info.sessionId = session;
            AggregatorChannelCooperator::defaultCooperater().loginStateChange(info);
        },
        [](int64_t code, const std::string&) {
            // A refused login (whatever its code reads as, "-9" too) leaves
            // the screen open for another try: the package hears nothing.
            engine::log("AggregatorChannel: a login was refused (code %lld)", (long long)code);
        },
        [] {
            // The floating menu's logout, and only it, logs the user out.
            auto& cooperator = AggregatorChannelCooperator::defaultCooperater();
            cooperator.isLogin = false;
            cooperator.loginStateChange(AggregatorChannelLoginNotifyInfo::zhuxiaoInfo());
        });
    return 0;
}

int64_t AggregatorChannel::logout() {
    auto& cooperator = AggregatorChannelCooperator::defaultCooperater();
    // Somebody is logged in: a player the game was told of (and of no
    // logout since), or an account whose login is under way (its reply
    // came). Each is told gone; with nobody there is nothing to tell, and a
    // LOGOUT would only restart the game again.
    const bool somebody = cooperator.isLogin || AccountSession::current();
    OrvikSDK::LoginOut();
    if (!somebody) {
        engine::log("AggregatorChannel: nobody is logged in; no logout to tell");
        return 0;
    }
    cooperator.isLogin = false;
    cooperator.loginStateChange(AggregatorChannelLoginNotifyInfo::zhuxiaoInfo());
    return 0;
}

int64_t AggregatorChannel::isLogined(const std::function<void(bool)>& completion) const {
    // The completion runs before this method returns; an empty one is skipped.
    if (completion) completion(AggregatorChannelCooperator::defaultCooperater().isLogin);
    return 0;
}

// These getters read the shared cooperator, so every adapter object gives the same answer. After a
// logout they return empty texts.
std::string AggregatorChannel::userId() const { return AggregatorChannelCooperator::defaultCooperater().userId; }
std::string AggregatorChannel::userNick() const { return AggregatorChannelCooperator::defaultCooperater().userNick; }
std::string AggregatorChannel::sessionId() const {
    return AggregatorChannelCooperator::defaultCooperater().sessionId;
}

// Replaces the whole map, so keys absent from the new one are lost; updatePayDict does the same.
void AggregatorChannel::updateUserDict(const std::map<std::string, std::string>& dict) {
    AggregatorChannelCooperator::defaultCooperater().userDict = dict;
}

void AggregatorChannel::updatePayDict(const std::map<std::string, std::string>& dict) {
    AggregatorChannelCooperator::defaultCooperater().payDict = dict;
}

std::string AggregatorChannel::roleUploadMessage(int64_t code) {
    switch (code) {
    case 0: return "服务连接失败";
    case 1: return "提交成功";
    case 2: return "信息不全";
    default: return std::to_string(code);
    }
}

// The creation flag is ignored, so new and existing roles are uploaded alike. The upload's status
// is only logged and no notification follows.
void AggregatorChannel::updateRoleInfoWith(const AggregatorChannelRoleInfo& role, bool) {
    OrvikSDK::SetUserInfoDataWithRoleId(role.gameRoleID, role.gameRoleName, role.gameUserLevel, role.serverId,
                                        role.serverName, "", [](int64_t code) {
                                            engine::log("上传角色信息：%s", roleUploadMessage(code).c_str());
                                        });
}

std::string AggregatorChannel::moneyText(float amount) {
    // Large enough for any finite float: the greatest has 39 digits before the point, plus a sign,
    // two decimals and the terminator. An amount of 6 gives "6.00".
    char text[64];
    snprintf(text, sizeof text, "%.2f", double(amount));
    return text;
}

int64_t AggregatorChannel::buyOrderId(const std::string& orderId, const AggregatorChannelProductInfo& product,
                                      const AggregatorChannelRoleInfo& role) {
    auto& cooperator = AggregatorChannelCooperator::defaultCooperater();
    cooperator.orderId = orderId;
    cooperator.productInfo = product;
    cooperator.roleInfo = role;
    // Holds its own copies of both order ids, because a later purchase overwrites the cooperator's
    // order while callbacks of this one may still come.
    auto result = [orderId, cpOrderID = product.productOrderID](int64_t state) {
        auto& paid = AggregatorChannelCooperator::defaultCooperater().paidOrders;
        if (paid.count(orderId)) {
            engine::log("AggregatorChannel: a recharge result after the order's success is dropped");
            return;
        }
        // Recorded before the post, so a result that arrives while observers are still running is
        // dropped as well. States 2 and 3 are not recorded, so a success can still follow them.
        if (state == 1) paid.insert(orderId);
        AggregatorChannelRechargeNotifyInfo info = AggregatorChannelRechargeNotifyInfo::info();
        info.aggregatorOrderID = orderId;
        info.cpOrderID = cpOrderID;
        // The message and the channel's order id are not set here, so the payload carries
        // "recharge message" and an empty "sdkOrderId".
        info.state = state;
        post(info.getNotifyName(), info.getNotifyDic());
    };
    OrvikSDK::loadToPayVCWithroleid(
        role.gameRoleID, moneyText(product.amount), role.serverId, product.productName, product.productDesc, orderId,
        [result](const std::string&, const std::string&) { result(1); },
        // Every failure is one, whatever its code: a refusal may carry -1.
        [result](const std::string&, int64_t, const std::string&) { result(3); },
        // An order out without a verdict may have been charged: never a failure.
        [result](const std::string&, const std::string&) { result(2); });
    return 0;
}

int64_t AggregatorChannel::openURL(const std::string& url) {
    OrvikSDK::handleOpenURL(url);
    return 0;
}

int64_t AggregatorChannel::openURL(const std::string& url, const std::string& sourceApplication,
                                   const std::string& annotation) {
    OrvikSDK::openURL(url, sourceApplication, annotation);
    return 0;
}

int64_t AggregatorChannel::openURL(const std::string& url, const LaunchOptions& options) {
    OrvikSDK::openURL(url, options);
    return 0;
}

int64_t AggregatorChannel::supportedInterfaceOrientationsForWindow() {
    OrvikSDK::supportedInterfaceOrientationsForWindow();
    return 0;
}

std::map<std::string, std::string> AggregatorChannel::praramsDicFromAtEqualStr(const std::string& text) {
    // Yields at least one part, even for empty text, so front() and back() below are valid.
    auto split = [](const std::string& s, char separator) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
            size_t at = s.find(separator, start);
            parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) break;
            start = at + 1;
        }
        return parts;
    };
    std::map<std::string, std::string> out;
    for (const std::string& piece : split(text, '&')) {
        std::vector<std::string> parts = split(piece, '=');
        // A repeated key keeps its last value: "a=1&a=2" gives {a: 2}. "a=" stores an empty value,
        // and empty text gives one entry with an empty key. Nothing is percent-decoded.
        out[parts.front()] = parts.back();
    }
    return out;
}

// The package finds its adapter by this name.
PLATFORM_REGISTER_CLASS(AggregatorChannel, sdk::AggregatorChannelAdapter);

} // namespace sdk::gamebox
