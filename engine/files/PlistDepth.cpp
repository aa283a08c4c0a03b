#include "engine/files/PlistDepth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace engine::PlistDepth {

namespace {

// ---- XML ----

class XmlScanner {
public:
    XmlScanner(const char* bytes, size_t size) : _start(bytes), _p(bytes), _end(bytes + size) {}

    Verdict run(int limit) {
        // Names of the open elements; only arrays and dictionaries count
        // towards the limit, but every name is kept so that a closing tag
        // closes what libplist would close (it refuses a mismatch).
        std::vector<std::string_view> open;
        int containers = 0;
        bool started = false;
        while (_p < _end) {
            const char* lt = static_cast<const char*>(std::memchr(_p, '<', size_t(_end - _p)));
            if (!lt) break;
            _p = lt + 1;
            if (startsWith("!--")) {
                if (!skipPast("-->")) break;
            } else if (startsWith("![CDATA[")) {
                if (!skipPast("]]>")) break;
            } else if (startsWith("?")) {
                if (!skipPast("?>")) break;
            } else if (startsWith("!")) {
                if (!skipDeclaration()) break;
            } else if (startsWith("/")) {
                ++_p;
                std::string_view name = readName();
                if (!skipTagRest(nullptr)) break;
                if (open.empty() || open.back() != name) return Verdict::Within; // libplist refuses it
                if (name == "array" || name == "dict") --containers;
                open.pop_back();
                if (open.empty() && started) return Verdict::Within; // libplist stops at the root's end
            } else {
                std::string_view name = readName();
                bool selfClosing = false;
                if (!skipTagRest(&selfClosing)) break;
                started = true;
                bool container = name == "array" || name == "dict";
                if (container && ++containers > limit) return Verdict::TooDeep;
                if (selfClosing) {
                    if (container) --containers;
                    if (open.empty()) return Verdict::Within;
                    continue;
                }
                // Leaves hold no elements in a valid document; a bound on
                // the stack keeps a pile of them from costing memory.
                if (open.size() > size_t(limit) * 2 + 16) return Verdict::TooDeep;
                open.push_back(name);
            }
        }
        return Verdict::Within; // unfinished: libplist refuses it
    }

    // Bytes read so far: up to the end of the root element once it closed.
    size_t scanned() const { return size_t(_p - _start); }

private:
    bool startsWith(std::string_view s) const {
        return size_t(_end - _p) >= s.size() && std::memcmp(_p, s.data(), s.size()) == 0;
    }
    bool skipPast(std::string_view s) {
        std::string_view rest(_p, size_t(_end - _p));
        size_t at = rest.find(s);
        if (at == std::string_view::npos) {
            _p = _end;
            return false;
        }
        _p += at + s.size();
        return true;
    }
    // "<!DOCTYPE ... [ internal subset ] >" and other declarations: quoted
    // strings and a bracketed subset may hold '>'.
    bool skipDeclaration() {
        int brackets = 0;
        char quote = 0;
        for (; _p < _end; ++_p) {
            char c = *_p;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                ++_p;
                return true;
            }
        }
        return false;
    }
    std::string_view readName() {
        const char* start = _p;
        while (_p < _end && *_p != '>' && *_p != '/' && *_p != ' ' && *_p != '\t' && *_p != '\n' && *_p != '\r')
            ++_p;
        return std::string_view(start, size_t(_p - start));
    }
    // Past the '>' of a tag, over quoted attribute values.
    bool skipTagRest(bool* selfClosing) {
        char quote = 0;
        char last = 0;
        for (; _p < _end; ++_p) {
            char c = *_p;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                if (selfClosing) *selfClosing = last == '/';
                ++_p;
                return true;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') last = c;
        }
        return false;
    }

    const char* _start;
    const char* _p;
    const char* _end;
};

// ---- binary ----

uint64_t readBigEndian(const unsigned char* p, unsigned width) {
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The objects a binary document may expand to when it shares containers
// (libplist copies a shared one at every reference): one per byte, at least
// 4096. A tree-shaped document never has more objects than bytes.
constexpr uint64_t kMinNodeLimit = 4096;

bool validWidth(unsigned width) { return width == 1 || width == 2 || width == 4 || width == 8; }

class BinaryScanner {
public:
    BinaryScanner(const unsigned char* bytes, size_t size) : _data(bytes), _size(size) {}

    Verdict run(int limit) {
        constexpr size_t kHeader = 8, kTrailer = 32;
        if (_size < kHeader + kTrailer) return Verdict::Malformed;
        const unsigned char* trailer = _data + _size - kTrailer;
        _offsetWidth = trailer[6];
        _refWidth = trailer[7];
        uint64_t count = readBigEndian(trailer + 8, 8);
        uint64_t top = readBigEndian(trailer + 16, 8);
        uint64_t table = readBigEndian(trailer + 24, 8);
        size_t tableLimit = _size - kTrailer;
        if (!validWidth(_offsetWidth) || !validWidth(_refWidth) || count == 0 || top >= count)
            return Verdict::Malformed;
        if (table < kHeader || table >= tableLimit || count > (tableLimit - table) / _offsetWidth)
            return Verdict::Malformed;
        _count = count;
        _table = table;

        // Per object: height 0 not seen, -1 on the current path, else 1 + the
        // levels of containers it holds; nodes: the objects libplist makes
        // of it (it copies a shared object at every reference).
        struct Seen {
            int32_t height = 0;
            uint64_t nodes = 0;
        };
        std::vector<Seen> seen(count);
        const uint64_t maxNodes = std::max<uint64_t>(kMinNodeLimit, _size);
        struct Frame {
            uint64_t object;
            const unsigned char* refs; // the next reference to follow
            const unsigned char* refsEnd;
            int32_t tallest; // the tallest child so far, in levels
            uint64_t nodes;  // objects below so far
        };
        std::vector<Frame> path;

        auto enter = [&](uint64_t object) -> Verdict {
            const unsigned char* refs = nullptr;
            uint64_t refCount = 0;
            if (!children(object, &refs, &refCount)) return Verdict::Malformed;
            if (!refs) {
                seen[object] = {1, 1}; // a leaf
                return Verdict::Within;
            }
            if (int(path.size()) >= limit) return Verdict::TooDeep;
            seen[object].height = -1;
            path.push_back({object, refs, refs + refCount * _refWidth, 0, 0});
            return Verdict::Within;
        };
        // Adds a finished child to the innermost open container.
        auto add = [&](const Seen& child) -> Verdict {
            Frame& parent = path.back();
            if (int(path.size()) + child.height - 1 > limit) return Verdict::TooDeep;
            parent.tallest = std::max(parent.tallest, child.height - 1);
            parent.nodes += child.nodes;
            return parent.nodes > maxNodes ? Verdict::TooLarge : Verdict::Within;
        };

        Verdict v = enter(top);
        if (v != Verdict::Within) return v;
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.refs == frame.refsEnd) {
                Seen& done = seen[frame.object];
                done = {frame.tallest + 2, frame.nodes + 1};
                path.pop_back();
                if (!path.empty() && (v = add(done)) != Verdict::Within) return v;
                continue;
            }
            uint64_t child = readBigEndian(frame.refs, _refWidth);
            frame.refs += _refWidth;
            if (child >= _count) return Verdict::Malformed;
            if (seen[child].height == -1) return Verdict::Malformed; // a cycle: libplist refuses it
            if (seen[child].height == 0) {
                if ((v = enter(child)) != Verdict::Within) return v;
                if (seen[child].height == -1) continue; // a container, now open
            }
            if ((v = add(seen[child])) != Verdict::Within) return v;
        }
        return Verdict::Within;
    }

private:
    // The references an object holds: for arrays and sets its items, for
    // dictionaries its keys then its values (libplist reads the keys as
    // objects too). `refs` stays null for other objects. False for what
    // libplist refuses, and for strings holding U+0000, on which its value
    // getters abort.
    bool children(uint64_t object, const unsigned char** refs, uint64_t* refCount) {
        uint64_t offset = readBigEndian(_data + _table + object * _offsetWidth, _offsetWidth);
        if (offset < 8 || offset >= _table) return false;
        const unsigned char* p = _data + offset;
        const unsigned char* limit = _data + _table;
        unsigned type = *p >> 4;
        uint64_t n = *p & 0x0F;
        ++p;
        bool container = type == 0xA || type == 0xB || type == 0xC || type == 0xD;
        bool text = type == 0x5 || type == 0x6;
        if (!container && !text) return true;
        if (n == 0x0F) {
            if (p >= limit || (*p >> 4) != 0x1 || (*p & 0x0F) > 3) return false;
            unsigned width = 1u << (*p & 0x0F);
            ++p;
            if (size_t(limit - p) < width) return false;
            n = readBigEndian(p, width);
            p += width;
        }
        if (text) {
            unsigned unit = type == 0x6 ? 2 : 1;
            if (n > uint64_t(limit - p) / unit) return false;
            for (uint64_t i = 0; i < n; ++i) {
                if (p[i * unit] == 0 && (unit == 1 || p[i * unit + 1] == 0)) return false;
            }
            return true;
        }
        if (type == 0xD && n > (uint64_t(1) << 62)) return false;
        uint64_t total = type == 0xD ? n * 2 : n;
        if (total > uint64_t(limit - p) / _refWidth) return false;
        *refs = p;
        *refCount = total;
        return true;
    }

    const unsigned char* _data;
    size_t _size;
    unsigned _offsetWidth = 0, _refWidth = 0;
    uint64_t _count = 0, _table = 0;
};

} // namespace

Verdict scanXml(const char* bytes, size_t size, int limit) {
    XmlScanner scanner(bytes, size);
    Verdict verdict = scanner.run(limit);
    // libplist keeps a U+0000 of the text (raw or in CDATA) inside a string,
    // on which its value getters abort.
    if (verdict == Verdict::Within && std::memchr(bytes, 0, scanner.scanned())) return Verdict::Malformed;
    return verdict;
}

Verdict scanBinary(const unsigned char* bytes, size_t size, int limit) {
    return BinaryScanner(bytes, size).run(limit);
}

} // namespace engine::PlistDepth
