/*
 * Takes the shell's calls for start, login, logout, payment, role and chat, and routes the first
 * five by the channel name in the property list. The requests return 0 whatever happens; outcomes
 * arrive through the QX...CallBack methods, which post them as notifications. User, order, role
 * and chat data sit in shared default instances that the getters here read, so they are updated
 * before the channel is called or a result is posted. Payments are counted when asked for, and the
 * pay callback checks its results against that count. initCheck's reply decides whether chat
 * reports are sent.
 */
#include "sdk/channel/DataSDK.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "sdk/channel/CallRecorder.h"
#include "sdk/channel/ChannelNotifications.h"
#include "sdk/channel/DataSDKTestFlow.h"
#include "sdk/channel/InfoPlist.h"
#include "sdk/channel/MainThreadCheck.h"
#include "sdk/channel/ProductSettings.h"
#include "sdk/channel/QxSDKFactory.h"
#include "sdk/channel/qxutil.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

namespace sdk {

namespace {

using R = CallRecorder;

void record(const char* op, std::vector<R::Field> fields = {}) {
    // Goes in ahead of the caller's fields, so a line starts {"op":...,"object":"DataSDK" and the
    // remaining fields keep their order.
    fields.insert(fields.begin(), R::text("object", "DataSDK"));
    R::instance().record(op, fields);
}

// The mode of this call: no name, the test flow "0", or a channel class.
struct Mode {
    bool none = false;
    bool test = false;
    std::string name;
};

Mode mode() {
    // Read again on each call; no mode is kept between init and payment. A missing name and the
    // text "0" are different cases: the first sets none, the second test. Other texts, an empty
    // one included, go to the factory as a class name.
    std::optional<std::string> name = InfoPlist::value("channelsdkname");
    if (!name) return {true, false, {}};
    if (*name == "0") return {false, true, *name};
    return {false, false, *name};
}

void post(const char* name, int error) {
    // The code travels as decimal text, so post(kPayNotification, 1) carries "error" = "1" and
    // observers compare strings.
    platform::NotificationCenter::defaultCenter().postNotification(name, {{kErrorKey, std::to_string(error)}});
}

std::string sessionId() {
    // Seeded once and used without a lock, which holds because the one caller, initWithConfig,
    // runs on the main thread.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> draw(0, 99999);
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // The three parts are joined without separators or padding, and the draw has one to five
    // digits, so the result has no fixed length and can't be split back reliably. The draw keeps
    // two ids made in the same millisecond apart in nearly all cases.
    return DataSDK::getUUID() + std::to_string(ms) + std::to_string(draw(random));
}

// strtoll's reading: leading space, a sign, digits up to the first other character.
int64_t leadingInteger(const std::string& text) { return strtoll(text.c_str(), nullptr, 10); }

} // namespace

DataSDK& DataSDK::defaultInstance() {
    // Allocated and not deleted, so the reference stays valid even while other statics are
    // destroyed at exit.
    static DataSDK* instance = new DataSDK();
    return *instance;
}

std::string DataSDK::productKeySetting() {
    std::optional<std::string> key = InfoPlist::value("product_key");
    // An empty entry in the property list counts as missing, so a blank key there falls back to
    // the environment's settings.
    return key && !key->empty() ? *key : ProductSettings::fromEnvironment().productKey;
}

std::string DataSDK::productCodeSetting() {
    std::optional<std::string> code = InfoPlist::value("product_code");
    return code && !code->empty() ? *code : ProductSettings::fromEnvironment().productCode;
}

int32_t DataSDK::initWithConfig(sdkInitConfigure& config, const LaunchOptions& options) {
    assertMainThread();
    // Written before the property list's code replaces the shell's, so the line shows the code
    // that the shell passed in.
    record("initWithConfig", {R::text("productCode", config.productCode()),
                              R::flag("productKeySet", !config.productKey().empty()), R::number("result", 0)});
    // The property list's code wins over the shell's (the shell's one is the setting).
    if (std::optional<std::string> code = InfoPlist::value("product_code"); code && !code->empty())
        config.setProductCode(*code);
    // Each init makes a new session id. It is stored before the channel starts, so whatever
    // answers during SdkInit already finds this session and version.
    sdkuserinfo& user = sdkuserinfo::defaultInstance();
    user.setDatasdk_sdk_v(kVersion);
    user.setSession(sessionId());
    engine::log("DataSDk-调用sdk初始化，当前SDK版本%s", kVersion);
    Mode m = mode();
    if (m.none) {
        engine::log("当前反射类-->%s", "(null)");
        // With no name there is no channel to answer, so the failure is reported from here, before
        // this method returns.
        QXInitCallBack("1", "fail");
    } else if (m.test) {
        testflow::init();
    } else if (auto channel = QxSDKFactory::createSdkWithName(m.name)) {
        channel->SdkInit(config, options); // it answers through QXInitCallBack
    }
    return 0;
}

int32_t DataSDK::login() {
    assertMainThread();
    record("login", {R::number("result", 0)});
    engine::log("DataSDk调用登录接口");
    Mode m = mode();
    if (m.none) {
        engine::log("渠道类为-->%s", "(null)");
        QXLoginCallBack("1", "fail");
    } else if (m.test) {
        testflow::login();
    } else {
        auto channel = QxSDKFactory::createSdkWithName(m.name);
        int32_t result = channel ? channel->SdkLogin() : 0;
        engine::log(result != 0 ? "DataSDk-调用登录失败" : "DataSDk-调用登录成功");
    }
    // Sent in each mode and also after a failed request: it marks the attempt, while
    // QXLoginCallBack sends "success" once a login has gone through.
    qxutil::defaultInstance().LoginPost("start");
    return 0;
}

int32_t DataSDK::logout() {
    assertMainThread();
    record("logout", {R::number("result", 0)});
    Mode m = mode();
    if (m.none) {
        engine::log("渠道类为-->%s", "(null)");
        QXLogoutCallBack("0", "success");
    } else if (m.test) {
        testflow::logout();
    } else if (auto channel = QxSDKFactory::createSdkWithName(m.name)) {
        // A result of 1 is only logged. The user's uid, nick and token stay, since clearing them
        // and telling the game belong to QXLogoutCallBack.
        if (channel->SdkLogout() == 1) engine::log("DataSDk-注销失败");
    }
    return 0;
}

// Turns the amount into hundredths: 6 becomes "600". Widening to 64 bits before multiplying
// matters, because from 21474837 on the product no longer fits into 32 bits.
std::string DataSDK::feeText(int32_t amount) { return std::to_string(int64_t(amount) * 100); }

int32_t DataSDK::payOrderInfo(sdkpayinfo& order, sdkroleinfo& role) {
    assertMainThread();
    // Order ids and the game's extra parameters stay out, as other identifiers do.
    record("payOrderInfo", {R::text("goodsID", order.goodsID()), R::text("productName", order.productName()),
                            R::number("count", order.count()), R::number("amount", order.amount()),
                            R::text("callbackUrl", order.callbackUrl()), R::text("serverId", role.serverId()),
                            R::number("result", 0)});
    engine::log("DataSDk-调用sdk支付接口");
    // Must come before the channel is asked, since a result can arrive within this call. Counted
    // later, a second payment's success without an order id would meet one success and one payment
    // in QXPayCallBack and be dropped as a repeat.
    ++_payments;
    // The channel gets this shared order, not the caller's, and OrderId() reads it too. A caller
    // that passes its own object therefore won't see changes the channel makes to the order.
    sdkpayinfo& shared = sdkpayinfo::defaultInstance();
    if (&order != &shared) {
        shared.setGoodsID(order.goodsID());
        shared.setProductName(order.productName());
        shared.setCpOrderID(order.cpOrderID());
        shared.setCount(order.count());
        shared.setAmount(order.amount());
        shared.setCallbackUrl(order.callbackUrl());
        shared.setSdkOrderID(order.sdkOrderID());
        shared.setExtrasParams(order.extrasParams());
    }
    const std::string fee = feeText(shared.amount());
    Mode m = mode();
    if (m.none) {
        engine::log("渠道类为-->%s", "(null)");
        QXPayCallBack("0", "success");
    } else if (m.test) {
        testflow::pay(role, fee);
    } else if (auto channel = QxSDKFactory::createSdkWithName(m.name)) {
        // Only a result of 1 is answered here as a failure; for other results nothing is posted at
        // this point. A failure doesn't raise the success count, so a later success for this
        // payment can still pass.
        if (channel->SdkPay(shared, role) == 1) {
            engine::log("DataSDk-支付失败");
            QXPayCallBack("1", "fail");
        }
    }
    qxutil::defaultInstance().PayPost();
    return 0;
}

void DataSDK::updateRoleInfoWith(sdkroleinfo& role, bool isCreate, bool levelUp) {
    assertMainThread();
    record("updateRoleInfoWith",
           {R::text("serverId", role.serverId()), R::text("serverName", role.serverName()),
            R::text("gameRoleName", role.gameRoleName()), R::text("gameUserLevel", role.gameUserLevel()),
            R::text("vipLevel", role.vipLevel()), R::text("gameRoleCTime", role.gameRoleCTime()),
            R::text("gameUserBalance", role.gameUserBalance()), R::text("partyName", role.partyName()),
            R::text("gameRolePower", role.gameRolePower()), R::flag("isCreate", isCreate),
            R::flag("levelUp", levelUp)});
    // One clock reading in whole seconds serves both times, so a role that has neither gets equal
    // creation and level times.
    const std::string now = std::to_string(int64_t(time(nullptr)));
    auto fill = [](const std::string& value, const std::string& fallback) { return value.empty() ? fallback : value; };
    // The defaults are written into the caller's own object, which keeps them afterwards. This
    // runs after record(), whose line shows what the game really sent, and before the JSON and the
    // shared copy, which both take the filled values.
    role.setServerId(fill(role.serverId(), "1"));
    role.setServerName(fill(role.serverName(), "0"));
    role.setGameRoleName(fill(role.gameRoleName(), "***"));
    role.setGameRoleID(fill(role.gameRoleID(), "0"));
    role.setGameUserBalance(fill(role.gameUserBalance(), "0"));
    role.setVipLevel(fill(role.vipLevel(), "1"));
    role.setGameUserLevel(fill(role.gameUserLevel(), "1"));
    role.setPartyName(fill(role.partyName(), "无帮派"));
    role.setGameRoleCTime(fill(role.gameRoleCTime(), now));
    role.setGameRoleLevelTime(fill(role.gameRoleLevelTime(), now));

    platform::Value upload = platform::Value::dictionary();
    upload.set("zoneId", role.serverId());
    upload.set("zoneName", role.serverName());
    upload.set("roleId", role.gameRoleID());
    upload.set("roleName", role.gameRoleName());
    upload.set("roleLevel", role.gameUserLevel());
    upload.set("vip", role.vipLevel());
    upload.set("balance", role.gameUserBalance());
    upload.set("partyName", role.partyName());
    upload.set("roleCTime", role.gameRoleCTime());
    upload.set("roleLevelMTime", role.gameRoleLevelTime());
    const std::string json = upload.toJson();
    engine::log("DataSDk-准备上传的角色信息：%s", json.c_str());

    sdkroleinfo& shared = sdkroleinfo::defaultInstance();
    if (&role != &shared) {
        shared.setGameRoleName(role.gameRoleName());
        shared.setGameRoleID(role.gameRoleID());
        shared.setGameUserLevel(role.gameUserLevel());
        shared.setServerId(role.serverId());
        shared.setServerName(role.serverName());
        shared.setVipLevel(role.vipLevel());
        shared.setGameUserBalance(role.gameUserBalance());
    }
    // Creation wins over a level change: with both flags set the stage is "create", and SdkSetdata
    // below gets levelUp as false, so the channel never sees both flags true.
    const char* stage = isCreate ? "create" : levelUp ? "levelup" : "set";
    engine::log(isCreate ? "DataSDk-新建角色" : levelUp ? "DataSDk-角色升级" : "DataSDk-角色进入");
    Mode m = mode();
    if (m.none) {
        engine::log("渠道类为-->%s", "(null)");
    } else if (m.test) {
        engine::log("QX母包测试");
    } else if (auto channel = QxSDKFactory::createSdkWithName(m.name)) {
        channel->SdkSetdata(json, isCreate, !isCreate && levelUp);
    }
    qxutil::defaultInstance().SetdataPost(stage);
}

void DataSDK::setChatMonitor() {
    assertMainThread();
    const sdkchatinfo& chat = sdkchatinfo::defaultInstance();
    record("setChatMonitor", {R::text("chatType", chat.chatType()), R::text("chatContent", chat.chatContent()),
                              R::text("mapId", chat.mapId()), R::text("mapName", chat.mapName()),
                              R::text("groupId", chat.groupId()), R::text("groupName", chat.groupName()),
                              R::text("chatRoleName", chat.chatRoleName())});
    // The switch is set by initCheck's reply. While it is off, the call is still recorded but no
    // chat report is sent.
    if (!chat.isopne()) return;
    engine::log("调用聊天监控接口");
    qxutil::defaultInstance().ChatdataPost();
}

void DataSDK::initCheck(const std::string& text) {
    assertMainThread();
    // Outside texts in a URL path: each segment encoded.
    const std::string url =
        qxutil::join(net::Endpoints::current().ipCheckBase,
                     "init/" + net::SdkRequest::percentEncode(sdkInitConfigure::defaultInstance().productCode()) + "/" +
                         net::SdkRequest::percentEncode(sdkuserinfo::defaultInstance().sdkChannelId()) + "/" +
                         net::SdkRequest::percentEncode(text));
    engine::log("请求地址--->%s", url.c_str());
    net::SdkRequest::send(url, {}, [](const net::SdkResponse& response) {
        // A failed, empty or unreadable reply ends here and changes nothing, so the address, the
        // channel check and the chat switch keep their earlier values.
        if (!response.ok || response.body.empty()) return;
        std::optional<platform::Value> reply = platform::Value::fromJson(response.body, "init check reply");
        if (!reply) return;
        sdkchatinfo& chat = sdkchatinfo::defaultInstance();
        const std::string ip = reply->get("ip").asText();
        chat.setClientIp(ip.empty() ? "192.168.1.1" : ip);
        // In this reply "0" means yes, for "check" as for "chat": {"check":"0","chat":"1"} passes
        // the channel check and turns chat monitoring off.
        const bool check = reply->get("check").asText() == "0";
        sdkInitConfigure::defaultInstance().setChannelcheck(check);
        if (!check) engine::log("渠道号校验失败");
        const bool chatOn = reply->get("chat").asText() == "0";
        chat.setIsopne(chatOn);
        engine::log(chatOn ? "开启聊天监控" : "关闭聊天监控");
        engine::log("--%lld---%s--", (long long)response.status, response.headerText.c_str());
    });
}

std::string DataSDK::uid() { return sdkuserinfo::defaultInstance().sdkChannelUID(); }
std::string DataSDK::userToken() { return sdkuserinfo::defaultInstance().sdkToken(); }
std::string DataSDK::userNick() { return sdkuserinfo::defaultInstance().sdkUserNick(); }
std::string DataSDK::AppId() { return sdkuserinfo::defaultInstance().sdkAppId(); }

// Gives the stored id without the remapping that channelId() applies, and "0" in place of an empty
// one.
std::string DataSDK::channelcode() {
    const std::string& id = sdkuserinfo::defaultInstance().sdkChannelId();
    return id.empty() ? "0" : id;
}

std::string DataSDK::OrderId() {
    sdkpayinfo& order = sdkpayinfo::defaultInstance();
    // The "0" is stored in the shared order, not just returned, so later readers of that order see
    // it too until payOrderInfo copies in another one.
    if (order.cpOrderID().empty()) order.setCpOrderID("0");
    engine::log("DataSDk-打印获取订单：%s", order.cpOrderID().c_str());
    return order.cpOrderID();
}

std::string DataSDK::remapChannelId(const std::string& channelId, const std::string& productCode) {
    // Only the leading digits count, and a code without them reads as 0. That is below each row's
    // limit, so such a product keeps its channel id unchanged.
    const int64_t code = leadingInteger(productCode);
    engine::log("cdkey-->%lli", (long long)code);
    struct Row {
        const char* id;
        int64_t from;
        const char* result;
    };
    // A row applies from its product code upwards, the limit included: channel "1203" with code
    // 20190800001 becomes "204", while with 20190800000 it stays "1203". The limits exceed 32
    // bits, hence the 64-bit type.
    static const Row rows[] = {{"1203", 20190800001LL, "204"},
                               {"1211", 20210501001LL, "211"},
                               {"1310", 20210501001LL, "310"},
                               {"1335", 20210501001LL, "310"},
                               {"1281", 20210501001LL, "281"}};
    for (const Row& row : rows) {
        if (channelId == row.id && code >= row.from) return row.result;
    }
    return channelId;
}

std::string DataSDK::channelId() {
    // Worked out anew on each call from the stored id, which is left as it is. After a login that
    // changed the stored id, the new one is used.
    return remapChannelId(sdkuserinfo::defaultInstance().sdkChannelId(), sdkInitConfigure::defaultInstance().productCode());
}

std::string DataSDK::getiPhoneName() { return platform::DeviceProfile::current().deviceName; }
std::string DataSDK::getSystemVersion() { return platform::DeviceProfile::current().systemVersion; }
std::string DataSDK::getUUID() { return platform::DeviceProfile::current().vendorIdentifier; }

void DataSDK::QXInitCallBack(const std::string& code, const std::string& message) {
    assertMainThread();
    engine::log("DataSDk-msg result is:%s", message.c_str());
    if (code == "0") {
        post(kInitNotification, 0);
        // Follows success only, and after the shell has been notified; QXLoginCallBack does it the
        // other way round and reports before it posts.
        qxutil::defaultInstance().InitPost();
    } else {
        post(kInitNotification, 1);
    }
}

void DataSDK::QXLoginCallBack(const std::string& code, const std::string& message) {
    assertMainThread();
    engine::log("DataSDk-msg result is:%s", message.c_str());
    if (code != "0") {
        engine::log("DataSDk-登录失败");
        post(kLoginNotification, 1);
        return;
    }
    engine::log("DataSDk-登录成功");
    // The publisher's test accounts, kept in every build: a "htqxtest"
    // login on channel 1200 takes the uid last recorded for "qxtest".
    sdkuserinfo& user = sdkuserinfo::defaultInstance();
    // Both values are copied first, so the branches test what the channel delivered even though
    // they change the user. For example, a "qxtest" login with uid "A" stores "A" as testu; a
    // later "htqxtest" login then gets uid "A" and channel "1400".
    const std::string channel = user.sdkChannelId();
    const std::string nick = user.sdkUserNick();
    if (channel == "0") {
        engine::log("QX母包登录测试");
    } else if (channel == "1200" && nick == "htqxtest") {
        engine::log("已改测试互通的账号");
        user.setSdkChannelUID(user.testu());
        user.setSdkChannelId("1400");
    } else if (channel == "1200" && nick == "qxtest") {
        engine::log("记录测试账号");
        user.setTestu(user.sdkChannelUID());
    }
    // Comes after the account change, so the report and the game's observers find the final uid
    // and channel id in the shared user.
    qxutil::defaultInstance().LoginPost("success");
    post(kLoginNotification, 0);
}

// The code isn't read: whatever the channel passes, the user is cleared and "error" is "0". The
// channel id is kept, so channelId() and channelcode() still answer after a logout.
void DataSDK::QXLogoutCallBack(const std::string&, const std::string& message) {
    assertMainThread();
    engine::log("DataSDk-msg result is:%s", message.c_str());
    // The game is told of the logout with the user gone: uid, nick and token
    // read empty from here on (the test accounts' record testu stays).
    sdkuserinfo& user = sdkuserinfo::defaultInstance();
    user.setSdkChannelUID("");
    user.setSdkUserNick("");
    user.setSdkToken("");
    post(kLogoutNotification, 0);
}

// Results are matched by order id where the channel gives one, and by count where it doesn't.
// Failures are neither stored nor counted, so an order may fail several times and still succeed
// later.
void DataSDK::QXPayCallBack(const std::string& code, const std::string& message, const std::string& order) {
    assertMainThread();
    engine::log("DataSDk-msg result is:%s", message.c_str());
    // A game credits every success: a repeated one would pay the player
    // twice. Without the channel's order id, no more successes pass than
    // payments were asked for.
    const bool afterSuccess =
        order.empty() ? _successes > 0 && _successes >= _payments : _paidOrders.count(order) > 0;
    // Traced without an id: after one payment the first success finds 0 successes and passes, the
    // second finds 1 of 1 and is dropped. The next payment raises the limit to 2, so one more
    // passes. Failures arriving after the success are dropped as well, so the game isn't told that
    // a credited order failed.
    if (afterSuccess) {
        engine::log("DataSDK: a pay result (code %s) after the order's success is dropped", code.c_str());
        return;
    }
    if (code == "0") {
        // Successes with an order id are counted too, so they use up the allowance for results
        // without one.
        ++_successes;
        if (!order.empty()) _paidOrders.insert(order);
        engine::log("DataSDk-支付成功");
        post(kPayNotification, 0);
    } else {
        engine::log("DataSDk-支付失败");
        post(kPayNotification, 1);
    }
}

void DataSDK::forgetPaidOrders() {
    // The ids and both counts are cleared together. If only the payments went back to 0, an old
    // success count would block the next success that comes without an order id.
    _paidOrders.clear();
    _payments = _successes = 0;
}

} // namespace sdk
