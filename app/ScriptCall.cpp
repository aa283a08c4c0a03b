/*
 * Builds the text of a script call, passing the argument through the escaper so that it stays one
 * string literal.
 */
#include "app/ScriptCall.h"

#include <cstdio>

namespace app {

std::string escapeScriptString(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fall under the
        // control character test below.
        unsigned char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                // Two hex digits at all times: byte 0x01 becomes \x01.
                snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else if (c == 0xe2 && i + 2 < text.size() && uint8_t(text[i + 1]) == 0x80 &&
                       (uint8_t(text[i + 2]) == 0xa8 || uint8_t(text[i + 2]) == 0xa9)) {
                // Line and paragraph separators end a string literal in older engines.
                out += uint8_t(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
                // Steps over two of the three bytes; the loop's own increment takes the third.
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string scriptCall(const std::string& function, const std::string& argument) {
    return function + "('" + escapeScriptString(argument) + "');";
}

} // namespace app
