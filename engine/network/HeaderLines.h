#pragma once
// Response header lines as curl hands them over (one line a call, line end
// included), split and joined into the header text of an HttpResponse:
// "\nName: value" per name in the order names first came, a name seen
// before (whatever its case) getting ", value" at the end of its first
// line. Joining takes time linear in the lines' length: a table from the
// name (ASCII case folded) to its line finds an earlier line, and the
// values of repeated names are put in place once, at the end (`finish`),
// instead of each one moving the rest of the text.
//
// Threads: one HeaderJoiner is used by one thread at a time (the HTTP
// client's network thread while its exchange runs).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::network {

// Splits "Name: value\r\n": the name is the text before the first colon
// (not empty), the value the rest without blanks and line ends around it.
// False for a line without a name (the status line, the empty last line).
bool splitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value);

class HeaderJoiner {
public:
    HeaderJoiner() = default;
    HeaderJoiner(const HeaderJoiner&) = delete;
    HeaderJoiner& operator=(const HeaderJoiner&) = delete;

    // Forgets every name (a new response starts); the caller clears the text.
    void reset();
    // Adds one line to `text` (or remembers its value for an earlier line of
    // the same name). Lines without a name are skipped.
    void add(std::vector<char>& text, std::string_view line);
    // Puts the remembered values onto their lines; `text` is complete then.
    // Call once after the last line of a response.
    void finish(std::vector<char>& text);
    // The text's length once finished.
    size_t finishedSize(const std::vector<char>& text) const {
        return text.size() + _extraBytes.size() + 2 * _extras.size();
    }

private:
    // The value of a repeated name, kept until finish.
    struct Extra {
        size_t line;   // offset of its line's '\n' in the text
        size_t offset; // in _extraBytes
        size_t length;
    };

    size_t* slot(const std::vector<char>& text, std::string_view name, uint64_t hash);
    void grow(const std::vector<char>& text);

    // Open addressing: 0 is empty, else the line's offset + 1. Small
    // responses use the inline table; more names move to _heap.
    static constexpr size_t kInlineSlots = 64;
    size_t _inline[kInlineSlots] = {};
    std::vector<size_t> _heap;
    size_t* _slots = _inline;
    size_t _capacity = kInlineSlots;
    size_t _names = 0;
    std::vector<Extra> _extras;
    std::string _extraBytes;
};

} // namespace engine::network
