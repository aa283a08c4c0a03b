#include "sdk/channel/sdkInitConfigure.h"

#include "sdk/channel/CallRecorder.h"

namespace sdk {

namespace {

void record(const char* op, std::vector<CallRecorder::Field> fields = {}) {
    fields.insert(fields.begin(), CallRecorder::text("object", "sdkInitConfigure"));
    CallRecorder::instance().record(op, fields);
}

} // namespace

sdkInitConfigure& sdkInitConfigure::defaultInstance() {
    static sdkInitConfigure instance;
    return instance;
}

void sdkInitConfigure::setProductKey(std::string key) {
    // Only whether one is set: the key signs the channel's requests.
    record("setProductKey", {CallRecorder::flag("set", !key.empty())});
    _productKey = std::move(key);
}

void sdkInitConfigure::setProductCode(std::string code) {
    record("setProductCode", {CallRecorder::text("code", code)});
    _productCode = std::move(code);
}

void sdkInitConfigure::applicationWillResignActive() { record("applicationWillResignActive"); }
void sdkInitConfigure::applicationDidBecomeActive() { record("applicationDidBecomeActive"); }
void sdkInitConfigure::applicationDidEnterBackground() { record("applicationDidEnterBackground"); }
void sdkInitConfigure::applicationWillEnterForeground() { record("applicationWillEnterForeground"); }
void sdkInitConfigure::applicationWillTerminate() { record("applicationWillTerminate"); }

void sdkInitConfigure::didRegisterForRemoteNotificationsWithDeviceToken(const std::string&) {
    // The device token identifies the device: not recorded.
    record("didRegisterForRemoteNotificationsWithDeviceToken");
}

void sdkInitConfigure::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    record("didFailToRegisterForRemoteNotificationsWithError", {CallRecorder::text("error", error)});
}

void sdkInitConfigure::didReceiveRemoteNotification(const LaunchOptions& userInfo) {
    record("didReceiveRemoteNotification", {CallRecorder::number("keys", int64_t(userInfo.size()))});
}

bool sdkInitConfigure::handleOpenURL(const std::string& url) {
    record("handleOpenURL", {CallRecorder::text("url", url)});
    return false;
}

bool sdkInitConfigure::openURL(const std::string& url, const std::string& sourceApplication, const std::string&) {
    record("openURL", {CallRecorder::text("url", url), CallRecorder::text("sourceApplication", sourceApplication)});
    return false;
}

bool sdkInitConfigure::openURL(const std::string& url, const LaunchOptions&) {
    record("openURL", {CallRecorder::text("url", url)});
    return false;
}

int sdkInitConfigure::supportedInterfaceOrientationsForWindow() {
    record("supportedInterfaceOrientationsForWindow");
    return 2;
}

} // namespace sdk
