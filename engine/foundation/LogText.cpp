/*
 * Shortens text for log lines. urlForLog copies a URL piece by piece, leaving out user information
 * and whatever follows the first query or fragment mark, and passes the result to clipForLog. That
 * one steps through the text with characterLength, so its cut does not split a valid UTF-8
 * character.
 */
#include "engine/foundation/LogText.h"

#include <algorithm>

namespace engine {

namespace {

// The length of the UTF-8 character starting at `at`, or 1 when the bytes
// there are not one.
size_t characterLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so three bytes. A stray
    // 0x80 fits no pattern and counts as one.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

} // namespace

std::string clipForLog(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + characterLength(text, end);
        // With maxBytes 4 and three-byte characters, end stops at 3 because next would be 6. The
        // ellipsis adds three bytes beyond maxBytes.
        if (next > maxBytes) break;
        end = next;
    }
    std::string clipped(text.substr(0, end));
    clipped += "\xE2\x80\xA6"; // …
    return clipped;
}

std::string urlForLog(std::string_view url, size_t maxBytes) {
    std::string shown;
    shown.reserve(url.size());
    // The authority starts after "scheme://" (or "//"); without one, nothing
    // in the text is taken for user information.
    size_t authorityStart = std::string_view::npos;
    const size_t slashes = url.find("//");
    if (slashes != std::string_view::npos) {
        const std::string_view scheme = url.substr(0, slashes);
        const bool schemeShaped = scheme.empty() || (scheme.back() == ':' && scheme.find_first_of("/?#") == std::string_view::npos);
        if (schemeShaped) authorityStart = slashes + 2;
    }
    size_t rest = 0;
    if (authorityStart != std::string_view::npos) {
        const size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
        const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
        // The last '@' ends the user information, so "u:p@q@host" leaves "host".
        const size_t at = authority.rfind('@');
        shown.append(url.substr(0, authorityStart));
        shown.append(at == std::string_view::npos ? authority : authority.substr(at + 1));
        rest = authorityEnd;
    }
    const size_t query = url.find_first_of("?#", rest);
    shown.append(url.substr(rest, query == std::string_view::npos ? std::string_view::npos : query - rest));
    if (query != std::string_view::npos) shown += "?\xE2\x80\xA6"; // ?…
    return clipForLog(shown, maxBytes);
}

} // namespace engine
