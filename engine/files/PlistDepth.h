#pragma once
// Nesting checks run on property-list bytes before libplist sees them: its
// binary reader recurses once per level and its tree is freed recursively, so
// a deep document must be refused before a tree exists. Neither check
// recurses. Any thread.

#include <cstddef>

namespace engine::PlistDepth {

enum class Verdict {
    Within,    // libplist may read it
    TooDeep,   // arrays and dictionaries nest deeper than the limit
    Malformed, // not a document libplist would accept, or a string holding U+0000
    TooLarge,  // shared containers would expand past max(4096, its size) objects
};

// XML text: counts <array> and <dict> elements open at once, skipping
// comments, CDATA, processing instructions, the DOCTYPE and quoted attribute
// values as libplist's reader does. Stops at the end of the root element.
// Malformed when a U+0000 byte comes before that end (XML has none; libplist
// would keep it inside a string and abort when the string is read).
Verdict scanXml(const char* bytes, size_t size, int limit);

// A binary ("bplist00") document: the longest chain of array, set and
// dictionary references from the top object, each object visited once.
// Malformed for what libplist refuses anyway (references out of range, a
// cycle), for integer widths other than 1, 2, 4 and 8 bytes, and for a
// string or key holding U+0000 (libplist aborts when it is read). TooLarge
// when containers referenced many times would make libplist copy them past
// max(4096, size in bytes) objects (a tree-shaped document never has more
// objects than bytes).
Verdict scanBinary(const unsigned char* bytes, size_t size, int limit);

} // namespace engine::PlistDepth
