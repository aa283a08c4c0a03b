/*
 * Plays a channel without any service behind it. The constructor fixes a set of answers, from the
 * test override or else from the bundle's file, and each operation posts a task that reports its
 * answer to DataSDK. Login and payment also fill the shared user and order records, in the same
 * task and before the callback. The tasks carry copies of what they need, so they do not depend on
 * the channel object still being there.
 */
#include "sdk/channel/StandInChannel.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runtime/ClassRegistry.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/ProductSettings.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkuserinfo.h"

#include <cstdlib>
#include <optional>

namespace sdk {

namespace {

// Process-wide override read by the default constructor. Objects already made keep the answers
// they copied, so useAnswers must come before the object is created.
struct TestAnswers {
    std::optional<StandInChannel::Answers> answers;
    platform::RunLoop* runLoop = nullptr;
};

TestAnswers& testAnswers() {
    static TestAnswers* t = new TestAnswers();
    return *t;
}

// A null value takes the fallback; the text "0" or the number 0 means success, and everything else
// is folded to 1, so "pay": 2 gives 1.
int codeError(const platform::Value& file, const char* key, int fallback) {
    const platform::Value& v = file.get(key);
    if (v.isNull()) return fallback;
    return v.asText() == "0" || (v.isNumber() && v.asInteger() == 0) ? 0 : 1;
}

std::string text(const platform::Value& file, const char* key, const std::string& fallback) {
    const platform::Value& v = file.get(key);
    // A value of another type, such as a number for "uid", falls back instead of being converted.
    return v.type() == platform::Value::Type::Text ? v.asText() : fallback;
}

std::string code(int error) { return error == 0 ? "0" : "1"; }

} // namespace

StandInChannel::Answers StandInChannel::fromBundle() {
    Answers answers;
    // Set before the early returns, so that an absent or unparsable file still declines payment.
    // The struct's own default is 0, so Answers built directly in a test accept payment unless
    // told otherwise.
    answers.payError = 1;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist("standin-channel.json")) return answers;
    std::optional<platform::Value> file =
        platform::Value::fromJson(files->getStringFromFile("standin-channel.json"), "standin-channel.json");
    if (!file) return answers;
    answers.initError = codeError(*file, "init", 0);
    answers.loginError = codeError(*file, "login", 0);
    answers.payError = codeError(*file, "pay", 1);
    answers.uid = text(*file, "uid", answers.uid);
    answers.nick = text(*file, "nick", answers.nick);
    answers.token = text(*file, "token", answers.token);
    answers.orderId = text(*file, "orderId", answers.orderId);
    return answers;
}

// Without an override the file is read again for each object, so a change to it shows from the
// next object on.
StandInChannel::StandInChannel()
    : StandInChannel(testAnswers().answers ? *testAnswers().answers : fromBundle(), testAnswers().runLoop) {}

StandInChannel::StandInChannel(Answers answers, platform::RunLoop* runLoop)
    : _answers(std::move(answers)), _runLoop(runLoop ? runLoop : &platform::RunLoop::main()) {}

void StandInChannel::useAnswers(Answers answers, platform::RunLoop* runLoop) {
    testAnswers().answers = std::move(answers);
    testAnswers().runLoop = runLoop;
}

// Drops the run loop along with the answers; later objects go back to the bundle and the main
// loop.
void StandInChannel::clearAnswers() { testAnswers() = {}; }

void StandInChannel::later(std::function<void()> task) {
    // Later, on the main queue, as a real channel answers from its own callbacks.
    if (_answers.post) _runLoop->post(std::move(task));
}

int32_t StandInChannel::SdkInit(sdkInitConfigure& config, const LaunchOptions&) {
    // The setting when given; else a channel id set before stays (tests), or "1000".
    const char* id = getenv("SDK_CHANNEL_ID");
    sdkuserinfo& user = sdkuserinfo::defaultInstance();
    if (id && *id) user.setSdkChannelId(id);
    else if (user.sdkChannelId().empty()) user.setSdkChannelId("1000");
    // Leaves before anything is posted: a non-zero start result brings no callback, though the
    // channel id is already stored.
    if (_answers.startResult != 0) return _answers.startResult;
    // A real channel's initialisation check fails without a well-formed key and code.
    bool configured = ProductSettings::isProductKey(config.productKey()) &&
                      ProductSettings::isProductCode(config.productCode());
    if (!configured) engine::log("sdk-channel: the product key or code has the wrong shape");
    // A badly shaped key or code outranks the configured answer: even with initError 0 the
    // callback gets "1" and "fail".
    int error = configured ? _answers.initError : 1;
    later([error] { DataSDK::defaultInstance().QXInitCallBack(code(error), error ? "fail" : "success"); });
    return 0;
}

int32_t StandInChannel::SdkLogin() {
    // Copied because the task runs after this call, when a factory-made object may already be
    // destroyed; capturing `this` would leave it dangling.
    Answers a = _answers;
    later([a] {
        if (a.loginError == 0) {
            // The user is stored before the callback, so its receivers find the new uid, nick and
            // token. A failed login leaves the earlier user in place.
            sdkuserinfo& user = sdkuserinfo::defaultInstance();
            user.setSdkChannelUID(a.uid);
            user.setSdkUserNick(a.nick);
            user.setSdkToken(a.token);
        }
        DataSDK::defaultInstance().QXLoginCallBack(code(a.loginError), a.loginError ? "fail" : "success");
    });
    return 0;
}

int32_t StandInChannel::SdkLogout() {
    int error = _answers.logoutError;
    later([error] { DataSDK::defaultInstance().QXLogoutCallBack(code(error), error ? "fail" : "success"); });
    return 0;
}

int32_t StandInChannel::SdkPay(sdkpayinfo&, sdkroleinfo&) {
    Answers a = _answers;
    later([a] {
        // The order id is written only for a successful payment, and ahead of the callback that
        // may read it.
        if (a.payError == 0) sdkpayinfo::defaultInstance().setSdkOrderID(a.orderId);
        DataSDK::defaultInstance().QXPayCallBack(code(a.payError), a.payError ? "fail" : "success");
    });
    return 0;
}

PLATFORM_REGISTER_CLASS(StandInChannel, QxChannelSDK);

} // namespace sdk
