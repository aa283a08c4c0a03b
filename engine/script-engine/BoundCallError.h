#pragma once
// An error a bound call throws in the script when its body returns: a write
// the engine made into an object the script handed in (a point to receive a
// hit, a socket of a script's subclass, a module's object), which the
// object refused or whose setter threw (OwnProperties.h). A browser's
// binding throws there too; dropping the write would leave the script with
// a value it never got. Every frame (BindingFrame.cpp) opens a scope around
// its body; outside any bound call (an event the engine dispatches) the
// error is reported at once (ScriptEngine::reportException).
// Main thread only.

#include <JavaScriptCore/JavaScript.h>

namespace se::detail {

class BoundCallScope {
public:
    BoundCallScope();
    ~BoundCallScope();
    BoundCallScope(const BoundCallScope&) = delete;
    BoundCallScope& operator=(const BoundCallScope&) = delete;

    // The first error left during the body, or null; the scope then holds
    // none. Protected until the caller's frame hands it to JavaScriptCore.
    JSValueRef takeError();

private:
    friend void throwFromBoundCall(JSValueRef error);
    BoundCallScope* _outer;
    JSValueRef _error = nullptr;
};

// Leaves error with the innermost bound call; reports it where none runs.
void throwFromBoundCall(JSValueRef error);

// A frame ends: the error its body left becomes its exception (when the
// callback has one), else it is reported. True when there was one.
bool endBoundCall(BoundCallScope& scope, JSValueRef* exception);

} // namespace se::detail
