/*
 * Connects the DataSDK facade to the aggregation package. Init, login, logout and payment are
 * handed to the package, and their outcomes come back as notifications. The observers registered
 * during SdkInit route these to the result methods, which update the shared user and payment
 * records and then call the DataSDK callbacks. SdkInit therefore has to run before the outcome of
 * a login, logout or payment can reach the game. Application events are passed straight on to the
 * package.
 */
#include "sdk/channel/QKsdk.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/AggregationPackage.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/InfoPlist.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"
#include "sdk/net/SdkRequest.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace sdk {

namespace {

// This delay blocks the calling thread in SdkInit, whereas the two fade times below run through
// the main queue and the animation.
constexpr double kStartDelaySeconds = 2.0;
constexpr double kFadeDelaySeconds = 2.0;
constexpr double kFadeSeconds = 2.0;

// Returned by reference so that setSleep can replace the function. The object is never deleted, so
// it stays usable during process exit.
std::function<void(double)>& sleeper() {
    static std::function<void(double)>* s = new std::function<void(double)>(
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
    return *s;
}

// An empty list also means "not registered yet": SdkInit tests it before adding observers, and
// stopObserving empties it.
std::vector<platform::NotificationCenter::ObserverToken>& observers() {
    static auto* tokens = new std::vector<platform::NotificationCenter::ObserverToken>();
    return *tokens;
}

// The integer value of "error" (a missing entry counts as 0).
int errorOf(const platform::Notification& n) {
    auto it = n.userInfo.find("error");
    return it == n.userInfo.end() ? 0 : atoi(it->second.c_str());
}

// A missing entry becomes empty text, so callers cannot tell it from an entry that is present but
// empty.
std::string entry(const platform::Notification& n, const char* key) {
    auto it = n.userInfo.find(key);
    return it == n.userInfo.end() ? "" : it->second;
}

// The login token is a session credential: only its first four characters
// reach the log.
std::string describe(const platform::Notification& n) {
    std::string out = "{";
    for (const auto& [key, value] : n.userInfo) {
        std::string shown = value;
        // Four characters are shown only when at least four more stay hidden: "abcdefgh" is logged
        // as "abcd…", and "abcdefg" as "…" alone. An empty token stays empty, which shows in the
        // log that none came.
        if (key == "user_token" && !value.empty()) shown = value.size() >= 8 ? value.substr(0, 4) + "…" : "…";
        out += (out.size() > 1 ? ", " : "") + key + " = " + shown;
    }
    return out + "}";
}

// Leaves the creation time and the fight power unset. SdkSetdata adds them afterwards, while
// SdkPay sends the role without them.
AggregatorGameRoleInfo roleFrom(const sdkroleinfo& role) {
    AggregatorGameRoleInfo out;
    out.serverName = role.serverName();
    out.gameRoleName = role.gameRoleName();
    out.serverId = role.serverId();
    out.gameRoleID = role.gameRoleID();
    out.gameUserBalance = role.gameUserBalance();
    out.vipLevel = role.vipLevel();
    out.gameUserLevel = role.gameUserLevel();
    out.partyName = role.partyName();
    return out;
}

// Used only to log a readable form of the pass-through text. A '+' stays a '+', so spaces that
// escapePassThrough turned into '+' do not come back.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hexadecimal digits must exist before they are read. In "ab%4" the '%' fails the
        // length test and is copied as it stands, and so is the '%' of "%zz".
        if (text[i] == '%' && i + 2 < text.size() + 0 && isxdigit((unsigned char)text[i + 1]) &&
            isxdigit((unsigned char)text[i + 2])) {
            // "%41" becomes the single byte 0x41, 'A'. The extra step of two, with the loop's own
            // increment, moves past all three characters.
            out += char(strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Hides the root view and lays an image view over the last window. After the two-second delay the
// root view fades in over two more seconds, and the image view is removed when the animation
// completes.
void splash() {
    auto windows = platform::ui::Application::instance().windows();
    if (windows.empty()) return;
    std::shared_ptr<platform::ui::Window> window = windows.back();
    auto root = window->rootViewController();
    std::shared_ptr<platform::ui::View> rootView = root ? root->view() : nullptr;
    if (rootView) rootView->setAlpha(0);
    const std::string name = QKsdk::splashImageName(sdkuserinfo::defaultInstance().sdkChannelId());
    // Channels without a splash name get a null image, but the view is still added and the same
    // fade runs, since the root view is already hidden by now and has to be shown again.
    auto image = name.empty() ? nullptr
                              : platform::ui::Image::named(name, engine::FileUtils::getInstance()->getDefaultResourceRootPath());
    auto imageView = platform::ui::ImageView::create(platform::ui::Application::instance().screenBounds(), image);
    imageView->setName("QKsdk.splash");
    window->addSubview(imageView);
    // Weak references keep the delayed blocks from holding the views alive. If a view is gone by
    // then, its step is skipped.
    std::weak_ptr<platform::ui::View> weakRoot = rootView;
    std::weak_ptr<platform::ui::ImageView> weakImage = imageView;
    platform::ui::MainQueue::after(kFadeDelaySeconds, [weakRoot, weakImage] {
        platform::ui::Animation::animate(
            kFadeSeconds,
            [weakRoot] {
                if (auto view = weakRoot.lock()) view->setAlpha(1.0);
            },
            [weakImage](bool) {
                if (auto view = weakImage.lock()) view->removeFromSuperview();
            });
    });
}

} // namespace

QKsdk& QKsdk::defaultInstance() {
    static QKsdk* instance = new QKsdk();
    return *instance;
}

void QKsdk::setSleep(std::function<void(double)> sleep) {
    // An empty function restores the real sleep, so a test can undo its replacement by passing
    // nullptr.
    sleeper() = sleep ? std::move(sleep)
                      : [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

// Clearing the list matters as much as removing the observers: the next SdkInit registers again
// only when it finds the list empty.
void QKsdk::stopObserving() {
    for (auto token : observers()) platform::NotificationCenter::defaultCenter().removeObserver(token);
    observers().clear();
}

std::string QKsdk::splashImageName(const std::string& channelId) {
    // The id is compared as a number, so text without leading digits counts as 0 and gets no
    // splash.
    switch (atoi(channelId.c_str())) {
    case 1208:
    case 1227:
    case 1281:
    case 1310:
    case 1335:
        return "splash1";
    default:
        return "";
    }
}

std::string QKsdk::escapePassThrough(const std::string& text) {
    std::string out = net::SdkRequest::percentEncode(text, "*?");
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) {
        // Near the end compare looks only at the characters left, so it cannot read past the text.
        // "a b" is first encoded to "a%20b" and then becomes "a+b".
        if (out.compare(i, 3, "%20") == 0) {
            joined += '+';
            i += 2;
        } else {
            joined += out[i];
        }
    }
    return joined;
}

namespace {

void observePackage() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The factory makes a new object for each call, so the observers must not hold one of those.
    // The shared instance is never destroyed, which keeps this pointer valid as long as the
    // observers exist.
    QKsdk* shared = &QKsdk::defaultInstance();
    observers().push_back(center.addObserver(kAggregatorInitDidFinishedNotification,
                                             [shared](const platform::Notification& n) { shared->aggregatorInitResult(n); }));
    observers().push_back(center.addObserver(kAggregatorLoginNotification,
                                             [shared](const platform::Notification& n) { shared->aggregatorLoginResult(n); }));
    observers().push_back(center.addObserver(
        kAggregatorLogoutNotification, [shared](const platform::Notification& n) { shared->aggregatorLogoutResult(n); }));
    observers().push_back(center.addObserver(
        kAggregatorRechargeNotification, [shared](const platform::Notification& n) { shared->aggregatorRechargeResult(n); }));
}

} // namespace

int32_t QKsdk::SdkInit(sdkInitConfigure&, const LaunchOptions& options) {
    engine::log("Channelsdksdk初始化");
    // Nothing below runs until this returns, so the calling thread stands still for two seconds
    // unless setSleep has put in another function.
    sleeper()(kStartDelaySeconds);
    sdkuserinfo& user = sdkuserinfo::defaultInstance();
    user.setChannel_sdk_v(kVersion);
    AggregationPackage& package = AggregationPackage::instance();
    // Has to precede splash(), which chooses its image by this id.
    user.setSdkChannelId(package.configValue("com.torvell.channel").value_or(kDefaultChannelId));
    // Observed once per process: the shell starts the channel again after a
    // failed start, and a second set of observers would hand every later
    // result to the game twice.
    if (observers().empty()) observePackage();
    // The observers are already in place here, so a result posted from within initWithConfigure is
    // not missed. Missing property list entries are passed on as empty text.
    AggregatorInitConfigure configure;
    configure.productKey = InfoPlist::value("torvell_key").value_or("");
    configure.productCode = InfoPlist::value("torvell_code").value_or("");
    package.initWithConfigure(configure, options);
    splash();
    return 0;
}

// The returned 0 says only that the request was passed on; the outcome arrives later in
// aggregatorLoginResult.
int32_t QKsdk::SdkLogin() {
    engine::log("Channelsdksdk登录");
    AggregationPackage::instance().login();
    return 0;
}

// As with the login, 0 is no outcome. The user is cleared only once aggregatorLogoutResult reports
// success to DataSDK.
int32_t QKsdk::SdkLogout() {
    engine::log("Channelsdksdk注销");
    AggregationPackage::instance().logout();
    return 0;
}

int32_t QKsdk::SdkPay(sdkpayinfo& order, sdkroleinfo& role) {
    engine::log("-------支付信息------");
    engine::log("商品名称-->%s", order.productName().c_str());
    engine::log("商 品ID-->%s", order.goodsID().c_str());
    engine::log("支付金额-->%d", order.amount());
    engine::log("支付订单号-->%s", order.cpOrderID().c_str());
    engine::log("商品描述-->%s", order.productName().c_str());
    engine::log("角 色ID-->%s", role.gameRoleID().c_str());
    engine::log("角色名称-->%s", role.gameRoleName().c_str());
    engine::log("角色等级-->%s", role.gameUserLevel().c_str());
    engine::log("服务器ID-->%s", role.serverId().c_str());
    engine::log("服务器名-->%s", role.serverName().c_str());
    engine::log("透传字段-->%s", order.extrasParams().c_str());
    // Ends with a separator so that the caller's extras can follow directly. Server "7", role
    // "42", server name "S", role name "Bo" and order "A1" give
    // "7Data-S-DK42Data-S-DKSData-S-DKBoData-S-DKA1Data-S-DK".
    const std::string joined = role.serverId() + "Data-S-DK" + role.gameRoleID() + "Data-S-DK" + role.serverName() +
                               "Data-S-DK" + role.gameRoleName() + "Data-S-DK" + order.cpOrderID() + "Data-S-DK";
    engine::log("datasdk透传拼接-->%s", joined.c_str());
    // Only the joined prefix is escaped; the caller's extras are appended exactly as they came.
    const std::string passThrough = escapePassThrough(joined) + order.extrasParams();
    // Changes the caller's order. Paying again with the same object, without resetting its extras,
    // would put a second prefix before the first.
    order.setExtrasParams(passThrough);
    engine::log("Encoded 透传-->%s", passThrough.c_str());
    engine::log("%s", percentDecode(passThrough).c_str());
    engine::log("拼接后透传参数-->%s", passThrough.c_str());
    AggregatorPayOrderInfo pay;
    pay.goodsID = order.goodsID();
    pay.productName = order.productName();
    pay.cpOrderID = order.cpOrderID();
    // A count of -1 thus arrives as 18446744073709551615, not as 4294967295.
    pay.count = uint64_t(int64_t(order.count())); // sign-extended, as the package takes it
    pay.amount = double(order.amount());
    pay.callbackUrl = order.callbackUrl();
    pay.extrasParams = passThrough;
    // Passes on the package's own return value, unlike login and logout, which return a fixed 0.
    return AggregationPackage::instance().pay(pay, roleFrom(role));
}

// The role sent is built from the shared sdkroleinfo record, which must be filled beforehand; the
// JSON text is only logged. levelUp affects nothing but the log line, and when both flags are set
// the line for a new role is written.
void QKsdk::SdkSetdata(const std::string& roleJson, bool isCreate, bool levelUp) {
    const sdkroleinfo& shared = sdkroleinfo::defaultInstance();
    engine::log("准备上传的数据信息:%s", roleJson.c_str());
    engine::log("检查角色战力-->%s", shared.gameRolePower().c_str());
    AggregatorGameRoleInfo role = roleFrom(shared);
    role.roleCreateTime = shared.gameRoleCTime();
    role.fightPower = shared.gameRolePower();
    engine::log(isCreate ? "新建角色上传数据" : levelUp ? "角色升级上传数据" : "角色进入上传数据");
    AggregationPackage::instance().updateRoleInfo(role, isCreate);
}

void QKsdk::applicationWillResignActive() { AggregationPackage::instance().applicationWillResignActive(); }
void QKsdk::applicationDidEnterBackground() { AggregationPackage::instance().applicationDidEnterBackground(); }
void QKsdk::applicationWillEnterForeground() { AggregationPackage::instance().applicationWillEnterForeground(); }
void QKsdk::applicationDidBecomeActive() { AggregationPackage::instance().applicationDidBecomeActive(); }
void QKsdk::applicationWillTerminate() { AggregationPackage::instance().applicationWillTerminate(); }

void QKsdk::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    AggregationPackage::instance().didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void QKsdk::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    AggregationPackage::instance().didFailToRegisterForRemoteNotificationsWithError(error);
}

void QKsdk::didReceiveRemoteNotification(const LaunchOptions& userInfo) {
    AggregationPackage::instance().didReceiveRemoteNotification(userInfo);
}

// The URL counts as handled whatever the package makes of it, and the same holds for both openURL
// forms.
bool QKsdk::handleOpenURL(const std::string& url) {
    AggregationPackage::instance().handleOpenURL(url);
    return true;
}

bool QKsdk::openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation) {
    AggregationPackage::instance().openURL(url, sourceApplication, annotation);
    return true;
}

bool QKsdk::openURL(const std::string& url, const LaunchOptions& options) {
    AggregationPackage::instance().openURL(url, options);
    return true;
}

// The package is still called, but the value returned does not depend on its answer.
uint64_t QKsdk::supportedInterfaceOrientationsForWindow() {
    AggregationPackage::instance().supportedInterfaceOrientationsForWindow();
    return 30;
}

void QKsdk::aggregatorInitResult(const platform::Notification& n) {
    engine::log("init result:%s", describe(n).c_str());
    // Any code other than 0 is reduced to "1" for the game; the original code remains only in the
    // log line above.
    if (errorOf(n) != 0) {
        engine::log("QKsdk == 初始化失败");
        DataSDK::defaultInstance().QXInitCallBack("1", "fail");
    } else {
        engine::log("QKsdk == 初始化成功");
        DataSDK::defaultInstance().QXInitCallBack("0", "success");
    }
}

void QKsdk::aggregatorLoginResult(const platform::Notification& n) {
    engine::log("登录成功通知%s", describe(n).c_str());
    if (errorOf(n) != 0) {
        engine::log("QKsdk-登录失败");
        // Returns before the user record is touched, so a failed login leaves the earlier uid,
        // nick and token in place.
        DataSDK::defaultInstance().QXLoginCallBack("1", "fail");
        return;
    }
    AggregationPackage& package = AggregationPackage::instance();
    sdkuserinfo& user = sdkuserinfo::defaultInstance();
    // The uid and nick are asked of the package, while the token comes from the notification. All
    // three are stored before the callback, so a game reacting to the login reads the new user.
    user.setSdkChannelUID(package.userId());
    user.setSdkUserNick(package.userNick());
    user.setSdkToken(entry(n, "user_token"));
    engine::log("渠道返回参数:code->%d,uid->%s,userNick->%s", package.channelType(), user.sdkChannelUID().c_str(),
                user.sdkUserNick().c_str());
    engine::log("QKsdk-登录成功");
    DataSDK::defaultInstance().QXLoginCallBack("0", "success");
}

void QKsdk::aggregatorLogoutResult(const platform::Notification& n) {
    engine::log("aggregatorLogoutResult:");
    // Only a success is reported. QXLogoutCallBack clears the user whatever code it gets, so
    // calling it for a failed logout would wipe the record of a user who is still logged in.
    if (errorOf(n) == 0) {
        engine::log("QKsdk-登出成功");
        DataSDK::defaultInstance().QXLogoutCallBack("0", "success");
    } else {
        engine::log("注销失败");
    }
}

// Code 0 reports a success, and -400 and -401 report a failure. Other codes leave the order record
// unchanged and produce no callback, only the log line.
void QKsdk::aggregatorRechargeResult(const platform::Notification& n) {
    engine::log("充值结果%s", describe(n).c_str());
    const int error = errorOf(n);
    if (error == 0) {
        sdkpayinfo::defaultInstance().setSdkOrderID(entry(n, "orderId"));
        engine::log("充值成功数据：%s,%s", entry(n, "orderId").c_str(), entry(n, "cpOrderId").c_str());
        engine::log("QKsdk-充值成功");
        // The order id lets DataSDK recognise and drop a repeated success for the same order. If
        // the notification carries none, the text is empty and the limit by the number of
        // payOrderInfo calls applies instead.
        DataSDK::defaultInstance().QXPayCallBack("0", "success", entry(n, "orderId"));
    } else if (error == -400 || error == -401) {
        sdkpayinfo::defaultInstance().setSdkOrderID(entry(n, "orderId"));
        engine::log("QKsdk-充值失败");
        DataSDK::defaultInstance().QXPayCallBack("1", "fail", entry(n, "orderId"));
    }
}

// Makes the class available under its name as text, which is how a channel is chosen through
// "channelsdkname". Renaming the class therefore also changes the value the property list has to
// hold.
PLATFORM_REGISTER_CLASS(QKsdk, QxChannelSDK);

} // namespace sdk
