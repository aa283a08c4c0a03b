/*
 * Looks a key up in the translation table of the first preferred language that has one.
 * localizedString walks the candidate language names, readTable loads the file found and picks a
 * format from its content, and StringsParser turns the text form into a map. Nothing is cached:
 * each call finds, reads and parses the table again. When any step fails the caller gets the key
 * back, so a result equal to the key does not tell why.
 */
#include "engine/widgets/LocalizedStrings.h"

#include "engine/files/FileUtils.h"
#include "engine/files/PlistValue.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Utf8.h"
#include "platform/device/DeviceProfile.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// UTF-16 with a byte-order mark to UTF-8; a lone surrogate becomes U+FFFD.
std::string fromUtf16(const std::string& bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) {
        auto a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return uint32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    // Starts behind the two bytes of the byte-order mark; an odd byte at the end is dropped, since
    // a unit needs two.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600.
                appendUtf8(char32_t(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)), &out);
                i += 2;
                continue;
            }
        }
        appendUtf8((u >= 0xD800 && u < 0xE000) ? char32_t(0xFFFD) : char32_t(u), &out);
    }
    return out;
}

// Reads the text in one forward pass, with _i as the only position, shared by all the helpers. It
// keeps a reference to the text, which must outlive the parser. Entries read before an error stay
// in the map, so a caller has to look at the result of parse before using it.
class StringsParser {
public:
    explicit StringsParser(const std::string& text) : _s(text) {}

    bool parse(std::map<std::string, std::string>& out) {
        // The comma makes skipSpace run before every bounds test, so blanks or comments after the
        // last entry end the loop instead of failing as a missing key.
        while (skipSpace(), _i < _s.size()) {
            std::string key, value;
            if (!token(key)) return fail("a quoted key");
            skipSpace();
            if (peek() == '=') {
                ++_i;
                skipSpace();
                if (!token(value)) return fail("a quoted value");
                skipSpace();
            } else {
                value = key; // "key"; alone maps the key to itself
            }
            if (peek() != ';') return fail("';'");
            ++_i;
            // A key that occurs twice keeps its later value.
            out[key] = value;
        }
        return true;
    }

private:
    // At the end of the text this gives '\0', which equals none of the characters the callers test
    // for, so a cut-off entry runs into fail.
    char peek() const { return _i < _s.size() ? _s[_i] : '\0'; }

    bool fail(const char* expected) {
        int line = 1;
        // Lines are counted only on failure, up to where the parser stopped; that may be below the
        // line on which the entry began.
        for (size_t k = 0; k < _i && k < _s.size(); ++k) line += _s[k] == '\n';
        engine::log("Localizable.strings: expected %s on line %d", expected, line);
        return false;
    }

    void skipSpace() {
        while (_i < _s.size()) {
            if (std::isspace(uint8_t(_s[_i]))) {
                ++_i;
            } else if (_s.compare(_i, 2, "//") == 0) {
                while (_i < _s.size() && _s[_i] != '\n') ++_i;
            } else if (_s.compare(_i, 2, "/*") == 0) {
                // A block comment without an end runs to the end of the text.
                size_t end = _s.find("*/", _i + 2);
                _i = end == std::string::npos ? _s.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Moves _i past the digits it accepts, also when it then fails, so a caller that wants to read
    // them again must restore _i. "00e9" gives 233.
    bool hex(size_t digits, uint32_t& out) {
        out = 0;
        for (size_t k = 0; k < digits; ++k, ++_i) {
            if (_i >= _s.size() || !std::isxdigit(uint8_t(_s[_i]))) return false;
            char c = char(std::tolower(uint8_t(_s[_i])));
            out = out * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return true;
    }

    // Reads a key or a value. An unquoted word must have at least one character, while a quoted ""
    // is a valid empty token. The quoted branch appends, so the caller passes an empty string.
    bool token(std::string& out) {
        if (peek() != '"') {
            // An unquoted word, as the format allows for simple keys.
            size_t start = _i;
            while (_i < _s.size() && (std::isalnum(uint8_t(_s[_i])) || std::strchr("_.$:/-", _s[_i]))) ++_i;
            out = _s.substr(start, _i - start);
            return !out.empty();
        }
        ++_i;
        while (_i < _s.size() && _s[_i] != '"') {
            char c = _s[_i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (_i >= _s.size()) return false;
            char e = _s[_i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'u':
            case 'U': {
                uint32_t u = 0;
                if (!hex(4, u)) return false;
                // A high surrogate needs a second escape to make one character. If what follows is
                // no low surrogate, _i goes back so that it is read on its own, and the high one
                // becomes U+FFFD.
                if (u >= 0xD800 && u < 0xDC00 && _s.compare(_i, 2, "\\u") == 0) {
                    size_t back = _i;
                    _i += 2;
                    uint32_t low = 0;
                    if (hex(4, low) && low >= 0xDC00 && low < 0xE000) {
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        _i = back;
                    }
                }
                appendUtf8((u >= 0xD800 && u < 0xE000) ? char32_t(0xFFFD) : char32_t(u), &out);
                break;
            }
            default: out += e; break; // \" \\ \' and the rest stand for themselves
            }
        }
        // The loop ended without meeting a closing quote.
        if (_i >= _s.size()) return false;
        ++_i; // the closing quote
        return true;
    }

    const std::string& _s;
    size_t _i = 0;
};

bool readTable(const std::string& path, std::map<std::string, std::string>& out) {
    Data data = FileUtils::getInstance()->getDataFromFile(path);
    // A size of zero or less gives an empty string, which parses as a table without entries and
    // counts as success.
    std::string bytes(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize() > 0 ? data.getSize() : 0));
    // The tag is searched for in the whole content because an XML declaration and a document type
    // may stand before it.
    if (bytes.rfind("bplist", 0) == 0 || bytes.find("<plist") != std::string::npos) {
        Value root;
        if (!PlistValue::parse(bytes.data(), bytes.size(), root)) return false;
        FAIL_IF(root.getType() != Value::Type::MAP, false, "%s: not a dictionary", path.c_str());
        // Values of other types are left out, so their keys translate to themselves.
        for (const auto& [key, value] : root.asValueMap())
            if (value.getType() == Value::Type::STRING) out[key] = value.asString();
        return true;
    }
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) bytes = fromUtf16(bytes, false);
    else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) bytes = fromUtf16(bytes, true);
    else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    return parseStringsText(bytes, out);
}

// "zh-Hans-CN" -> "zh-Hans-CN", "zh-Hans", "zh".
std::vector<std::string> candidates() {
    // "en-US" followed by "de" gives "en-US", "en", "de": a language's shorter forms come before
    // the next language. Underscores become dashes first, so "pt_BR" also yields "pt". Duplicates
    // are possible and only cost another look.
    std::vector<std::string> names;
    for (std::string language : platform::DeviceProfile::current().languages) {
        for (char& c : language)
            if (c == '_') c = '-';
        while (!language.empty()) {
            names.push_back(language);
            size_t dash = language.rfind('-');
            if (dash == std::string::npos) break;
            language.resize(dash);
        }
    }
    return names;
}

} // namespace

bool parseStringsText(const std::string& text, std::map<std::string, std::string>& out) {
    return StringsParser(text).parse(out);
}

std::string localizedString(const std::string& key) {
    FileUtils* files = FileUtils::getInstance();
    for (const std::string& language : candidates()) {
        std::string path = language + ".lproj/Localizable.strings";
        // A table that could not be looked at is no missing one: the next
        // language must not stand in for it (as for one that cannot be read).
        const FileUtils::Look look = files->lookFile(path);
        if (look == FileUtils::Look::Absent) continue;
        if (look == FileUtils::Look::Failed) return key;
        std::map<std::string, std::string> table;
        if (!readTable(path, table)) return key;
        auto it = table.find(key);
        // The first table found decides alone; a key it lacks is not searched for in the next
        // language.
        return it == table.end() ? key : it->second;
    }
    return key;
}

} // namespace engine
