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
// goes on through the overlay to the caller (UnwindRow.h). A caller with no
// such byte is not borrowed from: its own call goes on to the C library
// unchanged (the redirection steps aside), and what it loaded is rebound at
// the next scan rather than on the load's return.
//
// A load asked on a thread with little stack left steps aside too, without
// looking for a site: a borrowed load takes the site's frame (up to 16 KiB)
// and the overlay's own frames on top of what the C library's load needs, so
// below kBorrowingStack bytes of stack (counted after the site's frame) the
// load is the C library's alone, needing what it needs without the overlay.
//
// Threads: any thread; setLoader before the first redirected load.

#include <dlfcn.h>

#include <cstdint>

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

// What the rebinding does around each redirected load.
struct LoadHooks {
    // Before the load: the value `after` gets back (the loader's add count).
    uint64_t (*before)() = nullptr;
    // After a load that returned through the overlay, with the load's mode.
    void (*after)(void* handle, uint64_t before, int mode) = nullptr;
    // A load the redirection stepped aside for: nothing runs after it.
    void (*steppedAside)() = nullptr;
};

// The functions and hooks the redirected entries use; once, before the
// entries are installed anywhere.
void setLoader(const LoaderFunctions& loader, const LoadHooks& hooks);

// The replacements for "dlopen" and "dlmopen": entered from the caller's own
// call, with its return address on the stack.
void* redirectedDlopenEntry();
void* redirectedDlmopenEntry();

// The stack a thread must have left, beyond a borrowed site's frame, for a
// load to be borrowed.
inline constexpr uintptr_t kBorrowingStack = 64 * 1024;

// The bytes of stack left below the calling function's frame on this thread.
uintptr_t stackLeft();

// How a load asked from `caller` (a return address) goes.
enum class LoadWay {
    Direct,     // the executable's own request: the next definition, called from the overlay
    Borrowed,   // entered in the C library from a return site in the caller's code
    StepAside,  // no site whose row can be honoured: the caller's own call goes on
};
struct BorrowedSite {
    LoadWay way = LoadWay::Direct;
    const void* at = nullptr;  // the borrowed `ret` byte
    bool framePointer = false; // its row finds the frame from rbp
};
BorrowedSite borrowedSiteFor(const void* caller);

} // namespace speed_overlay
