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
// An unwinder (an exception out of a plug-in's constructor, a backtrace taken
// during the load) reads that address's row in the caller's own unwind
// tables; the byte is chosen where that row can be honoured, and the words
// the row reads are laid out under the overlay's frame so that the walk
// goes on through the overlay to the caller (UnwindRow.h).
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

// The return site a load for `caller` borrows: null when the load goes
// straight through (the caller is the executable, or in no object's code);
// `unwinds` when its unwind row is honoured, `framePointer` when that row
// finds the frame from rbp.
struct BorrowedSite {
    const void* at = nullptr;
    bool unwinds = false;
    bool framePointer = false;
};
BorrowedSite borrowedSiteFor(const void* caller);

} // namespace speed_overlay
