#include "engine/script-engine/BoundCallError.h"

#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/ScriptEngine.h"

namespace se::detail {

namespace {

BoundCallScope* s_innermost = nullptr;

} // namespace

BoundCallScope::BoundCallScope() : _outer(s_innermost) { s_innermost = this; }

BoundCallScope::~BoundCallScope() {
    s_innermost = _outer;
    if (_error) {
        // A frame that did not take it: still the script's to hear of.
        JSValueRef error = takeError();
        ScriptEngine::getInstance()->reportException(error);
    }
}

JSValueRef BoundCallScope::takeError() {
    JSValueRef error = _error;
    _error = nullptr;
    if (error) {
        if (JSContextRef ctx = liveContext()) JSValueUnprotect(ctx, error);
    }
    return error;
}

void throwFromBoundCall(JSValueRef error) {
    if (!error) return;
    JSContextRef ctx = liveContext();
    if (!ctx) return;
    if (!s_innermost) {
        ScriptEngine::getInstance()->reportException(error);
        return;
    }
    // The first one counts: later writes of the same body failed after it.
    if (s_innermost->_error) return;
    JSValueProtect(ctx, error);
    s_innermost->_error = error;
}

bool endBoundCall(BoundCallScope& scope, JSValueRef* exception) {
    JSValueRef error = scope.takeError();
    if (!error) return false;
    if (exception) {
        *exception = error;
    } else {
        ScriptEngine::getInstance()->reportException(error);
    }
    return true;
}

} // namespace se::detail
