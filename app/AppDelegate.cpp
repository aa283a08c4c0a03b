#include "app/AppDelegate.h"

#include "app/ModuleRegistration.h"
#include "app/TestHooks.h"
#include "engine/bindings/core/ScriptFileOperations.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/StartupPhases.h"
#include "engine/application/EventDispatcher.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/crash/CrashReporter.h"
#include "sdk/gamebox/shared/GameGeneration.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace app {

namespace {

// The crash-report client's application id (not a secret).
constexpr const char* kCrashReportAppId = "4c1d9e07ab";

std::atomic<int> s_scriptExceptions{0};

} // namespace

AppDelegate::AppDelegate(int width, int height, engine::ApplicationSettings settings)
    : engine::Application("Game", width, height, std::move(settings)) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching() {
    // The game before this one is gone (its engine was cleaned): its
    // payment's outcome must not reach the game that starts now.
    if (_launches++ > 0) sdk::gamebox::GameGeneration::restarted();
#ifdef GAME_RUNTIME_SCRIPT_KEY
    // A key given at build time; the environment (ENGINE_SCRIPT_KEY) still wins.
    if (!getenv("ENGINE_SCRIPT_KEY")) jsb_set_jsc_decrypt_key(GAME_RUNTIME_SCRIPT_KEY);
#endif
    jsb_init_file_operation_delegate();

    // Once per process, not at every restart.
    static std::once_flag crashReporterStarted;
    std::call_once(crashReporterStarted, [] { platform::CrashReporter::instance().start(kCrashReportAppId, false); });

    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    se->setExceptionCallback([](const char* /*location*/, const char* message, const char* stack) {
        ++s_scriptExceptions;
        // The stand-in reporter prints its report: script text is cut short there.
        platform::CrashReporter::instance().reportException(5, "JSException", engine::clipForLog(message), stack);
    });

    jsb_register_all_modules();
    if (!se->start()) {
        engine::log("game-runtime: the script engine did not start (a module registration failed)");
        return false;
    }
    engine::startup::mark(engine::startup::Mark::Jsc);
    if (testHooksRequested()) installTestHooks(se->getGlobalObject());
    bool mainRan = true;
    bool adapterUnread = false;
    {
        [[maybe_unused]] se::ScriptCallScope scope;
        int exceptionsBefore = s_scriptExceptions.load();
        // A failure without a reported exception: the text never reached the
        // engine (no file, an empty one, one that does not decrypt, or one
        // that could not be read).
        adapterUnread = !jsb_execute_script_file("jsb-adapter/jsb-builtin.js", nullptr) &&
                        s_scriptExceptions.load() == exceptionsBefore && jsb_last_script_read_failed();
        exceptionsBefore = s_scriptExceptions.load();
        if (!adapterUnread)
            mainRan = jsb_execute_script_file("main.js", nullptr) || s_scriptExceptions.load() != exceptionsBefore;
    }
    engine::startup::mark(engine::startup::Mark::Script);
    se->addAfterCleanupHook([] { NativeClassRegistry::destroy(); });
    // The game does not run without its adapter when that could not be read.
    if (adapterUnread) {
        engine::log("game-runtime: jsb-adapter/jsb-builtin.js did not run: it could not be read");
        return false;
    }
    if (!mainRan) {
        engine::log("game-runtime: main.js did not run: it is missing or empty, could not be read, or main.jsc "
                    "cannot be decrypted");
        return false;
    }
    return true;
}

void AppDelegate::applicationDidEnterBackground() { engine::EventDispatcher::dispatchOnHideEvent(); }

void AppDelegate::applicationWillEnterForeground() { engine::EventDispatcher::dispatchOnShowEvent(); }

int AppDelegate::scriptExceptionCount() { return s_scriptExceptions.load(); }

} // namespace app
