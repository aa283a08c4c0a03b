/*
 * Turns the parser's start, end and text events into JSON text, appended to _result as they
 * arrive. parseText resets the state, registers this object with a fresh SAXParser and runs it;
 * elementStarted checks that an element may stand where it does and writes commas and opening
 * brackets, textFound gathers characters, and elementEnded writes the finished value or closing
 * bracket. The _containers stack holds the open dicts and arrays. The first failure sets _failed,
 * after which start and end events do nothing and parseText returns an empty string.
 */
#include "engine/files/PlistJsonDelegator.h"

#include "engine/foundation/Log.h"

#include <new>
#include <string_view>

namespace engine {

namespace {

constexpr std::string_view kJsonSpace = " \t\n\r";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The JSON number grammar, so that the text can be copied as it is.
bool isJsonNumber(std::string_view text) {
    const size_t first = text.find_first_not_of(kJsonSpace);
    if (first == std::string_view::npos) {
        return false;
    }
    // Trims this local view only, so spaces around an accepted number still reach the output,
    // where JSON allows them.
    text = text.substr(first, text.find_last_not_of(kJsonSpace) - first + 1);
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // After a leading 0 only a fraction, an exponent or the end may follow: "01" stops at i = 1
    // and fails the final length check, while "-0.5" passes.
    if (i < text.size() && text[i] == '0') {
        ++i; // no leading zeros
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

// A newline becomes a space, as the scripts have always received it.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += ' '; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[(c >> 4) & 0xf];
                out += kHex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kJsonSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kJsonSpace) - first + 1);
}

// Base64 text in a plist is wrapped and indented; the letters alone are the data.
std::string withoutSpace(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (kJsonSpace.find(c) == std::string_view::npos) {
            out += c;
        }
    }
    return out;
}

bool isScalarElement(std::string_view name) {
    return name == "string" || name == "integer" || name == "real" || name == "true" || name == "false" ||
           name == "date" || name == "data";
}

} // namespace

// The initializer runs once, so after a failed allocation later calls return null as well.
PlistJsonDelegator* PlistJsonDelegator::getInstance() {
    static PlistJsonDelegator* const instance = new (std::nothrow) PlistJsonDelegator();
    FAIL_IF(!instance, nullptr, "out of memory");
    return instance;
}

std::string PlistJsonDelegator::parseText(const std::string& text) {
    _result.clear();
    _currentValue.clear();
    _isStoringCharacters = false;
    _containers.clear();
    _inScalar = false;
    _hasTopValue = false;
    _failed = false;

    SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(this);
    const bool parsed = parser.parse(text.data(), text.size());
    if (parsed && !_failed && !_containers.empty()) {
        fail("unclosed container", _containers.back().isDict ? "dict" : "array");
    }
    // Drops the partial JSON written before the failure, so the caller gets a whole document or
    // nothing.
    if (!parsed || _failed) {
        _result.clear();
    }
    return _result;
}

void PlistJsonDelegator::fail(const char* why, const char* name) {
    engine::log("PlistJsonDelegator: not a property list: %s <%s>", why, name);
    _failed = true;
}

// Records that a value is complete in the place that held it: the top level is now taken, or the
// enclosing dict is ready for its next key. Arrays need no change.
void PlistJsonDelegator::valueEnded() {
    if (_containers.empty()) {
        _hasTopValue = true;
    } else if (_containers.back().isDict) {
        _containers.back().expectsKey = true;
    }
}

void PlistJsonDelegator::elementStarted(SAXParser*, const char* name, const char**) {
    if (_failed) {
        return;
    }
    // Text is gathered for containers too, but the next start event clears it, so only a scalar's
    // own text is ever written.
    _isStoringCharacters = true;
    _currentValue.clear();
    const std::string_view element(name);
    if (_inScalar) {
        return fail("element inside a value", name);
    }
    // The wrapper writes nothing and is optional: a bare dict as the root element is accepted too.
    if (element == "plist") {
        if (!_containers.empty()) {
            fail("plist inside a container", name);
        }
        return;
    }
    const bool isDict = element == "dict";
    const bool isArray = element == "array";
    if (element == "key") {
        if (_containers.empty() || !_containers.back().isDict || !_containers.back().expectsKey) {
            return fail("key outside a dict's key place", name);
        }
    } else if (!isDict && !isArray && !isScalarElement(element)) {
        return fail("unknown element", name);
    } else if (_containers.empty() ? _hasTopValue : (_containers.back().isDict && _containers.back().expectsKey)) {
        return fail("value without a place", name);
    }

    // A comma is due unless the output has just opened a container or written a key's colon. For
    // an array of 1 and 2 the text grows as [ then [1 then [1, then [1,2 and last the closing
    // bracket. A string cannot mislead the test, since it ends in its quote.
    if (!_result.empty()) {
        const char last = _result.back();
        if (last != '{' && last != '[' && last != ':') {
            _result += ',';
        }
    }
    if (isDict) {
        _result += '{';
        _containers.push_back({true, true});
    } else if (isArray) {
        _result += '[';
        _containers.push_back({false, false});
    } else {
        _inScalar = true;
    }
}

void PlistJsonDelegator::elementEnded(SAXParser*, const char* name) {
    if (_failed) {
        return;
    }
    _isStoringCharacters = false;
    const std::string_view element(name);
    if (element == "plist") {
        return;
    }
    if (element == "dict" || element == "array") {
        // The XML is well formed, so this closes the innermost container.
        if (element == "dict" && !_containers.back().expectsKey) {
            return fail("key without a value", name);
        }
        // Popped before valueEnded runs, so that the parent is marked as having received a value,
        // not the container just closed.
        _containers.pop_back();
        _result += element == "dict" ? '}' : ']';
        return valueEnded();
    }
    _inScalar = false;
    if (element == "key") {
        appendJsonString(_result, _currentValue);
        _result += ':';
        // Returns without valueEnded, which would set expectsKey again and make the value that
        // follows look misplaced.
        _containers.back().expectsKey = false;
        return;
    }
    if (element == "string") {
        appendJsonString(_result, _currentValue);
    } else if (element == "true" || element == "false") {
        _result += element;
    } else if (element == "integer" || element == "real") {
        if (isJsonNumber(_currentValue)) {
            _result += _currentValue;
        } else {
            engine::log("PlistJsonDelegator: <%s> is not a number, written as null", name);
            _result += "null";
        }
    } else if (element == "date") {
        appendJsonString(_result, trimmed(_currentValue));
    } else if (element == "data") {
        appendJsonString(_result, withoutSpace(_currentValue));
    }
    valueEnded();
}

// Appends, because one element's text can come in several pieces, for example on both sides of a
// comment.
void PlistJsonDelegator::textFound(SAXParser*, const char* text, size_t length) {
    if (_isStoringCharacters) {
        _currentValue.append(text, length);
    }
}

} // namespace engine
