#pragma once
// Test-side wrappers around a few JavaScriptCore functions: the test
// executable defines them, so every call from the engine library lands here
// first, is counted, and is passed on to the real library.

#include <JavaScriptCore/JavaScript.h>

namespace jscspy {

struct Counts {
    int protect = 0;
    int unprotect = 0;
    // Context-taking calls made while a context had been released and no
    // new one created yet.
    int callsAfterRelease = 0;
};

Counts& counts();
void reset();
bool contextReleased();

// Runs every pending finalizer now (JSGarbageCollect only hints).
void collectGarbageNow(JSContextRef ctx);

} // namespace jscspy
