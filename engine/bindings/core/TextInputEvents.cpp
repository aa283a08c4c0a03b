#include "engine/bindings/core/TextInputEvents.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

namespace jsb {

namespace {

// Kept for the life of the process: never destroyed, so the cached function
// is never released after the script engine has gone.
ScriptCallback& onTextInput() {
    static ScriptCallback* callback = new ScriptCallback;
    return *callback;
}

} // namespace

void deliverTextInput(const char* event, const std::string& text) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isInCleanup()) return;
    ScriptCallback& callback = onTextInput();
    if (!callback.isSet()) {
        se::Value jsb, function;
        se::Object* global = engine->getGlobalObject();
        if (!global || !global->getProperty("jsb", &jsb) || !jsb.isObject()) return;
        if (!jsb.asObject()->getProperty("onTextInput", &function)) return;
        if (!function.isObject() || !function.asObject()->isFunction()) return;
        callback = ScriptCallback(function);
        engine->addBeforeCleanupHook([] { onTextInput().reset(); });
    }
    se::ScriptCallScope scope;
    callback.call({se::Value(event), se::Value(text)}); // an exception is reported by the engine
}

} // namespace jsb
