/*
 * Holds the product settings and relays the application's lifecycle, notification and URL calls to
 * the configured channel class. Each relayed call is first noted in CallRecorder, then a new
 * channel object is made, called once and destroyed. Nothing a channel stores in its own members
 * lasts from one relay to the next. Without a usable class name the call ends after the record,
 * and the calls with a result give false or 0. The setters check for the main thread before they
 * change anything.
 */
#include "sdk/channel/sdkInitConfigure.h"

#include "sdk/channel/CallRecorder.h"
#include "sdk/channel/InfoPlist.h"
#include "sdk/channel/MainThreadCheck.h"
#include "sdk/channel/QxSDKFactory.h"

namespace sdk {

namespace {

void record(const char* op, std::vector<CallRecorder::Field> fields = {}) {
    // Puts the object name ahead of the call's own fields, so each entry made here starts the same
    // way.
    fields.insert(fields.begin(), CallRecorder::text("object", "sdkInitConfigure"));
    CallRecorder::instance().record(op, fields);
}

// A new channel object for one relayed call, read from the property list now.
std::unique_ptr<QxChannelSDK> channel() {
    // A missing setting becomes an empty name, for which the factory logs and returns null; that
    // is why callers test the result.
    return QxSDKFactory::createSdkWithName(InfoPlist::value("channelsdkname").value_or(""));
}

} // namespace

sdkInitConfigure& sdkInitConfigure::defaultInstance() {
    static sdkInitConfigure* instance = new sdkInitConfigure();
    return *instance;
}

void sdkInitConfigure::setProductKey(std::string key) {
    assertMainThread();
    // Only whether one is set: the key signs the channel's requests.
    record("setProductKey", {CallRecorder::flag("set", !key.empty())});
    // Moved only after the record is made, since the record still reads `key`.
    _productKey = std::move(key);
}

void sdkInitConfigure::setProductCode(std::string code) {
    assertMainThread();
    // Unlike the key, the code is recorded in full, and before the move below empties it.
    record("setProductCode", {CallRecorder::text("code", code)});
    _productCode = std::move(code);
}

void sdkInitConfigure::setChannelcheck(bool v) {
    assertMainThread();
    _channelcheck = v;
}

void sdkInitConfigure::setIsdebug(bool v) {
    assertMainThread();
    _isdebug = v;
}

void sdkInitConfigure::applicationWillResignActive() {
    // Recorded before the channel is looked up, so the entry exists even when no channel class is
    // found.
    record("applicationWillResignActive");
    // The object lives only for this statement, so a channel that starts lasting work here must
    // keep its state elsewhere.
    if (auto c = channel()) c->applicationWillResignActive();
}

void sdkInitConfigure::applicationDidBecomeActive() {
    record("applicationDidBecomeActive");
    if (auto c = channel()) c->applicationDidBecomeActive();
}

void sdkInitConfigure::applicationDidEnterBackground() {
    record("applicationDidEnterBackground");
    if (auto c = channel()) c->applicationDidEnterBackground();
}

void sdkInitConfigure::applicationWillEnterForeground() {
    record("applicationWillEnterForeground");
    if (auto c = channel()) c->applicationWillEnterForeground();
}

void sdkInitConfigure::applicationWillTerminate() {
    record("applicationWillTerminate");
    if (auto c = channel()) c->applicationWillTerminate();
}

void sdkInitConfigure::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    // The device token identifies the device: not recorded.
    record("didRegisterForRemoteNotificationsWithDeviceToken");
    if (auto c = channel()) c->didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void sdkInitConfigure::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    record("didFailToRegisterForRemoteNotificationsWithError", {CallRecorder::text("error", error)});
    if (auto c = channel()) c->didFailToRegisterForRemoteNotificationsWithError(error);
}

void sdkInitConfigure::didReceiveRemoteNotification(const LaunchOptions& userInfo) {
    // Only the number of keys is recorded; the notification's content goes to the channel alone.
    record("didReceiveRemoteNotification", {CallRecorder::number("keys", int64_t(userInfo.size()))});
    if (auto c = channel()) c->didReceiveRemoteNotification(userInfo);
}

bool sdkInitConfigure::handleOpenURL(const std::string& url) {
    record("handleOpenURL", {CallRecorder::text("url", url)});
    auto c = channel();
    // No channel means false, the URL was not handled, whereas a channel that keeps the base
    // default answers true.
    return c && c->handleOpenURL(url);
}

bool sdkInitConfigure::openURL(const std::string& url, const std::string& sourceApplication,
                               const std::string& annotation) {
    // The annotation is passed on to the channel but left out of the record.
    record("openURL", {CallRecorder::text("url", url), CallRecorder::text("sourceApplication", sourceApplication)});
    auto c = channel();
    return c && c->openURL(url, sourceApplication, annotation);
}

bool sdkInitConfigure::openURL(const std::string& url, const LaunchOptions& options) {
    // Recorded under the same name as the other overload; the missing sourceApplication field
    // tells them apart. The options are not recorded.
    record("openURL", {CallRecorder::text("url", url)});
    auto c = channel();
    return c && c->openURL(url, options);
}

uint64_t sdkInitConfigure::supportedInterfaceOrientationsForWindow() {
    record("supportedInterfaceOrientationsForWindow");
    auto c = channel();
    // Without a channel the mask is 0, which differs from the base class default of 1, so a caller
    // can tell the two cases apart.
    return c ? c->supportedInterfaceOrientationsForWindow() : 0;
}

} // namespace sdk
