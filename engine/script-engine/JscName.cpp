#include "engine/script-engine/JscName.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace se {

namespace {

// Direct-mapped by the name's address; an entry counts only when its text
// matches too, so a reused buffer holding another name is a miss, never a
// wrong string. Longer names are not kept: they are rarely asked twice.
constexpr size_t kSlots = 64;
constexpr size_t kLongestKept = 48;

struct NameCache {
    struct Slot {
        const char* address = nullptr;
        std::string text;
        JSStringRef str = nullptr;
    };
    Slot slots[kSlots];
    ~NameCache() {
        for (Slot& slot : slots)
            if (slot.str) JSStringRelease(slot.str);
    }
};

thread_local NameCache cache;

} // namespace

JSStringRef JscName::lookup(const char* name) {
    const size_t length = std::strlen(name);
    if (length > kLongestKept) return JSStringCreateWithUTF8CString(name);
    NameCache::Slot& slot = cache.slots[(reinterpret_cast<uintptr_t>(name) >> 3) % kSlots];
    if (slot.address != name || slot.text.size() != length || std::memcmp(slot.text.data(), name, length) != 0) {
        JSStringRef made = JSStringCreateWithUTF8CString(name);
        if (slot.str) JSStringRelease(slot.str);
        slot.address = name;
        slot.text.assign(name, length);
        slot.str = made;
    }
    return JSStringRetain(slot.str);
}

} // namespace se
