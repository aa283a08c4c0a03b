#pragma once
// Functions Debian's JavaScriptCore exports without declaring them in its
// public headers (one of them WTF's, in C++). game-runtime links them like
// any other.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

// Makes WTF's main run loop on the calling thread, with the thread-default
// main context (once per process: later calls, WebKit's included, do
// nothing). JavaScriptCore's timed full collection needs it.
namespace WTF {
void initializeMainThread();
}

extern "C" {
// A full collection, now (JSGarbageCollect only hints).
void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
// The collector counts `size` bytes as allocated along with its own
// objects, and may collect at once.
void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
// The heap's statistics as a new object: heapSize, heapCapacity,
// extraMemorySize and the live objects counted by class (a walk of the
// whole heap).
JSObjectRef JSGetMemoryUsageStatistics(JSContextRef ctx);
}
