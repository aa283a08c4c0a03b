/*
 * Creates the service objects named in the bundle's project.json and passes the application's
 * launch and lifecycle calls on to them. The file's text goes through loadSDKClass(), which looks
 * up each listed class by name and stores the instances in the order of the array; every
 * forwarding method then walks that list. A missing file, bad JSON or an unknown class is logged
 * and leaves fewer services, or none, without stopping the application.
 */
#include "app/SDKWrapper.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"
#include "platform/runtime/ClassRegistry.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

namespace app {

namespace {

std::string readBundleProjectJson() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string root = files->getDefaultResourceRootPath();
    // Adds the separator only if it is missing: "/game" and "/game/" both lead to
    // "/game/project.json".
    if (!root.empty() && root.back() != '/') root += '/';
    std::string path = root + "project.json";
    const engine::FileUtils::Look look = files->lookFile(path);
    // A file that is absent and one that could not be examined differ only in the log line; both
    // give an empty string, which loadSDKClass() takes as no services.
    if (look != engine::FileUtils::Look::Present) {
        engine::log("SDKWrapper: %s; no service classes", look == engine::FileUtils::Look::Failed
                                                             ? "project.json in the bundle could not be looked at"
                                                             : "no project.json in the bundle");
        return {};
    }
    return files->getStringFromFile(path);
}

// Writes a JSON value back as compact text, so that entries of whatever type can be logged.
std::string describe(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

} // namespace

SDKWrapper& SDKWrapper::getInstance() {
    // Made once, on first use, like the original's one-time initialisation.
    static SDKWrapper* instance = [] {
        // The wrapper is never deleted, so its services live until the process ends. They are
        // constructed while this static is still being initialised, so a service's constructor
        // must not call getInstance().
        auto* wrapper = new SDKWrapper();
        wrapper->loadSDKClass(readBundleProjectJson());
        return wrapper;
    }();
    return *instance;
}

// Gives the caller a separate wrapper built from the given text; it reads no file and leaves the
// shared instance alone.
std::unique_ptr<SDKWrapper> SDKWrapper::fromProjectJson(const std::string& json) {
    std::unique_ptr<SDKWrapper> wrapper(new SDKWrapper());
    wrapper->loadSDKClass(json);
    return wrapper;
}

void SDKWrapper::loadSDKClass(const std::string& json) {
    // Returning before the parser runs keeps a missing file from being reported a second time as
    // broken JSON.
    if (json.empty()) return;
    rapidjson::Document doc;
    if (!engine::parseJson(json, doc, "SDKWrapper: project.json")) return;
    FAIL_IF(!doc.IsObject(), , "SDKWrapper: project.json is not a JSON object");
    auto it = doc.FindMember("serviceClassPath");
    FAIL_IF(it == doc.MemberEnd() || !it->value.IsArray(), , "SDKWrapper: project.json has no \"serviceClassPath\" array");
    const rapidjson::Value& paths = it->value;
    engine::log("%s", describe(paths).c_str());

    for (const auto& entry : paths.GetArray()) {
        // An entry that is not a string is kept as its JSON text for the log lines only; the
        // lookup below is skipped for it, so it ends up as a missing class.
        std::string path = entry.IsString() ? entry.GetString() : describe(entry);
        // Keeps what follows the last dot: in "org.demo.MyService" rfind gives 8, so the name
        // starts at 9 and is "MyService". A path without a dot is used whole.
        std::string className = path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
        engine::log("%s", className.c_str());
        auto create = entry.IsString() ? platform::ClassRegistry::lookup<SDKService>(className) : nullptr;
        // An unregistered class and a factory that returns null are treated alike: the entry is
        // logged and skipped, and the entries after it are still loaded.
        std::unique_ptr<SDKService> service = create ? create() : nullptr;
        if (!service) {
            // The original's runtime raised here (a nil instance cannot join the list).
            engine::log("%s", "NSException");
            engine::log("SDKWrapper: no service class named %s", className.c_str());
            continue;
        }
        engine::log("<%s: %p>", className.c_str(), static_cast<void*>(service.get()));
        // The list takes ownership. A class named twice in the array gets two instances, and both
        // receive every call.
        _sdkClasses.push_back(std::move(service));
    }
}

// Services are called one after another in project.json order, so an earlier one finishes its
// launch work before the next begins. With an empty list this does nothing; the methods below work
// the same way.
void SDKWrapper::applicationDidFinishLaunchingWithOptions(const sdk::LaunchOptions& options) {
    for (auto& service : _sdkClasses) service->applicationDidFinishLaunchingWithOptions(options);
}

void SDKWrapper::applicationDidBecomeActive() {
    for (auto& service : _sdkClasses) service->applicationDidBecomeActive();
}

void SDKWrapper::applicationWillResignActive() {
    for (auto& service : _sdkClasses) service->applicationWillResignActive();
}

void SDKWrapper::applicationDidEnterBackground() {
    for (auto& service : _sdkClasses) service->applicationDidEnterBackground();
}

void SDKWrapper::applicationWillEnterForeground() {
    for (auto& service : _sdkClasses) service->applicationWillEnterForeground();
}

void SDKWrapper::applicationWillTerminate() {
    for (auto& service : _sdkClasses) service->applicationWillTerminate();
}

} // namespace app
