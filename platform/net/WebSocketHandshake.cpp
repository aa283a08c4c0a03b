/*
 * Builds the client's HTTP upgrade request and judges the server's reply to it. One key ties the
 * two together: the caller makes it, sends it in the request and passes the same string to the
 * check, which hashes it to learn what accept value to expect. Nothing is kept between the calls,
 * so the caller holds on to the key and the offered protocols. The check reads the status line,
 * then gathers the header fields, and weighs most of them only once the whole head has been read.
 */
#include "platform/net/WebSocketHandshake.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::net {

namespace {

std::string base64(const unsigned char* bytes, size_t size) {
    // EVP_EncodeBlock writes four characters for every three bytes begun, then a NUL, hence the
    // extra one: 16 bytes need 4 * 6 + 1 = 25. The resize below drops the NUL, leaving 24.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes, int(size));
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

std::string trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    // The last search cannot fail, since a character that is not blank was found above.
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Whether a comma-separated header value lists the token (any case).
bool listsToken(const std::string& value, const std::string& token) {
    size_t at = 0;
    // Equality is let in so that an empty value, or the empty item after a final comma, is still
    // read as an item; substr at size() is valid and gives "".
    while (at <= value.size()) {
        const size_t comma = value.find(',', at);
        const std::string item = trim(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        // Only the item is lowered, so the token must be passed in lower case.
        if (lower(item) == token) return true;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return false;
}

} // namespace

std::string newWebSocketKey() {
    unsigned char nonce[16];
    arc4random_buf(nonce, sizeof nonce);
    return base64(nonce, sizeof nonce);
}

std::string webSocketUpgradeRequest(const std::string& path, const std::string& hostHeader, bool secure,
                                    const std::vector<std::string>& protocols, const std::string& key) {
    std::string request = "GET " + path + " HTTP/1.1\r\n"
                          "Pragma: no-cache\r\n"
                          "Cache-Control: no-cache\r\n"
                          "Host: " + hostHeader + "\r\n"
                          "Origin: " + (secure ? "https://" : "http://") + hostHeader + "\r\n"
                          "Upgrade: websocket\r\n"
                          "Connection: Upgrade\r\n"
                          "Sec-WebSocket-Key: " + key + "\r\n";
    if (!protocols.empty()) {
        request += "Sec-WebSocket-Protocol: ";
        for (size_t i = 0; i < protocols.size(); ++i) request += (i ? ", " : "") + protocols[i];
        request += "\r\n";
    }
    return request + "Sec-WebSocket-Version: 13\r\n\r\n";
}

bool checkWebSocketAnswer(const std::string& head, const std::string& key, const std::vector<std::string>& protocols,
                          std::string* protocol, std::string* why) {
    const size_t firstEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, firstEnd);
    // The shortest status line that passes is "HTTP/1.1 101", 12 characters: the minor version is
    // at index 7, the space at 8 and the code starts at 9. The size is tested before index 8 is
    // read.
    if (statusLine.compare(0, 7, "HTTP/1.") != 0 || statusLine.size() < 12 || statusLine[8] != ' ') {
        *why = "the server's answer is not HTTP";
        return false;
    }
    // The reason phrase may be missing together with its space; the code then runs to the end of
    // the line.
    const size_t codeEnd = statusLine.find(' ', 9);
    const std::string code = statusLine.substr(9, codeEnd == std::string::npos ? std::string::npos : codeEnd - 9);
    if (code != "101") {
        *why = "the server answered " + code + " to the upgrade";
        return false;
    }
    bool upgrade = false, connection = false, accepted = false;
    std::string chosen;
    bool hasProtocol = false;
    // Fields the answer may hold once (RFC 6455 4.1, 11.3.3, 11.3.4): a
    // second one, even a right one after a wrong one, makes the answer
    // say two things.
    int upgrades = 0, accepts = 0, protocolLines = 0;
    unsigned char digest[SHA_DIGEST_LENGTH];
    // RFC 6455 fixes this suffix: the accept value is the Base64 of the SHA-1 of key and suffix,
    // so 20 bytes become 28 characters.
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    const std::string expected = base64(digest, sizeof digest);

    size_t at = firstEnd == std::string::npos ? head.size() : firstEnd + 2;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        // For a last line without CRLF this passes the end of head, which just ends the loop.
        at = end + 2;
        // The blank line closes the head; whatever follows it is not looked at.
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            *why = "a header line of the answer without a colon";
            return false;
        }
        const std::string name = lower(trim(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));
        if (name == "upgrade") {
            // The count goes up before the value is compared, so a field with a wrong value is
            // counted too.
            upgrade = ++upgrades == 1 && lower(value) == "websocket";
        } else if (name == "connection") {
            // Connection is a list and may come on several lines, such as "keep-alive, Upgrade",
            // so one match is enough and a later line cannot undo it.
            connection = connection || listsToken(value, "upgrade");
        } else if (name == "sec-websocket-accept") {
            // Compared as it stands, because case matters in Base64.
            accepted = ++accepts == 1 && value == expected;
        } else if (name == "sec-websocket-protocol") {
            hasProtocol = true;
            chosen = value;
            ++protocolLines;
        } else if (name == "sec-websocket-extensions" && !value.empty()) {
            *why = "the server named an extension nobody asked for: " + value;
            return false;
        }
    }
    // Comes before the flags are tested: a second Upgrade or accept field has cleared its flag,
    // and would otherwise be reported as missing or wrong rather than as doubled.
    for (const auto& [count, field] : {std::pair{upgrades, "Upgrade"}, std::pair{accepts, "Sec-WebSocket-Accept"},
                                       std::pair{protocolLines, "Sec-WebSocket-Protocol"}}) {
        if (count > 1) {
            *why = std::string("the answer holds ") + std::to_string(count) + " " + field + " fields";
            return false;
        }
    }
    if (!upgrade || !connection) {
        *why = "the answer does not upgrade to websocket";
        return false;
    }
    if (!accepted) {
        *why = "the answer's Sec-WebSocket-Accept is wrong";
        return false;
    }
    // A field that is present but empty still counts as a choice, so it fails unless "" was
    // offered. The comparison is case-sensitive.
    if (hasProtocol) {
        bool offered = false;
        for (const std::string& p : protocols) offered = offered || p == chosen;
        if (!offered) {
            *why = "the server chose a sub-protocol nobody offered: " + chosen;
            return false;
        }
    }
    *protocol = hasProtocol ? chosen : std::string();
    return true;
}

} // namespace platform::net
