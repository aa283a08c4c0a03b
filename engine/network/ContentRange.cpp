/*
 * Turns a Content-Range value into numbers and judges from them how a resumed download goes on.
 * The parser moves one index through the text and fills the caller's range only on success. The
 * judge parses whatever the status, but a failed parse counts only for 416 and 206. There the size
 * limit comes last, so a range that disagrees with the partial file is never reported as TooLarge.
 */
#include "engine/network/ContentRange.h"

#include <strings.h>

namespace engine::network {

namespace {

// One or more digits at `at`, below 2^63; advances `at`.
bool number(std::string_view text, size_t& at, int64_t& out) {
    const size_t begin = at;
    uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        const uint64_t digit = uint64_t(text[at] - '0');
        // Tested before multiplying, so value never passes INT64_MAX: after 922337203685477580 a
        // digit 7 still fits, an 8 is refused.
        if (value > (uint64_t(INT64_MAX) - digit) / 10) return false;
        value = value * 10 + digit;
        ++at;
    }
    out = int64_t(value);
    return at > begin;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

bool parseContentRange(std::string_view value, ContentRange& out) {
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    // The size test comes first: the view need not end in a null, and value[5] must exist.
    if (value.size() < 6 || strncasecmp(value.data(), "bytes", 5) != 0 || value[5] != ' ') return false;
    size_t at = 6;
    ContentRange range;
    if (at < value.size() && value[at] == '*') {
        ++at;
        if (at >= value.size() || value[at] != '/') return false;
        ++at;
        // first and last stay -1 here, which is how the judge tells this form from a real range.
        if (!number(value, at, range.complete) || at != value.size()) return false;
        out = range;
        return true;
    }
    if (!number(value, at, range.first) || at >= value.size() || value[at] != '-') return false;
    ++at;
    if (!number(value, at, range.last) || at >= value.size() || value[at] != '/') return false;
    ++at;
    if (at < value.size() && value[at] == '*') {
        ++at;
    } else if (!number(value, at, range.complete)) {
        return false;
    }
    if (at != value.size() || range.first > range.last) return false;
    // A complete of "*" is still -1 and skips this test.
    if (range.complete >= 0 && range.last >= range.complete) return false;
    out = range;
    return true;
}

} // namespace engine::network

namespace engine::network {

ResumeVerdict judgeResumedAnswer(long status, std::string_view contentRange, int64_t contentLength,
                                 const ResumeState& state, int64_t* complete) {
    ContentRange range;
    const bool parsed = parseContentRange(contentRange, range);
    if (status == 416) {
        if (!parsed || range.first >= 0 || range.complete != state.partial ||
            (state.announced >= 0 && range.complete != state.announced))
            return ResumeVerdict::Restart;
        if (uint64_t(range.complete) > state.maxFile) return ResumeVerdict::TooLarge;
        *complete = range.complete;
        return ResumeVerdict::Whole;
    }
    if (status >= 400) return ResumeVerdict::Failed;
    if (status != 206) {
        if (contentLength >= 0 && uint64_t(contentLength) > state.maxFile) return ResumeVerdict::TooLarge;
        return ResumeVerdict::Fresh;
    }
    // With partial 100, "bytes 100-199/200" passes: 199 is 200 - 1, and a Content-Length, if
    // given, must be 199 - 100 + 1 = 100.
    if (!parsed || range.first != state.partial || range.complete < 0 || range.last != range.complete - 1 ||
        (state.announced >= 0 && range.complete != state.announced) ||
        (contentLength >= 0 && contentLength != range.last - range.first + 1))
        return ResumeVerdict::Refuse;
    if (uint64_t(range.complete) > state.maxFile) return ResumeVerdict::TooLarge;
    *complete = range.complete;
    return ResumeVerdict::Append;
}

} // namespace engine::network
