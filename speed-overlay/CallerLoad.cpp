#include "speed-overlay/CallerLoad.h"

#include "engine/foundation/Log.h"
#include "speed-overlay/UnwindRow.h"

#include <elf.h>
#include <link.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace speed_overlay {

namespace {

// What the trampoline below builds: an area under its own saves, where the
// function entered runs with `site` as its return address. Offsets are from
// the bottom of the area, the function's stack pointer at its entry.
struct BorrowedCall {
    const void* function;
    const void* site;         // the return address the function is given
    uintptr_t arguments[3];
    int64_t reserve;          // bytes of the area, a multiple of 16
    int64_t returnSlot;       // where the site's row finds its return address
    int64_t framePointer;     // rbp for a row found from rbp, or -1
};
static_assert(offsetof(BorrowedCall, reserve) == 40 && offsetof(BorrowedCall, framePointer) == 56);

} // namespace

// The outcome a redirected entry acts on (returned in rax and rdx): the
// handle, or the function to go on to with the caller's own frame.
struct LoadOutcome {
    void* handle;
    const void* stepAsideTo;
};

} // namespace speed_overlay

// speed_overlay_call_as(call): call->function(arguments), entered as if called
// from call->site, which holds a `ret` byte (0xC3): the function returns
// there, and that `ret` takes the next word, which brings it back here.
//
// An unwinder passes from the function to the site, whose own row finds the
// frame from rsp or rbp and the return address in the word below it: the
// area is filled with this frame's CFA, the return address and the site's
// `ret` word hold the resumption address, and rbp is set for a row that
// reads it. The resumption's row (read at the byte before it, the jump's
// last) finds this frame's CFA in the word at the stack pointer the site's
// row left, whatever registers that row restored, and every register this
// frame saved: the walk goes on to the caller with every register as it was.
// The jump's first bytes keep the row that holds while the trampoline runs.
extern "C" uintptr_t speed_overlay_call_as(const void* call);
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
    subq 40(%r11), %rsp
    leaq 56(%rbx), %rax
    movq %rsp, %rdi
    movq 40(%r11), %rcx
    shrq $3, %rcx
    cld
    rep stosq
    movq 8(%r11), %rcx
    movq %rcx, (%rsp)
    leaq .Lspeed_overlay_resume(%rip), %rcx
    movq %rcx, 8(%rsp)
    movq 48(%r11), %rax
    movq %rcx, (%rsp,%rax)
    movq 56(%r11), %rax
    testq %rax, %rax
    js 1f
    leaq (%rsp,%rax), %rbp
1:  movq 16(%r11), %rdi
    movq 24(%r11), %rsi
    movq 32(%r11), %rdx
    # jmpq *(%r11), with the row for the return through the site on its
    # last byte: CFA = the word at rsp.
    .byte 0x41, 0xff
    .cfi_escape 0x0f, 0x03, 0x77, 0x00, 0x06
    .byte 0x23
.Lspeed_overlay_resume:
    .cfi_def_cfa %rbx, 56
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

// The replacements for dlopen and dlmopen: each asks a function of the
// overlay, with its caller's return address, what to do, then returns the
// handle it got or goes on to the C library's function with the caller's
// own frame and arguments, as if the caller had called it.
extern "C" speed_overlay::LoadOutcome speed_overlay_decide_dlopen(uintptr_t, uintptr_t, uintptr_t, const void*);
extern "C" speed_overlay::LoadOutcome speed_overlay_decide_dlmopen(uintptr_t, uintptr_t, uintptr_t, const void*);
extern "C" void speed_overlay_redirected_dlopen();
extern "C" void speed_overlay_redirected_dlmopen();
asm(R"(
    .macro speed_overlay_load_entry name, decide
    .text
    .p2align 4
    .globl \name
    .hidden \name
    .type \name, @function
\name:
    .cfi_startproc
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    pushq %rdx
    .cfi_adjust_cfa_offset 8
    movq 24(%rsp), %rcx
    call \decide
    movq %rdx, %r11
    popq %rdx
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    testq %r11, %r11
    jnz 1f
    ret
1:  jmpq *%r11
    .cfi_endproc
    .size \name, .-\name
    .endm
    speed_overlay_load_entry speed_overlay_redirected_dlopen, speed_overlay_decide_dlopen
    speed_overlay_load_entry speed_overlay_redirected_dlmopen, speed_overlay_decide_dlmopen
    .purgem speed_overlay_load_entry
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

// The deepest frame a borrowed site may have: the trampoline reserves it on
// the caller's stack (a 4 KiB buffer and then some).
constexpr int64_t kMostFrameBytes = 16384;

int64_t roundUp16(int64_t n) { return (n + 15) & ~int64_t(15); }

// The area for a site whose unwind row is `row`, if the trampoline can give
// the row what it reads: the CFA from rsp or rbp, the return address just
// below it, the caller's registers in stack slots, no personality routine
// (an exception would stop there to ask it) and nothing but those. What the
// row restores of the registers does not matter: the trampoline's own row,
// found from the stack pointer alone, restores them all after it.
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
        // At the site the stack pointer is one word above the area's bottom
        // (the function's return popped): the CFA follows from it.
        cfa = 8 + k;
        call.framePointer = -1;
    } else {
        // Above the two words the returns use, deep enough for every save.
        cfa = std::max({int64_t(16), -lowest, k});
        call.framePointer = cfa - k;
    }
    if (cfa + lowest < 0) return std::nullopt;  // a save below the area
    call.returnSlot = cfa - 8;
    call.reserve = roundUp16(cfa + 8);
    return call;
}

struct Site {
    LoadWay way = LoadWay::Direct;
    const void* at = nullptr;
    BorrowedCall frame{};
};

// The `ret` bytes examined for one load at most: a site is usually found
// within the caller's own function.
constexpr int kMostCandidates = 4096;

// The `ret` byte (0xC3) of the caller's code nearest after its return
// address (else before it) whose unwind row the trampoline can honour.
// Direct when the caller is this code's object; a step aside when no byte
// qualifies, or the caller is in no object's code.
Site siteFor(const void* caller) {
    Site site;
    if (inOwnObject(caller)) return site;
    site.way = LoadWay::StepAside;
    int candidates = 0;
    for (const Range& range : codeOf(objectAt(caller))) {
        const uintptr_t at = uintptr_t(caller);
        if (at < range.start || at >= range.stop) continue;
        auto consider = [&](uintptr_t p) {
            if (*reinterpret_cast<const uint8_t*>(p) != 0xC3) return false;
            if (++candidates > kMostCandidates) return true;
            // An unwinder looks up the row of the byte before a return address.
            std::optional<UnwindRow> row = p > range.start ? unwindRowAt(p - 1) : std::nullopt;
            std::optional<BorrowedCall> frame = row ? frameFor(*row) : std::nullopt;
            if (!frame) return false;
            site.way = LoadWay::Borrowed;
            site.at = reinterpret_cast<const void*>(p);
            site.frame = *frame;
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
    BorrowedCall call = site.frame;
    call.function = function;
    call.site = site.at;
    call.arguments[0] = a0;
    call.arguments[1] = a1;
    call.arguments[2] = a2;
    return speed_overlay_call_as(&call);
}

LoaderFunctions loader;
LoadHooks hooks;

// One line per object the redirection steps aside for.
void sayStepAside(const void* caller) {
    static std::mutex mutex;
    static std::set<std::string> said;
    Dl_info info{};
    dladdr(caller, &info);
    const std::string object = info.dli_fname ? info.dli_fname : "?";
    std::lock_guard lock(mutex);
    if (!said.insert(object).second) return;
    engine::log("speed overlay: no return site with a usable unwind row in %s; its loads go to the C library as "
                "its own and are rebound at the next scan",
                object.c_str());
}

// This thread's lowest usable stack address, found once per thread.
thread_local uintptr_t stackLow = 0;

// What the C library's own function gets: the caller's frame, nothing more.
LoadOutcome stepAside(bool inNamespace) {
    if (hooks.steppedAside) hooks.steppedAside();
    return {nullptr, inNamespace ? reinterpret_cast<const void*>(loader.libraryDlmopen)
                                 : reinterpret_cast<const void*>(loader.libraryDlopen)};
}

LoadOutcome load(const void* caller, bool inNamespace, uintptr_t a0, uintptr_t a1, uintptr_t a2) {
    // On a thin stack, before anything that takes stack of its own.
    if (stackLeft() < kBorrowingStack + kMostFrameBytes && !inOwnObject(caller)) return stepAside(inNamespace);
    const uint64_t before = hooks.before ? hooks.before() : 0;
    Site site = siteFor(caller);
    if (site.way == LoadWay::Borrowed && stackLeft() < kBorrowingStack + uintptr_t(site.frame.reserve))
        return stepAside(inNamespace);
    void* handle = nullptr;
    switch (site.way) {
    case LoadWay::Direct:
        handle = inNamespace ? loader.dlmopen(Lmid_t(a0), reinterpret_cast<const char*>(a1), int(a2))
                             : loader.dlopen(reinterpret_cast<const char*>(a0), int(a1));
        break;
    case LoadWay::Borrowed:
        handle = reinterpret_cast<void*>(
            callFrom(site,
                     inNamespace ? reinterpret_cast<const void*>(loader.libraryDlmopen)
                                 : reinterpret_cast<const void*>(loader.libraryDlopen),
                     a0, a1, a2));
        break;
    case LoadWay::StepAside:
        sayStepAside(caller);
        return stepAside(inNamespace);
    }
    if (hooks.after) hooks.after(handle, before, int(inNamespace ? a2 : a1));
    return {handle, nullptr};
}

} // namespace

uintptr_t stackLeft() {
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    if (stackLow == 0) {
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            // Above the guard pages, which the size leaves out.
            pthread_attr_getstack(&attributes, &low, &size);
            pthread_attr_destroy(&attributes);
            stackLow = uintptr_t(low);
        }
        if (stackLow == 0) stackLow = 1; // unknown: counted as plenty
    }
    return here > stackLow ? here - stackLow : 0;
}

void setLoader(const LoaderFunctions& functions, const LoadHooks& loadHooks) {
    loader = functions;
    hooks = loadHooks;
}

void* redirectedDlopenEntry() { return reinterpret_cast<void*>(&speed_overlay_redirected_dlopen); }
void* redirectedDlmopenEntry() { return reinterpret_cast<void*>(&speed_overlay_redirected_dlmopen); }

BorrowedSite borrowedSiteFor(const void* caller) {
    const Site site = siteFor(caller);
    BorrowedSite result;
    result.way = site.way;
    result.at = site.at;
    result.framePointer = site.way == LoadWay::Borrowed && site.frame.framePointer >= 0;
    return result;
}

} // namespace speed_overlay

extern "C" __attribute__((visibility("hidden"))) speed_overlay::LoadOutcome
speed_overlay_decide_dlopen(uintptr_t file, uintptr_t mode, uintptr_t, const void* caller) {
    return speed_overlay::load(caller, false, file, mode, 0);
}

extern "C" __attribute__((visibility("hidden"))) speed_overlay::LoadOutcome
speed_overlay_decide_dlmopen(uintptr_t namespaceId, uintptr_t file, uintptr_t mode, const void* caller) {
    return speed_overlay::load(caller, true, namespaceId, file, mode);
}
