#pragma once
// The unwind rule in force at one code address of a loaded object, read from
// the object's own .eh_frame through its .eh_frame_hdr search table, as an
// unwinder reads it: where the frame's canonical frame address (CFA) is, and
// where each register of the caller was saved. x86-64 only.
//
// Threads: any thread; reads only the loaded object's read-only data.

#include <cstdint>
#include <optional>

namespace speed_overlay {

struct UnwindRow {
    // DWARF register numbers: 0-15 the general registers (3 rbx, 6 rbp,
    // 7 rsp, 12-15 r12-r15), 16 the return address.
    static constexpr int kRegisters = 17;
    static constexpr int kReturnAddress = 16;
    static constexpr int kStackPointer = 7;
    static constexpr int kFramePointer = 6;

    enum class Rule : uint8_t {
        Unchanged,  // not saved in this frame (same value, or undefined)
        SavedAt,    // at CFA + savedAt[register]
        Other,      // another register, an expression, a value rule; an undefined return address
    };

    int cfaRegister = -1;  // -1 when the CFA is an expression
    int64_t cfaOffset = 0;
    Rule rule[kRegisters] = {};
    int64_t savedAt[kRegisters] = {};
    bool otherRegisters = false;  // a rule for a register beyond 16 (vector registers)
    bool personality = false;     // the entry names a personality routine
    bool signalFrame = false;
    uintptr_t start = 0, end = 0;  // the code range of the entry
};

// The row for `pc`, or none when no entry of its object covers it or the
// entry holds what this reader does not know.
std::optional<UnwindRow> unwindRowAt(uintptr_t pc);

} // namespace speed_overlay
