#pragma once
// Property lists written byte by byte, as deep or as shared as a test needs
// (Python's plistlib cannot write them: its writer recurses).

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

inline std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// `levels` arrays (or dictionaries under the key "a") around the integer 1.
inline std::string xmlNested(int levels, bool dicts, const std::string& open = "", const std::string& close = "") {
    std::string start = dicts ? "<dict><key>a</key>" + open : "<array>" + open;
    std::string end = dicts ? close + "</dict>" : close + "</array>";
    return xmlPlist(repeat(start, levels) + "<integer>1</integer>" + repeat(end, levels));
}

// A binary property list of the given objects (already encoded, references
// of 4 bytes), object 0 on top.
inline std::string binaryPlist(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(uint32_t(out.size()));
        out += object;
    }
    uint64_t table = out.size();
    auto be = [&](uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
    };
    for (uint32_t offset : offsets) be(offset, 4);
    out += std::string(6, '\0');
    out += char(4); // offset width
    out += char(4); // reference width
    be(objects.size(), 8);
    be(0, 8);
    be(table, 8);
    return out;
}

// An array (0xA) or dictionary (0xD) header and its references.
inline std::string container(unsigned type, const std::vector<uint32_t>& refs) {
    std::string out;
    size_t count = type == 0xD ? refs.size() / 2 : refs.size();
    if (count < 15) {
        out += char((type << 4) | count);
    } else {
        out += char((type << 4) | 0xF);
        out += char(0x12);
        for (int i = 3; i >= 0; --i) out += char((count >> (8 * i)) & 0xFF);
    }
    for (uint32_t ref : refs)
        for (int i = 3; i >= 0; --i) out += char((ref >> (8 * i)) & 0xFF);
    return out;
}

// `levels` containers, each holding the next (twice when `shared`), around
// the integer 1; dictionaries use the key "a".
inline std::string binaryNested(int levels, bool dicts, bool shared = false) {
    std::vector<std::string> objects;
    const uint32_t value = uint32_t(levels), key = uint32_t(levels) + 1;
    for (int i = 0; i < levels; ++i) {
        uint32_t next = i + 1 < levels ? uint32_t(i + 1) : value;
        if (dicts) objects.push_back(container(0xD, {key, next}));
        else objects.push_back(container(0xA, shared ? std::vector<uint32_t>{next, next} : std::vector<uint32_t>{next}));
    }
    objects.push_back(std::string("\x10\x01", 2)); // integer 1
    objects.push_back("\x51" "a");                  // ASCII "a"
    return binaryPlist(objects);
}

} // namespace testsupport
