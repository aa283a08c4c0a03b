/*
 * Passes the game's calls on to one channel adapter and turns the adapter's notifications into
 * aggregator notifications. initWithConfigure has to come first: it registers the observers and
 * creates the adapter, and until then the other calls are recorded but reach no adapter. Login,
 * logout and recharge results come back through the notification center. The adapter and the ids
 * of the latest order are the state that calls and observers share.
 */
#include "sdk/channel/AggregationPackage.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/ClassRegistry.h"
#include "sdk/channel/AggregatorChannelAdapter.h"
#include "sdk/channel/CallRecorder.h"
#include "sdk/channel/MainThreadCheck.h"

#include <cstdlib>
#include <vector>

namespace sdk {

namespace {

constexpr const char* kConfigFile = "aggregator-config.json";

// Puts the "object" field first, ahead of the caller's own fields. The vector is taken by value,
// so the insert never alters a caller's list.
void record(const char* op, std::vector<CallRecorder::Field> fields = {}) {
    fields.insert(fields.begin(), CallRecorder::text("object", "AggregationPackage"));
    CallRecorder::instance().record(op, fields);
}

// Reads the file again on each call and keeps no copy. A missing file and one that does not parse
// both give an empty map, so callers cannot tell these cases apart.
ChannelConfiguration readConfiguration() {
    ChannelConfiguration out;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(kConfigFile)) return out;
    std::optional<platform::Value> file = platform::Value::fromJson(files->getStringFromFile(kConfigFile), kConfigFile);
    if (!file) return out;
    for (const auto& [key, value] : file->entries()) {
        // Keeps text entries only. A number or a boolean is skipped, not converted, so configValue
        // then reports that key as absent.
        if (value.type() == platform::Value::Type::Text) out[key] = value.asText();
    }
    return out;
}

// A notification without "error" counts as success: the result is "0".
std::string errorText(const platform::Notification& n) {
    auto it = n.userInfo.find("error");
    return it == n.userInfo.end() ? "0" : it->second;
}

// An absent key and an empty value look the same to the caller; the recharge observer relies on
// that for "orderId".
std::string entry(const platform::Notification& n, const char* key) {
    auto it = n.userInfo.find(key);
    return it == n.userInfo.end() ? "" : it->second;
}

// The observers below post through here, so the adapter has to send its own notifications on the
// main thread too.
void post(const char* name, platform::UserInfo info) {
    assertMainThread();
    platform::NotificationCenter::defaultCenter().postNotification(name, std::move(info));
}

} // namespace

// The object is never deleted, so the observers that capture this stay valid until the process
// ends.
AggregationPackage& AggregationPackage::instance() {
    static AggregationPackage* package = new AggregationPackage();
    return *package;
}

// Gives nullopt for an absent key, but an empty string for a key whose text is empty.
std::optional<std::string> AggregationPackage::configValue(const std::string& key) const {
    ChannelConfiguration config = readConfiguration();
    auto it = config.find(key);
    if (it == config.end()) return std::nullopt;
    return it->second;
}

// initWithConfigure may run more than once; without the flag, a second run would post each result
// twice. reset leaves the flag set, and the same observers then serve the next adapter.
void AggregationPackage::observeAdapter() {
    if (_observing) return;
    _observing = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(kChannelInitDidFinishedNotification, [](const platform::Notification& n) {
        post(kAggregatorInitDidFinishedNotification, {{"error", errorText(n)}, {"msg", entry(n, "msg")}});
    });
    center.addObserver(kChannelLoginNotification, [this](const platform::Notification& n) {
        const std::string error = errorText(n);
        platform::UserInfo info{{"error", error}};
        // The adapter is checked when the notification arrives, since reset may have dropped it by
        // then. Listeners get "user_token" only on error 0 with an adapter present.
        if (atoi(error.c_str()) == 0 && _adapter) info["user_token"] = _adapter->sessionId();
        post(kAggregatorLoginNotification, std::move(info));
    });
    center.addObserver(kChannelLogoutNotification, [](const platform::Notification& n) {
        post(kAggregatorLogoutNotification, {{"error", errorText(n)}});
    });
    center.addObserver(kChannelRechargeResultNotification, [this](const platform::Notification& n) {
        const int error = atoi(errorText(n).c_str());
        // The adapter's failure is -31; the channel class knows -400 and -401 only.
        const int result = error == -31 ? -400 : error;
        // The order the adapter names: a late result of an earlier order stays that order's.
        const std::string orderId = entry(n, "orderId"), cpOrderId = entry(n, "cpOrderId");
        // Both ids depend on the same test of orderId, so they never mix two orders. With no
        // orderId, both come from the latest pay; with "agg-1" named while "agg-2" is the latest,
        // both come from the notification, even if its cpOrderId is empty.
        post(kAggregatorRechargeNotification, {{"error", std::to_string(result)},
                                               {"orderId", orderId.empty() ? _orderId : orderId},
                                               {"cpOrderId", orderId.empty() ? _cpOrderId : cpOrderId}});
    });
}

// The next initWithConfigure looks up an adapter class again, and the next order is numbered
// agg-1.
void AggregationPackage::reset() {
    _adapter.reset();
    _orders = 0;
}

void AggregationPackage::initWithConfigure(const AggregatorInitConfigure& configure, const LaunchOptions& options) {
    ChannelConfiguration config = readConfiguration();
    auto named = config.find("adapterClass");
    const std::string adapterClass = named == config.end() || named->second.empty() ? "AggregatorChannel" : named->second;
    // The product key is recorded only as set or not set, which keeps its value out of the record.
    record("initWithConfigure", {CallRecorder::text("adapterClass", adapterClass),
                                 CallRecorder::text("productCode", configure.productCode),
                                 CallRecorder::flag("productKeySet", !configure.productKey.empty())});
    // Observers come before the adapter, so a result posted while initWithDictionary runs is not
    // lost.
    observeAdapter();
    // An existing adapter is kept and only initialised again; a changed adapterClass takes effect
    // after reset.
    if (!_adapter) {
        auto create = platform::ClassRegistry::lookup<AggregatorChannelAdapter>(adapterClass);
        if (!create) {
            engine::log("AggregationPackage: no channel adapter %s", adapterClass.c_str());
            return;
        }
        _adapter = create();
    }
    _adapter->initWithDictionary(config, options);
}

void AggregationPackage::login() {
    record("login");
    if (_adapter) _adapter->login();
}

void AggregationPackage::logout() {
    record("logout");
    if (_adapter) _adapter->logout();
}

std::string AggregationPackage::userId() const { return _adapter ? _adapter->userId() : ""; }
std::string AggregationPackage::userNick() const { return _adapter ? _adapter->userNick() : ""; }

namespace {

// Copies field by field, so a field added to the role structs must be added here as well to reach
// the adapter.
AggregatorChannelRoleInfo channelRole(const AggregatorGameRoleInfo& role) {
    AggregatorChannelRoleInfo out;
    out.serverId = role.serverId;
    out.serverName = role.serverName;
    out.gameRoleName = role.gameRoleName;
    out.gameRoleID = role.gameRoleID;
    out.gameUserBalance = role.gameUserBalance;
    out.vipLevel = role.vipLevel;
    out.gameUserLevel = role.gameUserLevel;
    out.partyName = role.partyName;
    out.roleCreatTime = role.roleCreateTime;
    out.fightPower = role.fightPower;
    return out;
}

} // namespace

// Returns -1 without an adapter, before an order number is used up; otherwise returns what
// buyOrderId gives.
int32_t AggregationPackage::pay(const AggregatorPayOrderInfo& order, const AggregatorGameRoleInfo& role) {
    record("pay", {CallRecorder::text("goodsID", order.goodsID), CallRecorder::number("count", int64_t(order.count)),
                   CallRecorder::number("amount", int64_t(order.amount))});
    if (!_adapter) return -1;
    // Both ids are stored before buyOrderId runs, so a result posted during that call already
    // finds them.
    _orderId = "agg-" + std::to_string(++_orders);
    _cpOrderId = order.cpOrderID;
    AggregatorChannelProductInfo product;
    product.amount = float(order.amount);
    product.price = float(order.amount);
    product.goodsID = order.goodsID;
    product.productName = order.productName;
    product.productDesc = order.productName;
    product.productOrderID = order.cpOrderID;
    product.count = order.count;
    product.callbackUrl = order.callbackUrl;
    product.extrasParams = order.extrasParams;
    return int32_t(_adapter->buyOrderId(_orderId, product, channelRole(role)));
}

void AggregationPackage::updateRoleInfo(const AggregatorGameRoleInfo& role, bool isCreate) {
    record("updateRoleInfo", {CallRecorder::text("serverId", role.serverId), CallRecorder::flag("isCreate", isCreate)});
    if (_adapter) _adapter->updateRoleInfoWith(channelRole(role), isCreate);
}

// These four state changes are recorded only; of the application's state changes, the adapter
// hears just of termination.
void AggregationPackage::applicationWillResignActive() { record("applicationWillResignActive"); }
void AggregationPackage::applicationDidBecomeActive() { record("applicationDidBecomeActive"); }
void AggregationPackage::applicationDidEnterBackground() { record("applicationDidEnterBackground"); }
void AggregationPackage::applicationWillEnterForeground() { record("applicationWillEnterForeground"); }

void AggregationPackage::applicationWillTerminate() {
    record("applicationWillTerminate");
    if (_adapter) _adapter->applicationWillTerminate();
}

void AggregationPackage::didRegisterForRemoteNotificationsWithDeviceToken(const std::string&) {
    record("didRegisterForRemoteNotificationsWithDeviceToken"); // the token identifies the device
}

void AggregationPackage::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    record("didFailToRegisterForRemoteNotificationsWithError", {CallRecorder::text("error", error)});
}

// Records how many keys came, not their contents.
void AggregationPackage::didReceiveRemoteNotification(const LaunchOptions& userInfo) {
    record("didReceiveRemoteNotification", {CallRecorder::number("keys", int64_t(userInfo.size()))});
}

// The result is false whether or not an adapter received the URL; both openURL overloads do the
// same.
bool AggregationPackage::handleOpenURL(const std::string& url) {
    record("handleOpenURL", {CallRecorder::text("url", url)});
    if (_adapter) _adapter->openURL(url);
    return false;
}

bool AggregationPackage::openURL(const std::string& url, const std::string& sourceApplication,
                                 const std::string& annotation) {
    record("openURL", {CallRecorder::text("url", url), CallRecorder::text("sourceApplication", sourceApplication)});
    if (_adapter) _adapter->openURL(url, sourceApplication, annotation);
    return false;
}

bool AggregationPackage::openURL(const std::string& url, const LaunchOptions& options) {
    record("openURL", {CallRecorder::text("url", url)});
    if (_adapter) _adapter->openURL(url, options);
    return false;
}

bool AggregationPackage::continueUserActivity(const std::string& activityType) {
    record("continueUserActivity", {CallRecorder::text("activityType", activityType)});
    return true;
}

// Without an adapter, before initialisation or after reset, the answer is 2.
int AggregationPackage::supportedInterfaceOrientationsForWindow() {
    record("supportedInterfaceOrientationsForWindow");
    if (_adapter) return int(_adapter->supportedInterfaceOrientationsForWindow());
    return 2;
}

} // namespace sdk
