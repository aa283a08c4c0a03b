#pragma once
// Loads a file on behalf of the code that asked for it. The loader resolves
// a name against the object that called it, which it takes from its return
// address ("$ORIGIN", that object's RPATH chain and RUNPATH, the
// glibc-hwcaps folders, its namespace, the name it records); the overlay's
// redirected dlopen and dlmopen would be that caller. So they call the C
// library's function with a return address inside the caller's own object:
// a `ret` instruction byte there, which returns on to the overlay. The
// loader then does exactly what it does without the overlay.
//
// Threads: any thread; no state but the executable's segments, read once.

#include <dlfcn.h>

namespace speed_overlay {

using DlopenFunction = void* (*)(const char*, int);
using DlmopenFunction = void* (*)(Lmid_t, const char*, int);

struct LoaderFunctions {
    // For the executable's own requests: the next definition after it, the
    // C library's or a sanitizer's interceptor.
    DlopenFunction dlopen = nullptr;
    DlmopenFunction dlmopen = nullptr;
    // For other objects' requests: the C library's own. An interceptor would
    // call it from its own object, which the loader would take for the caller
    // (a sanitizer's does so in a program without the overlay too).
    DlopenFunction libraryDlopen = nullptr;
    DlmopenFunction libraryDlmopen = nullptr;
};

// dlopen(file, mode) as `caller` (a return address) asked it.
void* openForCaller(const LoaderFunctions& loader, const void* caller, const char* file, int mode);

// dlmopen(namespaceId, file, mode) as `caller` asked it.
void* openInNamespaceForCaller(const LoaderFunctions& loader, const void* caller, Lmid_t namespaceId,
                               const char* file, int mode);

} // namespace speed_overlay
