#include "engine/script-engine/CollectorTimers.h"

#include "engine/script-engine/JscExports.h"
#include "engine/script-engine/ScriptHeapEstimate.h"

#include <glib.h>

namespace se::detail {

namespace {

// The engine's own main context, made once per process (one engine thread).
GMainContext* ownContext() {
    static GMainContext* context = g_main_context_new();
    return context;
}

// The context the collector's timers were found on; null until a creation
// showed it.
GMainContext* s_timers = nullptr;
guint s_idBefore = 0;

// Source ids count up per context: a probe's id shows how many sources were
// attached since the last one.
guint probeId(GMainContext* context) {
    GSource* probe = g_idle_source_new();
    guint id = g_source_attach(probe, context);
    g_source_destroy(probe);
    g_source_unref(probe);
    return id;
}

// Sources run per turn at most, so a context that keeps itself busy cannot
// hold the frame.
constexpr int kMaxDispatches = 16;

} // namespace

void beginContextCreation() {
    s_idBefore = probeId(ownContext());
    g_main_context_push_thread_default(ownContext());
    // The timed full collection asks WTF's main run loop for its memory
    // pressure handler: this makes it (once per process; a no-op after
    // WebKit's), on the engine's main context when it is the first.
    WTF::initializeMainThread();
}

void endContextCreation() {
    g_main_context_pop_thread_default(ownContext());
    markScriptHeapStart();
    // A new context's collector attaches its timers to the run loop's main
    // context: here, unless another library made the run loop first.
    if (probeId(ownContext()) > s_idBefore + 1) {
        s_timers = ownContext();
    } else if (!s_timers) {
        s_timers = g_main_context_default();
    }
}

bool runCollectorTimers() {
    if (!s_timers) {
        return false;
    }
    for (int i = 0; i < kMaxDispatches && g_main_context_iteration(s_timers, FALSE); ++i) {
    }
    return s_timers == g_main_context_default();
}

bool runFullCollectionWhenDue(JSContextRef ctx) {
    static int frames = 0;
    if (!ctx || ++frames < kFramesPerFullCollection) {
        return false;
    }
    frames = 0;
    // A big heap would stop the frame for as long as it takes to mark.
    if (scriptHeapGrowth(ctx) > kMostScriptHeapForFullCollection) {
        return false;
    }
    JSSynchronousGarbageCollectForDebugging(ctx);
    return true;
}

} // namespace se::detail
