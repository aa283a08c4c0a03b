#pragma once
// The running script engine with the global functions (jsb.loadImage and its
// thread pool), or one started here, with the benchmark's callbacks defined
// by `setup`. False when it cannot start.

#include "engine/bindings/core/jsb_global.h"
#include "engine/script-engine/ScriptEngine.h"

inline bool imageLoadingEngine(const char* setup) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() && !engine->init()) {
        return false;
    }
    if (!jsb_get_image_thread_pool()) {
        jsb_register_global_variables(engine->getGlobalObject());
    }
    return engine->evalString(setup);
}
