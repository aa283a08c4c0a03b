/*
 * Gives scripts jsb.loadFont(familyName, source). register_font_loader puts the native function on
 * the existing jsb object; JSB_loadFont converts both arguments to strings, passes them to
 * engine::loadFont and returns the family name that comes back.
 */
#include "engine/bindings/canvas/jsb_canvas.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/canvas/FontLoader.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <optional>
#include <string>

static bool JSB_loadFont(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        // One argument is as short as none: the file is the second.
        se::frame::printArgumentCount(__FILE__, __LINE__, args.size(), args.empty() ? 1 : 2);
        return false;
    }
    // Null is the answer when engine::loadFont yields no family. That case still returns true at
    // the end, so the script gets a result and not a failed call.
    s.rval().assignNull();
    std::string familyName, source;
    if (!jsb_value_to_std_string(args[0], &familyName)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "JSB_loadFont", "Error processing argument: originalFamilyName");
        return false;
    }
    if (!jsb_value_to_std_string(args[1], &source)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "JSB_loadFont", "Error processing argument: source");
        return false;
    }
    std::optional<std::string> family = engine::loadFont(familyName, source);
    if (family) s.rval().assignString(*family);
    return true;
}
SE_BIND_FUNC(JSB_loadFont)

bool register_font_loader(se::Object* global) {
    se::Value jsbValue;
    // Without a jsb object nothing is registered, yet the result is true.
    FAIL_IF(!global->getProperty("jsb", &jsbValue) || !jsbValue.isObject(), true, "no jsb object for loadFont");
    jsbValue.asObject()->setFunctionProperty("loadFont", SE_FRAME(JSB_loadFont));
    return true;
}
