#include "speed-overlay/CallerLoad.h"

#include "engine/foundation/Log.h"
#include "speed-overlay/UnwindRow.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace speed_overlay {

namespace {

// What the trampoline below builds: a frame under its own saves that an
// unwinder, reading the borrowed site's own row, takes apart into exactly the
// trampoline's registers. Offsets are from the bottom of the reserved area.
struct BorrowedCall {
    const void* function;
    const void* site;          // the return address the function is given
    uintptr_t arguments[3];
    int64_t reserve;           // bytes below the saves, a multiple of 16
    int64_t entry;             // where `site` goes; the function's stack pointer
    int64_t returnSlot;        // where the row finds its return address
    int64_t framePointer;      // rbp for a row found from rbp, or -1
    int64_t saved[6];          // where rbx, rbp, r12-r15 go for the row, or -1
};
static_assert(offsetof(BorrowedCall, reserve) == 40 && offsetof(BorrowedCall, saved) == 72);

} // namespace

} // namespace speed_overlay

// speed_overlay_call_as(call): call->function(arguments), entered as if called
// from call->site, which holds a `ret` byte (0xC3): the function returns
// there, and that `ret` takes the next word, which brings it back here. The
// words around are those the site's unwind row reads, so that an unwinder
// passes from the function through the site into this frame (found from rbx,
// which every function keeps) and on to the caller.
extern "C" uintptr_t speed_overlay_call_as(const void* call);
asm(R"(
    # Stores the register at the slot whose offset the call holds at \at,
    # unless that offset is -1.
    .macro store_saved at, register
    movq \at(%r11), %rax
    testq %rax, %rax
    js 1f
    movq \register, (%r10,%rax)
1:
    .endm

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
    pushq %rbx
    .cfi_def_cfa_offset 24
    .cfi_offset %rbx, -24
    pushq %r12
    .cfi_def_cfa_offset 32
    .cfi_offset %r12, -32
    pushq %r13
    .cfi_def_cfa_offset 40
    .cfi_offset %r13, -40
    pushq %r14
    .cfi_def_cfa_offset 48
    .cfi_offset %r14, -48
    pushq %r15
    .cfi_def_cfa_offset 56
    .cfi_offset %r15, -56
    movq %rsp, %rbx
    .cfi_def_cfa_register %rbx
    movq %rdi, %r11
    movq %rsp, %r10
    subq 40(%r11), %r10
    movq %r10, %rsp
    movq 48(%r11), %rax
    movq 8(%r11), %rcx
    movq %rcx, (%r10,%rax)
    leaq .Lspeed_overlay_resume(%rip), %rcx
    movq %rcx, 8(%r10,%rax)
    movq 56(%r11), %rax
    movq %rcx, (%r10,%rax)
    store_saved 72, %rbx
    store_saved 80, %rbp
    store_saved 88, %r12
    store_saved 96, %r13
    store_saved 104, %r14
    store_saved 112, %r15
    movq 64(%r11), %rax
    testq %rax, %rax
    js 2f
    leaq (%r10,%rax), %rbp
2:  movq 48(%r11), %rax
    leaq (%r10,%rax), %rsp
    movq 16(%r11), %rdi
    movq 24(%r11), %rsi
    movq 32(%r11), %rdx
    jmpq *(%r11)
.Lspeed_overlay_resume:
    movq %rbx, %rsp
    .cfi_def_cfa_register %rsp
    popq %r15
    .cfi_def_cfa_offset 48
    .cfi_restore %r15
    popq %r14
    .cfi_def_cfa_offset 40
    .cfi_restore %r14
    popq %r13
    .cfi_def_cfa_offset 32
    .cfi_restore %r13
    popq %r12
    .cfi_def_cfa_offset 24
    .cfi_restore %r12
    popq %rbx
    .cfi_def_cfa_offset 16
    .cfi_restore %rbx
    popq %rbp
    .cfi_def_cfa_offset 8
    .cfi_restore %rbp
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

constexpr int64_t kMostFrameBytes = 1024;
constexpr int kSavedRegisters[6] = {3, UnwindRow::kFramePointer, 12, 13, 14, 15};  // rbx, rbp, r12-r15

int64_t roundUp16(int64_t n) { return (n + 15) & ~int64_t(15); }
int64_t roundDown16(int64_t n) { return n & ~int64_t(15); }

// The frame for a site whose unwind row is `row`, if the trampoline can give
// the row what it reads: the CFA from rsp or rbp, the return address just
// below it, the caller's registers in stack slots, no personality routine
// (an exception would stop there to ask it) and nothing but those.
std::optional<BorrowedCall> frameFor(const UnwindRow& row) {
    using Rule = UnwindRow::Rule;
    const int64_t k = row.cfaOffset;
    if (row.personality || row.signalFrame || row.otherRegisters) return std::nullopt;
    if (row.cfaRegister != UnwindRow::kStackPointer && row.cfaRegister != UnwindRow::kFramePointer) return std::nullopt;
    if (k < 8 || k > kMostFrameBytes || k % 8 != 0) return std::nullopt;
    if (row.rule[UnwindRow::kReturnAddress] != Rule::SavedAt || row.savedAt[UnwindRow::kReturnAddress] != -8)
        return std::nullopt;
    if (row.rule[UnwindRow::kStackPointer] != Rule::Unchanged) return std::nullopt;
    int64_t lowest = -8;
    for (int reg = 0; reg < UnwindRow::kReturnAddress; ++reg) {
        if (row.rule[reg] == Rule::Other) return std::nullopt;
        if (row.rule[reg] != Rule::SavedAt) continue;
        const int64_t at = row.savedAt[reg];
        if (at >= -8 || at < -kMostFrameBytes || at % 8 != 0) return std::nullopt;
        lowest = std::min(lowest, at);
    }

    BorrowedCall call{};
    int64_t cfa;
    if (row.cfaRegister == UnwindRow::kStackPointer) {
        // At the site the stack pointer is one word above `entry` (the
        // function's return popped): the CFA follows from it.
        cfa = 8 + k;
        call.entry = 0;
        call.framePointer = -1;
        if (lowest <= -k) return std::nullopt;  // a save over the two words the returns use
    } else {
        cfa = roundUp16(std::max(16 - lowest, k));
        call.entry = roundDown16(cfa + lowest - 16);
        call.framePointer = cfa - k;
    }
    call.reserve = roundUp16(cfa);
    call.returnSlot = cfa - 8;
    for (int i = 0; i < 6; ++i) {
        const int reg = kSavedRegisters[i];
        call.saved[i] = row.rule[reg] == Rule::SavedAt ? cfa + row.savedAt[reg] : -1;
    }
    return call;
}

struct Site {
    const void* at = nullptr;
    std::optional<BorrowedCall> frame;
};

// The `ret` bytes examined for one load at most: a site is usually found
// within the caller's own function.
constexpr int kMostCandidates = 4096;

// The `ret` byte (0xC3) of the caller's code nearest after its return
// address (else before it) whose unwind row the trampoline can honour; else
// the nearest `ret` byte at all. None when the caller is this code's object
// or no object's code.
Site siteFor(const void* caller) {
    Site site;
    if (inOwnObject(caller)) return site;
    int candidates = 0;
    for (const Range& range : codeOf(objectAt(caller))) {
        const uintptr_t at = uintptr_t(caller);
        if (at < range.start || at >= range.stop) continue;
        auto consider = [&](uintptr_t p) {
            if (*reinterpret_cast<const uint8_t*>(p) != 0xC3) return false;
            if (!site.at) site.at = reinterpret_cast<const void*>(p);
            if (++candidates > kMostCandidates) return true;
            // An unwinder looks up the row of the byte before a return address.
            std::optional<UnwindRow> row = p > range.start ? unwindRowAt(p - 1) : std::nullopt;
            std::optional<BorrowedCall> frame = row ? frameFor(*row) : std::nullopt;
            if (!frame) return false;
            site.at = reinterpret_cast<const void*>(p);
            site.frame = frame;
            return true;
        };
        for (uintptr_t p = at; p < range.stop; ++p)
            if (consider(p)) return site;
        for (uintptr_t p = at; p-- > range.start;)
            if (consider(p)) return site;
    }
    return site;
}

uintptr_t callFrom(const Site& site, const void* function, uintptr_t a0, uintptr_t a1, uintptr_t a2) {
    BorrowedCall call{};
    if (site.frame) {
        call = *site.frame;
    } else {
        // No row to honour: the plain return alone, as an unwinder would
        // find no frame there to honour either.
        Dl_info info{};
        dladdr(site.at, &info);
        engine::log("speed overlay: no return site with a usable unwind row in %s; an unwinder stops in its loads",
                    info.dli_fname ? info.dli_fname : "?");
        call.reserve = 16;
        call.entry = 0;
        call.returnSlot = 8;
        call.framePointer = -1;
        for (int64_t& slot : call.saved) slot = -1;
    }
    call.function = function;
    call.site = site.at;
    call.arguments[0] = a0;
    call.arguments[1] = a1;
    call.arguments[2] = a2;
    return speed_overlay_call_as(&call);
}

} // namespace

BorrowedSite borrowedSiteFor(const void* caller) {
    Site site = siteFor(caller);
    BorrowedSite result;
    result.at = site.at;
    result.unwinds = site.frame.has_value();
    result.framePointer = site.frame && site.frame->framePointer >= 0;
    return result;
}

void* openForCaller(const LoaderFunctions& loader, const void* caller, const char* file, int mode) {
    Site site = siteFor(caller);
    if (!site.at) return loader.dlopen(file, mode);
    return reinterpret_cast<void*>(callFrom(site, reinterpret_cast<const void*>(loader.libraryDlopen),
                                            uintptr_t(file), uintptr_t(mode), 0));
}

void* openInNamespaceForCaller(const LoaderFunctions& loader, const void* caller, Lmid_t namespaceId,
                               const char* file, int mode) {
    Site site = siteFor(caller);
    if (!site.at) return loader.dlmopen(namespaceId, file, mode);
    return reinterpret_cast<void*>(callFrom(site, reinterpret_cast<const void*>(loader.libraryDlmopen),
                                            uintptr_t(namespaceId), uintptr_t(file), uintptr_t(mode)));
}

} // namespace speed_overlay
