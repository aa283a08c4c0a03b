// Wrappers the test executable defines in front of JavaScriptCore's
// protect/unprotect: every call from the engine lands here first.

#include "FrameTestFixture.h"

#include "engine/script-engine/JscContext.h"
#include "tests/support/RealSymbol.h"

#include <cstdlib>

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace framespy {

namespace {
Counts s_counts;

using testsupport::real;
} // namespace

Counts& counts() { return s_counts; }
void reset() { s_counts = Counts(); }
void collectGarbageNow(JSContextRef ctx) { JSSynchronousGarbageCollectForDebugging(ctx); }

} // namespace framespy

extern "C" {

void JSValueProtect(JSContextRef ctx, JSValueRef value) {
    static auto fn = framespy::real<void (*)(JSContextRef, JSValueRef)>("JSValueProtect");
    ++framespy::s_counts.protect;
    framespy::s_counts.inFinalizer += se::detail::inFinalizer();
    fn(ctx, value);
}

void JSValueUnprotect(JSContextRef ctx, JSValueRef value) {
    static auto fn = framespy::real<void (*)(JSContextRef, JSValueRef)>("JSValueUnprotect");
    ++framespy::s_counts.unprotect;
    framespy::s_counts.inFinalizer += se::detail::inFinalizer();
    fn(ctx, value);
}

} // extern "C"
