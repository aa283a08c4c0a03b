#pragma once
// Functions Debian's JavaScriptCore exports without declaring them in its
// public headers. game-runtime links them like any other.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

extern "C" {
// A full collection, now (JSGarbageCollect only hints).
void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
// The collector counts `size` bytes as allocated along with its own
// objects, and may collect at once.
void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
}
