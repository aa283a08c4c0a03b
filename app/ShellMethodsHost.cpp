/*
 * Fills every slot of the one shared host with its production behaviour. The private constructor
 * runs resetToDefaults, so the slots are callable from the first use of current(), and a test that
 * replaced some of them calls the same method to restore them all. The defaults look up the
 * controller, the script engine and the services when they are called, not when they are assigned,
 * so they can be installed before those exist.
 */
#include "app/ShellMethodsHost.h"

#include "app/AppController.h"
#include "app/CBToast.h"
#include "engine/bindings/core/ApplicationServices.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"

namespace app {

ShellMethodsHost& ShellMethodsHost::current() {
    static ShellMethodsHost host;
    return host;
}

void ShellMethodsHost::resetToDefaults() {
    _ownFlags = LaunchFlags();
    // A delegate that pointed flags at its own copy has to do so again after a reset, or its
    // changes no longer reach the shell methods.
    flags = &_ownFlags;
    restartChannelInit = [] {
        AppController* controller = AppController::getInstance();
        return controller && controller->startChannelInit();
    };
    showToast = [](const std::string& text, const std::string& location, double seconds) {
        CBToast::showToast(text, location, seconds);
    };
    showAlert = [](const std::string& title, const std::string& message, const std::string& button, Task onPress) {
        auto alert = platform::ui::AlertController::create(title, message);
        alert->addAction(button, platform::ui::AlertController::ActionStyle::Default, std::move(onPress));
        platform::ui::AlertController::presentFromKeyWindow(alert);
    };
    evalScript = [](const std::string& script) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        FAIL_IF(!engine || !engine->isValid(), false, "no script engine for a shell call");
        return engine->evalString(script.c_str(), -1, nullptr, nullptr);
    };
    postToMain = [](Task task) { platform::RunLoop::main().post(std::move(task)); };
    openURL = [](const std::string& url) {
        auto& services = engine::ApplicationServices::getInstance();
        // An opener that is not set answers false instead of being called.
        return services.openURL && services.openURL(url);
    };
    bundleIdentifier = [] {
        engine::ValueMap info = engine::FileUtils::getInstance()->getValueMapFromFile("Info.plist");
        auto it = info.find("CFBundleIdentifier");
        // A missing key, or a plist that gave no entries, reads as an empty identifier.
        return it == info.end() ? std::string() : it->second.asString();
    };
}

} // namespace app
