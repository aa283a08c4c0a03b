#pragma once
// Redirects named functions in every loaded ELF image by rewriting the
// images' symbol-pointer entries: R_X86_64_JUMP_SLOT (the lazy pointers) and
// R_X86_64_GLOB_DAT (the non-lazy ones), read-only (RELRO) pages included.
// Images loaded later, in every namespace, are rewritten too: "dlopen" and
// "dlmopen" are redirected by internal records (the loads entered as from
// the calling object, CallerLoad.h), "dlclose" too (a close forgets the
// objects it unloaded), and rescanLoadedImages() catches objects that the C
// library opens for itself.
//
// Not reached: data pointers to a function (R_X86_64_64), the C library's
// internal calls, direct vDSO or `syscall` callers, statically linked code.
//
// Threads: any thread; one mutex serialises installs and rescans. Batches
// and their record copies are never freed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace speed_overlay {

struct SymbolHook {
    const char* symbolName;  // exact ELF name ("gettimeofday"), no version
    void* replacement;       // written into every matching entry
    void** previousSlot;     // receives an entry's previous value; may be null
};

// Prepends one batch (a copy of the records) and applies every batch to every
// loaded image. 0, or -1 when memory runs out (then nothing is installed).
int installSymbolHooks(const SymbolHook* records, size_t count);

// Applies every batch to the objects loaded since the last scan (and to any
// a scan found still being loaded) when the loader's counters moved; a
// counter comparison otherwise. The main loop calls it once per frame.
void rescanLoadedImages();

// Every entry of a user record's symbol found by the scans, as the address
// of the entry (load bias + r_offset) with the object's name and bias.
struct PatchedEntry {
    std::string object;  // dlpi_name ("" for the executable)
    uintptr_t bias = 0;
    uintptr_t address = 0;
    std::string symbol;
};
std::vector<PatchedEntry> patchedEntries();

// Scans that did work (the loader's counters had moved, or an install).
uint64_t scanCount();

// Relocation records read by all scans so far: an install reads every
// loaded object's, a later scan only those of the objects new to it.
uint64_t walkedRelocations();

} // namespace speed_overlay
