/*
 * Builds the statistics reports from the shared records and sends them off without waiting. Each
 * XxxPost method makes a dictionary with its own fields and passes it to send(), which adds the
 * common block, joins the address and hands the JSON to httpRequestAsyn. The records are read at
 * the moment of the call, so they must be filled before the report is made. A failed request is
 * logged and not repeated. The test charge takes a separate path: a plain form body whose reply
 * goes back to the caller.
 */
#include "sdk/channel/qxutil.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Md5.h"
#include "sdk/channel/InfoPlist.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"

#include <sys/utsname.h>

#include <ctime>

namespace sdk {

namespace {

constexpr double kTimeoutSeconds = 5;

// Leaves the key out entirely for an empty value, so the receiver sees a missing field and not an
// empty text.
void putIfSet(platform::Value& body, const char* key, const std::string& value) {
    if (!value.empty()) body.set(key, value);
}

// Keeps the key in the report in either case; an empty value is replaced by the fallback.
void putOr(platform::Value& body, const char* key, const std::string& value, const char* fallback) {
    body.set(key, value.empty() ? std::string(fallback) : value);
}

// The four user fields of a login success, the logout and the payment.
void putUser(platform::Value& body) {
    const sdkuserinfo& user = sdkuserinfo::defaultInstance();
    // The uid is sent as both user_id and platform_id and the nick as both names, so each pair is
    // present or absent together.
    putIfSet(body, "user_id", user.sdkChannelUID());
    putIfSet(body, "user_name", user.sdkUserNick());
    putIfSet(body, "platform_id", user.sdkChannelUID());
    putIfSet(body, "platform_username", user.sdkUserNick());
}

// The role and chat reports: role and user fields, "无" for none.
void putRoleAndUser(platform::Value& body) {
    const sdkroleinfo& role = sdkroleinfo::defaultInstance();
    const sdkuserinfo& user = sdkuserinfo::defaultInstance();
    putOr(body, "role_id", role.gameRoleID(), "无");
    putOr(body, "role_name", role.gameRoleName(), "无");
    putOr(body, "server_id", role.serverId(), "无");
    putOr(body, "server_name", role.serverName(), "无");
    putOr(body, "level", role.gameUserLevel(), "无");
    putOr(body, "vip_level", role.vipLevel(), "无");
    putOr(body, "user_id", user.sdkChannelUID(), "无");
    putOr(body, "user_name", user.sdkUserNick(), "无");
    putOr(body, "platform_id", user.sdkChannelUID(), "无");
    putOr(body, "platform_username", user.sdkUserNick(), "无");
}

// Whole seconds since the Unix epoch, as text like the other report fields.
std::string nowSeconds() { return std::to_string(int64_t(time(nullptr))); }

std::string systemName() {
    utsname name{};
    // If uname fails the name is empty, which PostDic then reports as "***".
    return uname(&name) == 0 ? name.sysname : "";
}

} // namespace

qxutil& qxutil::defaultInstance() {
    static qxutil* instance = new qxutil();
    return *instance;
}

std::string qxutil::md5(const std::string& text) { return text.empty() ? text : platform::md5Hex(text); }

std::string qxutil::join(const std::string& base, const std::string& path) {
    if (base.empty()) return path; // refused by the request helper, without a lookup
    // Only the end of the base is examined: "base" and "base/" with "v2/pay" both give
    // "base/v2/pay". Paths are therefore passed without a leading slash.
    if (base.back() == '/') return base + path;
    return base + "/" + path;
}

// Needs a dictionary and adds to it in place. Product code, channel id, SDK versions and
// advertising id are left out when empty, while the device fields fall back to "***", the channel
// name to "无" and the session to "0".
void qxutil::PostDic(platform::Value& body) {
    const sdkuserinfo& user = sdkuserinfo::defaultInstance();
    const platform::DeviceProfile& device = platform::DeviceProfile::current();
    putIfSet(body, "product_code", sdkInitConfigure::defaultInstance().productCode());
    putOr(body, "channel_code", InfoPlist::value("channelsdkname").value_or(""), "无");
    body.set("time", nowSeconds());
    putIfSet(body, "real_channel_code", user.sdkChannelId());
    putOr(body, "device_id", device.vendorIdentifier, "***");
    putOr(body, "device_name", systemName(), "***");
    putOr(body, "device_os_v", device.systemVersion, "***");
    putIfSet(body, "sdk_v", user.datasdk_sdk_v());
    body.set("sdk_sub_v", "0");
    putIfSet(body, "channel_sdk_v", user.channel_sdk_v());
    putOr(body, "product_v", InfoPlist::value("CFBundleVersion").value_or(""), "0");
    putOr(body, "session_id", user.session(), "0");
    body.set("debug", "fail");
    putIfSet(body, "ad_id", device.advertisingIdentifier);
}

int32_t qxutil::httpRequestAsyn(const platform::Value& body, const std::string& url, bool isPost) {
    net::SdkRequestOptions options;
    options.method = isPost ? "POST" : "GET";
    options.timeoutSeconds = kTimeoutSeconds;
    // A null body is allowed and sends the request without one.
    if (!body.isNull()) {
        engine::log("数据统计-->：%s", body.toJson().c_str());
        options.body = body.toJson();
        // An empty serialisation counts as failure and returns before the request is made, so -1
        // means that nothing was sent.
        if (options.body.empty()) {
            engine::log("json format error reason %s", "not serialisable");
            return -1;
        }
    }
    // The callback captures nothing, so it may run long after the caller has gone. An answer with
    // an empty body is logged as a failure even when the response is ok.
    net::SdkRequest::send(url, options, [](const net::SdkResponse& response) {
        engine::log("--block回调数据--%s---%d", "main", int(response.body.size()));
        if (response.ok && !response.body.empty()) engine::log("请求-->%s", response.body.c_str());
        else engine::log("请求失败");
    });
    // Says only that the request was handed over; its outcome appears later in the log and never
    // changes this result.
    return 0;
}

void qxutil::payhttpRequestAsyn(const std::vector<std::pair<std::string, std::string>>& form, const std::string& url,
                                std::function<void(const Reply&)> done) {
    net::SdkRequestOptions options;
    options.method = "POST";
    options.timeoutSeconds = kTimeoutSeconds;
    // The values as they are and no content type: the service checks the
    // sign over the raw text before "&sign=", so an encoded value would no
    // longer verify.
    for (const auto& [name, value] : form) {
        // The separator goes in front of each pair except the first: ("a", "1") and ("b", "2")
        // give "a=1&b=2". The pairs keep the order of `form`, which matters because the sign
        // covers the text as sent.
        if (!options.body.empty()) options.body += '&';
        options.body += name + "=" + value;
    }
    engine::log("发送请求支付数据：%s", options.body.c_str());
    net::SdkRequest::send(url, options, [done = std::move(done)](const net::SdkResponse& response) {
        engine::log("--block回调数据--%s---%d", "main", int(response.body.size()));
        // `done` is called for success and failure alike and without a check, so it must hold a
        // function. An ok response with an empty body reaches it with ok false.
        done({response.ok && !response.body.empty(), response.body});
    });
}

// Takes the body by value, since the common block is added to it here. Because this happens last,
// "time" is the moment of sending.
void qxutil::send(const char* path, platform::Value body) {
    PostDic(body);
    int32_t result = httpRequestAsyn(body, join(net::Endpoints::current().statsBase, path), true);
    switch (result) {
    case 0: engine::log("发送数据统计成功"); break;
    case -1: engine::log("发送统计Json数据错误"); break;
    case -2: engine::log("发送数据统计失败"); break;
    default: engine::log("发送数据统计超时"); break;
    }
}

void qxutil::InitPost() {
    platform::Value body = platform::Value::dictionary();
    body.set("type", "success");
    send("v2/sdk_init", std::move(body));
}

void qxutil::LoginPost(const std::string& stage) {
    platform::Value body = platform::Value::dictionary();
    // Another stage still sends a report, but without "type". The start report carries no user, as
    // the login has yet to supply one.
    if (stage == "start") {
        body.set("type", "start");
    } else if (stage == "success") {
        body.set("type", "success");
        // Reads the shared user, so the channel must have stored uid and nick before "success" is
        // reported; empty ones would be missing from the body.
        putUser(body);
    }
    send("v2/user_login", std::move(body));
}

void qxutil::LogoutPost() {
    platform::Value body = platform::Value::dictionary();
    body.set("type", "start");
    // The user is taken from the shared record here, so the report has to be made before that
    // record is emptied or replaced.
    putUser(body);
    send("v2/user_logout", std::move(body));
}

void qxutil::SetdataPost(const std::string& stage) {
    platform::Value body = platform::Value::dictionary();
    // An unknown stage is not refused: the role and user fields still go out, only "type" is
    // absent.
    if (stage == "create" || stage == "set" || stage == "levelup") body.set("type", stage);
    putRoleAndUser(body);
    send("v2/role", std::move(body));
}

void qxutil::ChatdataPost() {
    sdkchatinfo& chat = sdkchatinfo::defaultInstance();
    // Overwrites the send time in the shared chat record, so create_time below is when the report
    // was made, whatever the record held before. The stamp must come before that field is read.
    chat.setSendTime(nowSeconds());
    platform::Value body = platform::Value::dictionary();
    putRoleAndUser(body);
    putOr(body, "type", chat.chatType(), "无");
    putOr(body, "ip", chat.clientIp(), "无");
    putOr(body, "map_id", chat.mapId(), "无");
    putOr(body, "map_name", chat.mapName(), "无");
    putOr(body, "team_id", chat.teamId(), "无");
    putOr(body, "team_name", chat.teamName(), "无");
    putOr(body, "group_id", chat.groupId(), "无");
    putOr(body, "group_name", chat.groupName(), "无");
    putOr(body, "chat_role_id", chat.chatRoleId(), "无");
    putOr(body, "chat_role_name", chat.chatRoleName(), "无");
    putOr(body, "chat_content", chat.chatContent(), "无");
    putOr(body, "create_time", chat.sendTime(), "无");
    send("v2/chat", std::move(body));
}

void qxutil::PayPost() {
    // The report describes whatever the shared order and role hold now, so both must be filled
    // before the call. An order without an id is still reported, with order_id "0", while an empty
    // goods id or name is left out.
    const sdkpayinfo& order = sdkpayinfo::defaultInstance();
    const sdkroleinfo& role = sdkroleinfo::defaultInstance();
    platform::Value body = platform::Value::dictionary();
    body.set("type", "start");
    putUser(body);
    putIfSet(body, "role_id", role.gameRoleID());
    putIfSet(body, "role_name", role.gameRoleName());
    putIfSet(body, "server_id", role.serverId());
    putIfSet(body, "server_name", role.serverName());
    putOr(body, "order_id", order.cpOrderID(), "0");
    putIfSet(body, "good_id", order.goodsID());
    putIfSet(body, "good_name", order.productName());
    // Numbers go out as text, so an unset amount or count is sent as a number too and not left out
    // like the empty texts above.
    body.set("amount", std::to_string(order.amount()));
    body.set("count", std::to_string(order.count()));
    body.set("price", "1");
    send("v2/pay", std::move(body));
}

} // namespace sdk
