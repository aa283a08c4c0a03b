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

// The collector scans the stack conservatively, and the frames it runs in
// reuse the stack that a test's calls left behind: an unoptimised build
// leaves object pointers there, which would keep objects a test has let go
// of alive. Zero that stack first.
[[gnu::noinline]] void scrubStackBelow() {
    volatile char junk[64 * 1024];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0;
}
} // namespace

Counts& counts() { return s_counts; }
void reset() { s_counts = Counts(); }
void collectGarbageNow(JSContextRef ctx) {
    scrubStackBelow();
    JSSynchronousGarbageCollectForDebugging(ctx);
}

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
