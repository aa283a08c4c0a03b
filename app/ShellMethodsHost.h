#pragma once
// What the script-facing shell methods need from the rest of the shell: the
// launch flags kept with the application delegate, toasts, the alert, script
// evaluation, the main queue, the URL opener and the bundle identifier. Each
// is a slot with a working default, so that tests can put recording ones in.
// Main thread only.

#include <functional>
#include <string>

namespace app {

class ShellMethodsHost {
public:
    struct LaunchFlags {
        bool channelInitialised = false;
        bool loginPending = false;
        bool loginRunning = false;
    };
    using Task = std::function<void()>;

    static ShellMethodsHost& current();

    // The launch flags; the application delegate points this at its own
    // (default: ones kept here).
    LaunchFlags* flags = nullptr;
    // Starts the channel's initialisation again after a failed one; false
    // when none was started (default: the application delegate's).
    std::function<bool()> restartChannelInit;
    std::function<void(const std::string& text, const std::string& location, double seconds)> showToast;
    // An alert with one default button; pressing it runs onPress.
    std::function<void(const std::string& title, const std::string& message, const std::string& button,
                       Task onPress)>
        showAlert;
    // Evaluates a whole script string (no result, no file name).
    std::function<bool(const std::string& script)> evalScript;
    // Runs the task on a later turn of the main queue.
    std::function<void(Task task)> postToMain;
    // Default: the application's URL opener (http and https only, no shell).
    std::function<bool(const std::string& url)> openURL;
    // "CFBundleIdentifier" of the bundle's Info.plist.
    std::function<std::string()> bundleIdentifier;

    // Puts every slot back to its default (the kept flags to false).
    void resetToDefaults();

private:
    ShellMethodsHost() { resetToDefaults(); }
    LaunchFlags _ownFlags;
};

} // namespace app
