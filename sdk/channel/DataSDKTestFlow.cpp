// The "0" mode of DataSDK. Compiled with DATASDK_TEST_FLOWS 1 (test and
// debug builds: the test screen and the test charge signed with the product
// key) or 0 (release builds: no charge can be signed in the client).

#include "sdk/channel/DataSDKTestFlow.h"

#include "engine/foundation/Log.h"
#include "sdk/channel/DataSDK.h"

#include <algorithm>
#include <cstdlib>

#ifndef DATASDK_TEST_FLOWS
// Taken when the build passes no value, so a build has to opt in to the test screen and the
// client-signed charge. The platform and SDK headers below are included only for a value other
// than 0.
#define DATASDK_TEST_FLOWS 0
#endif

#if DATASDK_TEST_FLOWS
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/channel/InfoPlist.h"
#include "sdk/channel/RegisController.h"
#include "sdk/channel/qxutil.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"
#endif

namespace sdk::testflow {

// Stands outside the build switch, so it exists in both builds. The environment is read again on
// each call, and the result is nine decimal digits whichever return is taken.
std::string testTokenCode() {
    // A documented test value; a real one comes from the packaging step.
    static const char* const kDefault = "100200300";
    const char* code = getenv("DATASDK_TEST_TOKEN_CODE");
    // An unset and an empty variable are treated alike and fall back without a log line; only a
    // malformed value is reported.
    if (!code || !*code) return kDefault;
    std::string text(code);
    // Both length and content count: "123456789" passes, while "12345678" and "12345678a" give the
    // default.
    bool nineDigits = text.size() == 9 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!nineDigits) {
        engine::log("sdk-channel: DATASDK_TEST_TOKEN_CODE has the wrong shape; using the test value");
        return kDefault;
    }
    return text;
}

#if DATASDK_TEST_FLOWS

bool built() { return true; }

void init() {
    engine::log("QX母包初始化");
    // A missing channel entry is stored as empty text and does not stop the init. The id is set
    // before the callback, so code reacting to the result can already read it.
    sdkuserinfo::defaultInstance().setSdkChannelId(InfoPlist::value("com.torvell.channel").value_or(""));
    DataSDK::defaultInstance().QXInitCallBack("0", "success");
}

void login() {
    engine::log("QX母包登录");
    std::shared_ptr<platform::ui::Window> window = platform::ui::Application::instance().keyWindow();
    // There may be no key window, or a window without a controller; both leave root null and only
    // the screen is skipped, while the login result is still posted.
    std::shared_ptr<platform::ui::ViewController> root = window ? window->rootViewController() : nullptr;
    if (root) root->present(std::make_shared<RegisController>(testTokenCode()), true);
    else engine::log("DataSDk-no key window to show the test login on");
    // Posted before the player has typed a name, as the publisher's flow does.
    DataSDK::defaultInstance().QXLoginCallBack("0", "success");
}

void logout() {
    engine::log("QX母包测试");
    DataSDK::defaultInstance().QXLogoutCallBack("0", "success");
}

void pay(sdkroleinfo& role, const std::string& fee) {
    engine::log("QX母包测试支付");
    sdkpayinfo& order = sdkpayinfo::defaultInstance();
    // The extras come last behind the fixed separators. Server "7", role "42", order "A1" and
    // extras "x" give "7Data-S-DK42Data-S-DKA1Data-S-DKx".
    const std::string passThrough = role.serverId() + "Data-S-DK" + role.gameRoleID() + "Data-S-DK" +
                                    order.cpOrderID() + "Data-S-DK" + order.extrasParams();
    // Overwrites the extras in the shared record, so this relies on the order having been copied
    // in afresh. A second call on the same record would put the prefix before text that already
    // has it.
    order.setExtrasParams(passThrough);
    engine::log("新拼接的透传字段-->%s", passThrough.c_str());
    sdkInitConfigure& config = sdkInitConfigure::defaultInstance();
    // Key and code are looked up again for each charge. The code becomes part of the address,
    // while the key goes only into the signature.
    config.setProductKey(DataSDK::productKeySetting());
    config.setProductCode(DataSDK::productCodeSetting());
    const std::string url = qxutil::join(net::Endpoints::current().chargeBase,
                                         "charge/Datasdk/appid/" + net::SdkRequest::percentEncode(config.productCode()));
    engine::log("支付请求url--->%s", url.c_str());
    const std::string uid = sdkuserinfo::defaultInstance().sdkChannelUID();
    // Signed over the raw text the body starts with.
    const std::string unsignedText = "cbi=" + passThrough + "&fee=" + fee + "&uid=" + uid;
    engine::log("签名sign值（原）--->%s***", unsignedText.c_str()); // the key never reaches a log
    // The key follows the uid directly, with no separator. The text must keep the same values in
    // the same order as the first three form fields, so a change to the form has to be made in
    // both places.
    const std::string sign = qxutil::md5(unsignedText + config.productKey());
    engine::log("签名sign值（MD5）--->%s", sign.c_str());
    std::vector<std::pair<std::string, std::string>> form = {
        {"cbi", passThrough}, {"fee", fee}, {"uid", uid}, {"sign", sign}};
    // A copy of the form made only for the log line; the request itself sends the form.
    platform::Value shown = platform::Value::dictionary();
    for (const auto& [key, value] : form) shown.set(key, value);
    engine::log("支付请求数据：%s", shown.toJson().c_str());
    // The lambda captures nothing of this order. It works on the shared records as they are when
    // the reply arrives.
    qxutil::payhttpRequestAsyn(form, url, [](const qxutil::Reply& reply) {
        // Chooses the wording of the log lines only; the result given to the game is the same on
        // both sides of 9.0.
        const bool old = platform::DeviceProfile::current().systemVersionNumber() <= 9.0f;
        if (!reply.ok) {
            if (!old) engine::log("torvell支付请求失败");
            // Every payment ends in one result, so the game hears of this order.
            DataSDK::defaultInstance().QXPayCallBack("1", "fail");
            return;
        }
        std::optional<platform::Value> answer = platform::Value::fromJson(reply.body, "charge reply");
        // Success needs a body that parses and an "errno" whose text is "0". A body that is no
        // JSON leaves the answer empty and ends in the failure branch.
        if (answer && answer->get("errno").asText() == "0") {
            engine::log(old ? "9.0以下操作系统，返回支付成功---%s" : "9.0以上操作系统，返回支付成功---%s",
                        reply.body.c_str());
            // Stored before the callback, so a handler of the payment result finds the new order
            // id. The callback itself gets no id, so its limit by the number of payOrderInfo calls
            // applies.
            sdkpayinfo::defaultInstance().setSdkOrderID(answer->get("transactionId").asText());
            DataSDK::defaultInstance().QXPayCallBack("0", "success");
        } else {
            engine::log(old ? "9.0以下操作系统，返回支付失败%s" : "9.0以上操作系统，返回支付失败%s", reply.body.c_str());
            DataSDK::defaultInstance().QXPayCallBack("1", "fail");
        }
    });
    engine::log("发送数据统计成功");
}

#else

bool built() { return false; }

void init() {
    engine::log("test channel not built");
    DataSDK::defaultInstance().QXInitCallBack("1", "fail");
}

void login() {
    engine::log("test channel not built");
    DataSDK::defaultInstance().QXLoginCallBack("1", "fail");
}

void logout() {
    engine::log("test channel not built");
    DataSDK::defaultInstance().QXLogoutCallBack("0", "success");
}

void pay(sdkroleinfo&, const std::string&) {
    engine::log("test channel not built");
    // Neither the shared order nor the role is touched here, so the extras stay as the caller set
    // them.
    DataSDK::defaultInstance().QXPayCallBack("1", "fail");
}

#endif

} // namespace sdk::testflow
