#pragma once
// Writes a bundle's "Info.plist" (XML) holding the given text keys, the way
// the publisher SDK reads its configuration ("channelsdkname" and friends).

#include <fstream>
#include <map>
#include <string>

namespace testsupport {

inline std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// `directory` ends with '/'.
inline bool writeInfoPlist(const std::string& directory, const std::map<std::string, std::string>& keys) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : keys) body += "<key>" + xmlEscape(key) + "</key><string>" + xmlEscape(value) + "</string>";
    body += "</dict></plist>\n";
    std::ofstream out(directory + "Info.plist", std::ios::binary | std::ios::trunc);
    out << body;
    return bool(out);
}

} // namespace testsupport
