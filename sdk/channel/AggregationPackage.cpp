#include "sdk/channel/AggregationPackage.h"

#include "sdk/channel/CallRecorder.h"

namespace sdk {

namespace {

void record(const char* op, std::vector<CallRecorder::Field> fields = {}) {
    fields.insert(fields.begin(), CallRecorder::text("object", "AggregationPackage"));
    CallRecorder::instance().record(op, fields);
}

} // namespace

AggregationPackage& AggregationPackage::instance() {
    static AggregationPackage package;
    return package;
}

void AggregationPackage::applicationWillResignActive() { record("applicationWillResignActive"); }
void AggregationPackage::applicationDidBecomeActive() { record("applicationDidBecomeActive"); }
void AggregationPackage::applicationDidEnterBackground() { record("applicationDidEnterBackground"); }
void AggregationPackage::applicationWillEnterForeground() { record("applicationWillEnterForeground"); }
void AggregationPackage::applicationWillTerminate() { record("applicationWillTerminate"); }

void AggregationPackage::didRegisterForRemoteNotificationsWithDeviceToken(const std::string&) {
    record("didRegisterForRemoteNotificationsWithDeviceToken"); // the token identifies the device
}

void AggregationPackage::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    record("didFailToRegisterForRemoteNotificationsWithError", {CallRecorder::text("error", error)});
}

void AggregationPackage::didReceiveRemoteNotification(const LaunchOptions& userInfo) {
    record("didReceiveRemoteNotification", {CallRecorder::number("keys", int64_t(userInfo.size()))});
}

bool AggregationPackage::handleOpenURL(const std::string& url) {
    record("handleOpenURL", {CallRecorder::text("url", url)});
    return false;
}

bool AggregationPackage::openURL(const std::string& url, const std::string& sourceApplication, const std::string&) {
    record("openURL", {CallRecorder::text("url", url), CallRecorder::text("sourceApplication", sourceApplication)});
    return false;
}

bool AggregationPackage::openURL(const std::string& url, const LaunchOptions&) {
    record("openURL", {CallRecorder::text("url", url)});
    return false;
}

bool AggregationPackage::continueUserActivity(const std::string& activityType) {
    record("continueUserActivity", {CallRecorder::text("activityType", activityType)});
    return true;
}

int AggregationPackage::supportedInterfaceOrientationsForWindow() {
    record("supportedInterfaceOrientationsForWindow");
    return 2;
}

} // namespace sdk
