#pragma once
// Loads a file on behalf of the code that asked for it. The loader resolves a
// name against its caller's object ("$ORIGIN", that object's RPATH chain and
// RUNPATH, its namespace); the overlay's redirected dlopen and dlmopen call
// the C library from the executable, so the caller's own part is done here
// and the rest left to the loader:
// - a path with "$ORIGIN" or "${ORIGIN}": the caller's directory put in
//   (other tokens do not depend on the caller);
// - a bare name: an object already loaded under that name first, then the
//   directories the loader lists for the caller (RTLD_DI_SERINFO) that it
//   does not list for the executable, then the loader's own search;
// - dlopen loads into the caller's namespace.
//
// Threads: any thread; no state.

#include <dlfcn.h>

namespace speed_overlay {

using DlopenFunction = void* (*)(const char*, int);
using DlmopenFunction = void* (*)(Lmid_t, const char*, int);

struct LoaderFunctions {
    DlopenFunction dlopen = nullptr;   // called from the executable's object
    DlmopenFunction dlmopen = nullptr; // likewise
};

// dlopen(file, mode) as `caller` (a return address) would have it.
void* openForCaller(const LoaderFunctions& loader, const void* caller, const char* file, int mode);

// dlmopen(namespaceId, file, mode) as `caller` would have it.
void* openInNamespaceForCaller(const LoaderFunctions& loader, const void* caller, Lmid_t namespaceId,
                               const char* file, int mode);

} // namespace speed_overlay
