#include "engine/network/ResponseFraming.h"

#include "engine/network/HeaderLines.h"

#include <strings.h>

namespace engine::network {

namespace {

bool named(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() && strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A server's value as an error text shows it: short, printable.
std::string clipped(const std::string& value) {
    std::string out;
    for (char c : value.substr(0, 20)) out += c >= 0x20 && c < 0x7f ? c : '?';
    return value.size() > 20 ? out + "..." : out;
}

} // namespace

bool ResponseFraming::isUpgradeLine(std::string_view line) {
    std::string_view name, value;
    return splitHeaderLine(line, name, value) && named(name, "Upgrade");
}

bool ResponseFraming::addLine(std::string_view line) {
    if (line == "\r\n" || line == "\n") {
        // A body sent chunked is framed by its chunks (curl reads no length
        // then); any other body by its Content-Length, which must be one.
        if (_interim || _chunkedLast) return true;
        if (!_badLength.empty()) {
            _problem = "bad answer: Content-Length " + clipped(_badLength) + " is not a length";
            return false;
        }
        if (!_lengthsDiffer) return true;
        _problem = "bad answer: Content-Length " + clipped(_length) + " and " + clipped(_otherLength) + " differ";
        return false;
    }
    if (line.substr(0, 5) == "HTTP/") {
        // A new head (after a redirect or an interim answer).
        _status = 0;
        size_t space = line.find(' ');
        std::string_view code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1, 3);
        for (char c : code) {
            if (c < '0' || c > '9' || code.size() != 3) {
                _status = 0;
                break;
            }
            _status = _status * 10 + (c - '0');
        }
        _interim = _status >= 100 && _status < 200 && !(_status == 101 && _upgradeAsked);
        _haveLength = false;
        _lengthsDiffer = false;
        _length.clear();
        _otherLength.clear();
        _badLength.clear();
        _chunkedLast = false;
        return true;
    }
    std::string_view name, value;
    if (!splitHeaderLine(line, name, value)) return true;
    if (named(name, "Content-Length")) {
        // A list ("47, 47") is one value per member.
        for (size_t start = 0; start <= value.size();) {
            size_t comma = value.find(',', start);
            if (comma == std::string_view::npos) comma = value.size();
            addLength(trimmed(value.substr(start, comma - start)));
            start = comma + 1;
        }
    } else if (named(name, "Transfer-Encoding")) {
        // Fields add up to one list; what counts is its last coding.
        _chunkedLast = false;
        for (size_t start = 0; start <= value.size();) {
            size_t comma = value.find(',', start);
            if (comma == std::string_view::npos) comma = value.size();
            const std::string_view coding = trimmed(value.substr(start, comma - start));
            if (!coding.empty()) _chunkedLast = named(coding, "chunked");
            start = comma + 1;
        }
    }
    return true;
}

void ResponseFraming::addLength(std::string_view value) {
    // 1*DIGIT (RFC 9110 8.6): curl would read "10x" as 10.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
        if (_badLength.empty()) _badLength = value.empty() ? std::string("(empty)") : std::string(value);
        return;
    }
    while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
    if (!_haveLength) {
        _haveLength = true;
        _length = value;
    } else if (value != _length && !_lengthsDiffer) {
        _lengthsDiffer = true;
        _otherLength = value;
    }
}

} // namespace engine::network
