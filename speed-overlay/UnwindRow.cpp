/*
 * Finds the unwind rule for an address: _dl_find_object gives the object's search table, a
 * bisection of it gives an FDE, and the FDE's back-pointer leads to its CIE. The CIE's
 * instructions run first and leave the default rules; the FDE's then run over a copy until the row
 * covering the address is reached. Reader decodes the bytes for these steps and remembers a
 * failure, so several fields can be read before one test. An unknown opcode, augmentation letter
 * or pointer format gives an empty result, not a partial row.
 */
#include "speed-overlay/UnwindRow.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace speed_overlay {

namespace {

// Pointer encodings (DW_EH_PE_*): the low four bits give the format, the
// next three how the value applies.
constexpr uint8_t kOmit = 0xff;
constexpr uint8_t kFormat = 0x0f;
constexpr uint8_t kApplication = 0x70;
constexpr uint8_t kPcRelative = 0x10;
constexpr uint8_t kDataRelative = 0x30;
constexpr uint8_t kIndirect = 0x80;

// A bounded cursor over [at, end). Once `ok` is false it stays false, and later fixed reads return
// zero without moving.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;

    bool need(size_t n) {
        // Comparing the bytes left with n, not at + n with end, keeps a huge length from the data
        // from overflowing the pointer.
        if (!ok || size_t(end - at) < n) ok = false;
        return ok;
    }
    template <class T> T fixed() {
        T value{};
        if (!need(sizeof(T))) return value;
        // Fields in these records have no alignment guarantee, hence the copy.
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    uint64_t uleb() {
        uint64_t value = 0;
        for (int shift = 0; need(1); shift += 7) {
            uint8_t byte = *at++;
            // Seven bits per byte, lowest group first: 0x90 0x01 gives 0x10 + (1 << 7) = 144. Bits
            // past the 64th are dropped, but their bytes are still consumed so that the cursor
            // lands on the next field.
            if (shift < 64) value |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
        }
        return 0;
    }
    int64_t sleb() {
        int64_t value = 0;
        int shift = 0;
        for (; need(1);) {
            uint8_t byte = *at++;
            if (shift < 64) value |= int64_t(byte & 0x7f) << shift;
            shift += 7;
            if (!(byte & 0x80)) {
                // Bit 0x40 of the last byte is the sign. The single byte 0x78 gives 120 with shift
                // 7, and filling the bits above makes it -8. At shift 64 or more there are no bits
                // left to fill.
                if (shift < 64 && (byte & 0x40)) value |= -(int64_t(1) << shift);
                return value;
            }
        }
        return 0;
    }
    void skip(uint64_t n) {
        if (need(n)) at += n;
    }
    // An encoded pointer; `dataBase` for data-relative ones (the search
    // table's own). Formats and applications the linkers write for x86-64.
    uintptr_t pointer(uint8_t encoding, uintptr_t dataBase = 0) {
        // Taken before decoding, because a pc-relative value counts from the first byte of its own
        // field.
        const uintptr_t field = uintptr_t(at);
        uintptr_t value = 0;
        switch (encoding & kFormat) {
        case 0x00: value = fixed<uint64_t>(); break;
        case 0x01: value = uleb(); break;
        case 0x02: value = fixed<uint16_t>(); break;
        case 0x03: value = fixed<uint32_t>(); break;
        case 0x04: value = fixed<uint64_t>(); break;
        case 0x09: value = uintptr_t(sleb()); break;
        case 0x0a: value = uintptr_t(int64_t(fixed<int16_t>())); break;
        // Widened through a signed type so that a target below the base works: 0xfffffff0 means 16
        // bytes back.
        case 0x0b: value = uintptr_t(int64_t(fixed<int32_t>())); break;
        case 0x0c: value = fixed<uint64_t>(); break;
        default: ok = false; return 0;
        }
        switch (encoding & kApplication) {
        case 0x00: break;
        case kPcRelative: value += field; break;
        case kDataRelative:
            // Zero means the caller has no base, as when the pointers of an FDE are read.
            if (!dataBase) ok = false;
            value += dataBase;
            break;
        default: ok = false; return 0;
        }
        // The address computed so far holds the real pointer. After a failed read it is
        // meaningless, so `ok` is tested before the load.
        if ((encoding & kIndirect) && ok) value = *reinterpret_cast<const uintptr_t*>(value);
        return value;
    }
};

// A CIE or FDE record at `at`: its contents and the address after it.
struct Record {
    const uint8_t* body = nullptr;  // after the length
    const uint8_t* end = nullptr;
};

bool readRecord(const uint8_t* at, Record* record) {
    uint32_t length32;
    std::memcpy(&length32, at, 4);
    if (length32 == 0) return false;  // the terminator
    uint64_t length = length32;
    at += 4;
    // This value is an escape: the real length follows in 64 bits.
    if (length32 == 0xffffffff) {
        std::memcpy(&length, at, 8);
        at += 8;
    }
    // Four bytes is the least that holds the CIE id or back-pointer. The upper bound rejects
    // absurd lengths before they are added to the address.
    if (length < 4 || length > (uint64_t(1) << 30)) return false;
    record->body = at;
    record->end = at + length;
    return true;
}

struct Cie {
    uint64_t codeAlign = 1;
    int64_t dataAlign = -8;
    uint64_t returnColumn = UnwindRow::kReturnAddress;
    // Without an 'R' letter this stays 0, an absolute eight-byte pointer.
    uint8_t fdeEncoding = 0;
    bool augmented = false;  // "z": a length before the augmentation data
    bool personality = false;
    bool signalFrame = false;
    const uint8_t* instructions = nullptr;
    const uint8_t* end = nullptr;
};

bool readCie(const Record& record, Cie* cie) {
    Reader r{record.body, record.end};
    if (r.fixed<uint32_t>() != 0) return false;  // a CIE's id in .eh_frame
    uint8_t version = r.fixed<uint8_t>();
    if (!r.ok || (version != 1 && version != 3)) return false;
    const char* augmentation = reinterpret_cast<const char*>(r.at);
    // Bounded by the record; with no terminator inside it, the skip below fails and clears `ok`.
    size_t augmentationLength = strnlen(augmentation, size_t(r.end - r.at));
    r.skip(augmentationLength + 1);
    cie->codeAlign = r.uleb();
    cie->dataAlign = r.sleb();
    // Version 1 stores the column as a plain byte, version 3 as a ULEB128.
    cie->returnColumn = version == 1 ? r.fixed<uint8_t>() : r.uleb();
    // The data follows in the order of the letters, so each case must consume exactly its own
    // bytes. For "zPLR" that is the length, the personality encoding and pointer, the 'L' byte,
    // then the FDE encoding.
    for (size_t i = 0; i < augmentationLength && r.ok; ++i) {
        switch (augmentation[i]) {
        case 'z':
            if (i != 0) return false;
            cie->augmented = true;
            r.uleb();  // the data's length: every letter after it is known here
            break;
        case 'R': cie->fdeEncoding = r.fixed<uint8_t>(); break;
        case 'P': {
            cie->personality = true;
            uint8_t encoding = r.fixed<uint8_t>();
            // Decoded only to step past it; dropping the indirect bit avoids a load through the
            // address.
            r.pointer(encoding & uint8_t(~kIndirect));
            break;
        }
        case 'L': r.fixed<uint8_t>(); break;
        case 'S': cie->signalFrame = true; break;
        default: return false;  // an augmentation that may change the rules
        }
    }
    if (!r.ok || cie->returnColumn != UnwindRow::kReturnAddress || cie->codeAlign == 0) return false;
    cie->instructions = r.at;
    cie->end = record.end;
    return true;
}

// The rules of one row, with the CFA's.
struct State {
    int cfaRegister = -1;
    int64_t cfaOffset = 0;
    UnwindRow::Rule rule[UnwindRow::kRegisters] = {};
    int64_t savedAt[UnwindRow::kRegisters] = {};
    bool otherRegisters = false;

    void set(uint64_t reg, UnwindRow::Rule kind, int64_t offset = 0) {
        if (reg >= UnwindRow::kRegisters) {
            // Registers past 16 share one flag, and a later Unchanged rule for one of them does
            // not clear it.
            if (kind != UnwindRow::Rule::Unchanged) otherRegisters = true;
            return;
        }
        rule[reg] = kind;
        savedAt[reg] = offset;
    }
};

// Runs the instructions in [at, end) over `state` while the row's location
// is at or before `target`. `initial` is the state the CIE's instructions
// left (for DW_CFA_restore); null while running those.
bool run(const uint8_t* at, const uint8_t* end, const Cie& cie, uintptr_t location, uintptr_t target,
         const State* initial, State& state) {
    Reader r{at, end};
    std::vector<State> remembered;
    const bool fde = initial != nullptr;
    auto restore = [&](uint64_t reg) {
        if (!fde) return false;
        if (reg < UnwindRow::kRegisters) state.set(reg, initial->rule[reg], initial->savedAt[reg]);
        return true;
    };
    auto advance = [&](uint64_t delta) {
        // Stops at the first row that begins after the target, leaving the rules gathered so far
        // as the answer. From 0x1000 with code alignment 1, steps of 1 and 3 give 0x1001 and
        // 0x1004; for target 0x1002 the second step ends the run.
        location += delta * cie.codeAlign;
        return location <= target;
    };
    while (r.ok && r.at < r.end) {
        uint8_t op = r.fixed<uint8_t>();
        // The top two bits select three compact opcodes with an operand in the low six. 0x86
        // followed by 2 saves register 6 at 2 * -8 = -16 from the CFA.
        switch (op & 0xc0) {
        case 0x40:
            if (!advance(op & 0x3f)) return true;
            continue;
        case 0x80: state.set(op & 0x3f, UnwindRow::Rule::SavedAt, int64_t(r.uleb()) * cie.dataAlign); continue;
        case 0xc0:
            if (!restore(op & 0x3f)) return false;
            continue;
        default: break;
        }
        switch (op) {
        case 0x00: break;  // nop
        case 0x01:         // set_loc
            location = r.pointer(cie.fdeEncoding);
            if (location > target) return true;
            break;
        case 0x02:
            if (!advance(r.fixed<uint8_t>())) return true;
            break;
        case 0x03:
            if (!advance(r.fixed<uint16_t>())) return true;
            break;
        case 0x04:
            if (!advance(r.fixed<uint32_t>())) return true;
            break;
        case 0x05: {  // offset_extended
            uint64_t reg = r.uleb();
            state.set(reg, UnwindRow::Rule::SavedAt, int64_t(r.uleb()) * cie.dataAlign);
            break;
        }
        case 0x06:  // restore_extended
            if (!restore(r.uleb())) return false;
            break;
        case 0x07: {  // undefined: for the return address, the outermost frame
            uint64_t reg = r.uleb();
            state.set(reg, reg == UnwindRow::kReturnAddress ? UnwindRow::Rule::Other : UnwindRow::Rule::Unchanged);
            break;
        }
        case 0x08: state.set(r.uleb(), UnwindRow::Rule::Unchanged); break;  // same_value
        case 0x09: {                                                          // register
            uint64_t reg = r.uleb();
            r.uleb();
            state.set(reg, UnwindRow::Rule::Other);
            break;
        }
        // The whole state is copied, so restoring brings back the CFA rule along with the
        // registers.
        case 0x0a: remembered.push_back(state); break;
        case 0x0b:
            if (remembered.empty()) return false;
            state = remembered.back();
            remembered.pop_back();
            break;
        case 0x0c:  // def_cfa
            state.cfaRegister = int(r.uleb());
            state.cfaOffset = int64_t(r.uleb());
            break;
        case 0x0d: state.cfaRegister = int(r.uleb()); break;
        case 0x0e: state.cfaOffset = int64_t(r.uleb()); break;
        case 0x0f:  // def_cfa_expression
            // cfaOffset keeps its earlier value here and has no meaning while the register is -1.
            state.cfaRegister = -1;
            r.skip(r.uleb());
            break;
        case 0x10:    // expression
        case 0x16: {  // val_expression
            uint64_t reg = r.uleb();
            r.skip(r.uleb());
            state.set(reg, UnwindRow::Rule::Other);
            break;
        }
        case 0x11: {  // offset_extended_sf
            uint64_t reg = r.uleb();
            state.set(reg, UnwindRow::Rule::SavedAt, r.sleb() * cie.dataAlign);
            break;
        }
        case 0x12:  // def_cfa_sf
            state.cfaRegister = int(r.uleb());
            // Signed and scaled, unlike def_cfa: -2 with data alignment -8 gives 16.
            state.cfaOffset = r.sleb() * cie.dataAlign;
            break;
        case 0x13: state.cfaOffset = r.sleb() * cie.dataAlign; break;
        case 0x14:    // val_offset
        case 0x15: {  // val_offset_sf
            uint64_t reg = r.uleb();
            if (op == 0x14) r.uleb();
            else r.sleb();
            state.set(reg, UnwindRow::Rule::Other);
            break;
        }
        case 0x2e: r.uleb(); break;  // GNU_args_size: for landing pads only
        case 0x2f: {                 // GNU_negative_offset_extended
            uint64_t reg = r.uleb();
            // The operand is negated before scaling, so 2 with data alignment -8 gives +16.
            state.set(reg, UnwindRow::Rule::SavedAt, -int64_t(r.uleb()) * cie.dataAlign);
            break;
        }
        // The operand length of an unknown opcode is unknown too, so nothing after it could be
        // decoded.
        default: return false;
        }
    }
    // Running out of instructions is normal, since the last row lasts to the end of the entry;
    // only a truncated operand fails.
    return r.ok;
}

// The FDE whose entry in the search table is the last at or before `pc`.
const uint8_t* searchTable(const uint8_t* header, uintptr_t pc) {
    if (header[0] != 1) return nullptr;
    Reader r{header + 4, header + 4 + 32};
    // The value is not used, but it must be decoded to bring the cursor to the count.
    r.pointer(header[1], uintptr_t(header));  // .eh_frame's address
    if (header[2] == kOmit) return nullptr;
    uint64_t count = r.pointer(header[2], uintptr_t(header));
    // The table as the linkers write it: pairs of 32-bit offsets from the
    // header, sorted by location.
    if (!r.ok || header[3] != (kDataRelative | 0x0b) || count == 0) return nullptr;
    const int32_t* table = reinterpret_cast<const int32_t*>(r.at);
    const intptr_t wanted = intptr_t(pc - uintptr_t(header));
    uint64_t low = 0, high = count;
    // Entry `high`, when below count, starts after the address. With starts -400, -300, -100 and
    // wanted -250, low moves to 1, high to 2, and entry 1 is chosen.
    while (high - low > 1) {
        uint64_t middle = low + (high - low) / 2;
        if (table[2 * middle] <= wanted) low = middle;
        else high = middle;
    }
    // The loop never tests entry 0, so an address before the first entry is caught here.
    if (table[2 * low] > wanted) return nullptr;
    return header + table[2 * low + 1];
}

} // namespace

std::optional<UnwindRow> unwindRowAt(uintptr_t pc) {
    dl_find_object found;
    // For x86-64 dlfo_eh_frame points at the .eh_frame_hdr data, which is what searchTable
    // expects.
    if (_dl_find_object(reinterpret_cast<void*>(pc), &found) != 0 || !found.dlfo_eh_frame) return std::nullopt;
    const uint8_t* fdeAt = searchTable(static_cast<const uint8_t*>(found.dlfo_eh_frame), pc);
    Record fde, cieRecord;
    if (!fdeAt || !readRecord(fdeAt, &fde)) return std::nullopt;
    Reader r{fde.body, fde.end};
    uint32_t ciePointer = r.fixed<uint32_t>();
    // Zero in this field marks a CIE, not an FDE.
    if (!r.ok || ciePointer == 0) return std::nullopt;
    Cie cie;
    // The back-pointer is a distance counted from its own field, which is where the body starts.
    if (!readRecord(fde.body - ciePointer, &cieRecord) || !readCie(cieRecord, &cie)) return std::nullopt;
    const uintptr_t start = r.pointer(cie.fdeEncoding);
    // The range is a length, so only the number format applies, with no base added.
    const uintptr_t range = r.pointer(cie.fdeEncoding & kFormat);
    // The table gives only the last entry starting at or before `pc`; an address in a gap after
    // that entry is rejected here.
    if (!r.ok || pc < start || pc - start >= range) return std::nullopt;
    if (cie.augmented) r.skip(r.uleb());
    if (!r.ok) return std::nullopt;

    State initial;
    initial.set(UnwindRow::kReturnAddress, UnwindRow::Rule::Unchanged);
    if (!run(cie.instructions, cie.end, cie, start, pc, nullptr, initial)) return std::nullopt;
    // `initial` stays untouched because the restore opcodes read it during the second run.
    State state = initial;
    if (!run(r.at, fde.end, cie, start, pc, &initial, state)) return std::nullopt;

    UnwindRow row;
    row.cfaRegister = state.cfaRegister;
    row.cfaOffset = state.cfaOffset;
    std::memcpy(row.rule, state.rule, sizeof(row.rule));
    std::memcpy(row.savedAt, state.savedAt, sizeof(row.savedAt));
    row.otherRegisters = state.otherRegisters;
    row.personality = cie.personality;
    row.signalFrame = cie.signalFrame;
    // These bound the whole entry, not the row: two addresses between them can have different
    // rules.
    row.start = start;
    row.end = start + range;
    return row;
}

} // namespace speed_overlay
