#include "speed-overlay/CallerLoad.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <vector>

// callAs(function, returnAddress, a0, a1, a2): function(a0, a1, a2), entered
// as if called from `returnAddress`, which must hold a `ret` byte (0xC3):
// the function returns there, and that `ret` comes back here.
extern "C" uintptr_t speed_overlay_call_as(const void* function, const void* returnAddress, uintptr_t a0,
                                           uintptr_t a1, uintptr_t a2);
asm(R"(
    .text
    .p2align 4
    .globl speed_overlay_call_as
    .hidden speed_overlay_call_as
    .type speed_overlay_call_as, @function
speed_overlay_call_as:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdi, %rax
    movq %rsi, %r11
    movq %rdx, %rdi
    movq %rcx, %rsi
    movq %r8, %rdx
    subq $8, %rsp
    leaq 1f(%rip), %r10
    pushq %r10
    pushq %r11
    jmpq *%rax
1:
    leave
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size speed_overlay_call_as, .-speed_overlay_call_as
)");

namespace speed_overlay {

namespace {

// The object holding `address`, as the loader knows it; null outside any.
link_map* objectAt(const void* address) {
    Dl_info info;
    void* map = nullptr;
    if (!dladdr1(address, &info, &map, RTLD_DL_LINKMAP)) return nullptr;
    return static_cast<link_map*>(map);
}

struct Range {
    uintptr_t start, stop;
};

// The executable segments of an object that can be read.
std::vector<Range> codeOf(link_map* object) {
    std::vector<Range> code;
    const ElfW(Phdr)* phdr = nullptr;
    int count = object ? dlinfo(object, RTLD_DI_PHDR, &phdr) : 0;
    for (int i = 0; i < count && phdr; ++i) {
        if (phdr[i].p_type != PT_LOAD || !(phdr[i].p_flags & PF_X) || !(phdr[i].p_flags & PF_R)) continue;
        uintptr_t start = object->l_addr + phdr[i].p_vaddr;
        code.push_back({start, start + phdr[i].p_memsz});
    }
    return code;
}

// Whether `address` lies in this code's object (the executable): checked
// before dladdr1, whose search for the nearest symbol is long in an
// executable that exports its symbols.
bool inOwnObject(const void* address) {
    static const std::vector<Range> own = codeOf(objectAt(reinterpret_cast<const void*>(&objectAt)));
    for (const Range& range : own)
        if (uintptr_t(address) >= range.start && uintptr_t(address) < range.stop) return true;
    return false;
}

// A `ret` byte in the caller's code segment, nearest after the return
// address (else before it); null when the caller is this code's object or
// no object's code.
const void* returnInCaller(const void* caller) {
    if (inOwnObject(caller)) return nullptr;
    for (const Range& range : codeOf(objectAt(caller))) {
        uintptr_t at = uintptr_t(caller);
        if (at < range.start || at >= range.stop) continue;
        for (uintptr_t p = at; p < range.stop; ++p)
            if (*reinterpret_cast<const uint8_t*>(p) == 0xC3) return reinterpret_cast<const void*>(p);
        for (uintptr_t p = at; p-- > range.start;)
            if (*reinterpret_cast<const uint8_t*>(p) == 0xC3) return reinterpret_cast<const void*>(p);
    }
    return nullptr;
}

} // namespace

void* openForCaller(const LoaderFunctions& loader, const void* caller, const char* file, int mode) {
    const void* from = returnInCaller(caller);
    if (!from) return loader.dlopen(file, mode);
    return reinterpret_cast<void*>(speed_overlay_call_as(reinterpret_cast<const void*>(loader.libraryDlopen), from,
                                                         uintptr_t(file), uintptr_t(mode), 0));
}

void* openInNamespaceForCaller(const LoaderFunctions& loader, const void* caller, Lmid_t namespaceId,
                               const char* file, int mode) {
    const void* from = returnInCaller(caller);
    if (!from) return loader.dlmopen(namespaceId, file, mode);
    return reinterpret_cast<void*>(speed_overlay_call_as(reinterpret_cast<const void*>(loader.libraryDlmopen), from,
                                                         uintptr_t(namespaceId), uintptr_t(file),
                                                         uintptr_t(mode)));
}

} // namespace speed_overlay
