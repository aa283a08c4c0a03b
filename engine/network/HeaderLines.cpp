#include "engine/network/HeaderLines.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace engine::network {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Names compare byte for byte with ASCII letters folded (no locale; a NUL
// is a byte like any other).
bool sameName(const char* a, std::string_view b) {
    for (size_t i = 0; i < b.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A seed per process: names a server chose to collide in one process's
// table do not collide in another's.
uint64_t hashSeed() {
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device() ^ 0xcbf29ce484222325ull;
    }();
    return seed;
}

// FNV-1a over the case-folded name, then mixed (the low bits pick the slot).
uint64_t hashName(std::string_view name) {
    uint64_t h = hashSeed();
    for (char c : name) {
        h ^= uint8_t(lower(c));
        h *= 0x100000001b3ull;
    }
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

} // namespace

bool splitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    name = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    // Line ends count as blanks on both sides: "Name: \r\n" has an empty value.
    const size_t begin = rest.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        value = {};
        return true;
    }
    const size_t end = rest.find_last_not_of(" \t\r\n");
    value = rest.substr(begin, end - begin + 1);
    return true;
}

void HeaderJoiner::reset() {
    if (_slots != _inline) {
        // Back to the small table: a later reset costs no more than this one.
        std::vector<size_t>().swap(_heap);
        _slots = _inline;
        _capacity = kInlineSlots;
    }
    std::fill(_inline, _inline + kInlineSlots, size_t(0));
    _names = 0;
    _extras.clear();
    _extraBytes.clear();
}

// The slot holding `name`'s line, or the empty slot where it goes.
size_t* HeaderJoiner::slot(const std::vector<char>& text, std::string_view name, uint64_t hash) {
    const size_t mask = _capacity - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        size_t& entry = _slots[i];
        if (entry == 0) return &entry;
        const size_t at = entry; // the name starts right after the '\n'
        if (at + name.size() < text.size() && text[at + name.size()] == ':' && sameName(text.data() + at, name))
            return &entry;
    }
}

void HeaderJoiner::grow(const std::vector<char>& text) {
    std::vector<size_t> old(_slots, _slots + _capacity);
    std::vector<size_t> bigger(_capacity * 2, 0);
    _heap.swap(bigger);
    _slots = _heap.data();
    _capacity = _heap.size();
    for (size_t entry : old) {
        if (entry == 0) continue;
        const char* name = text.data() + entry;
        const char* colon = static_cast<const char*>(std::memchr(name, ':', text.size() - entry));
        std::string_view view(name, size_t(colon - name));
        *slot(text, view, hashName(view)) = entry;
    }
}

void HeaderJoiner::add(std::vector<char>& text, std::string_view line) {
    std::string_view name, value;
    if (!splitHeaderLine(line, name, value)) return;
    const uint64_t hash = hashName(name);
    size_t* entry = slot(text, name, hash);
    if (*entry != 0) {
        _extras.push_back({*entry - 1, _extraBytes.size(), value.size()});
        _extraBytes.append(value);
        return;
    }
    *entry = text.size() + 1;
    text.push_back('\n');
    text.insert(text.end(), name.begin(), name.end());
    text.push_back(':');
    text.push_back(' ');
    text.insert(text.end(), value.begin(), value.end());
    if (++_names * 2 > _capacity) grow(text);
}

void HeaderJoiner::finish(std::vector<char>& text) {
    if (_extras.empty()) return;
    // Grouped by line, each line's values in the order they came.
    std::stable_sort(_extras.begin(), _extras.end(), [](const Extra& a, const Extra& b) { return a.line < b.line; });
    size_t added = 0;
    for (const Extra& extra : _extras) added += 2 + extra.length;
    const size_t oldSize = text.size();
    text.resize(oldSize + added);
    char* data = text.data();
    // From the last line to the first: every byte moves once.
    size_t from = oldSize;
    size_t to = oldSize + added;
    for (size_t i = _extras.size(); i > 0;) {
        const size_t line = _extras[i - 1].line;
        const char* next = static_cast<const char*>(std::memchr(data + line + 1, '\n', from - line - 1));
        const size_t lineEnd = next ? size_t(next - data) : from;
        const size_t tail = from - lineEnd;
        to -= tail;
        std::memmove(data + to, data + lineEnd, tail);
        for (; i > 0 && _extras[i - 1].line == line; --i) {
            const Extra& extra = _extras[i - 1];
            to -= extra.length;
            std::memcpy(data + to, _extraBytes.data() + extra.offset, extra.length);
            to -= 2;
            std::memcpy(data + to, ", ", 2);
        }
        from = lineEnd;
    }
    _extras.clear();
    _extraBytes.clear();
}

} // namespace engine::network
