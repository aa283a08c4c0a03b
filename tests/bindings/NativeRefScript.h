#pragma once
// The adapter script that defines jsb.registerNativeRef and
// jsb.unregisterNativeRef (which retainChild calls), shared with the test
// bundles; the fixtures evaluate it as a game's adapter would.

#include "engine/script-engine/ScriptEngine.h"

#include <fstream>
#include <sstream>
#include <string>

inline bool evalNativeRefScript(se::ScriptEngine* engine) {
    const std::string path = std::string(ENGINE_SOURCE_DIR) + "/tests/bundles/common/jsb-adapter/native-ref.js";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return in && engine->evalString(text.str().c_str(), -1, nullptr, "native-ref.js");
}
