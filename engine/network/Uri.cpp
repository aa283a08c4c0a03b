#include "engine/network/Uri.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "platform/net/UrlPolicy.h"

#include <regex>

namespace engine::network {

namespace {

struct UriPatterns {
    std::regex url{"([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?"};
    std::regex authorityAndPath{"//([^/]*)(/.*)?"};
    std::regex authority{"(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?"};
};

// Compiled once, on first use (thread-safe static initialisation).
const UriPatterns& patterns() {
    static const UriPatterns compiled;
    return compiled;
}

} // namespace

ParsedUri ParsedUri::parse(const std::string& url) {
    ParsedUri result;
    if (url.empty()) return result;
    FAIL_IF(url.size() > kMaxLength, ParsedUri(), "URL of %zu bytes refused", url.size());
    // The part before a NUL is what the libraries below would use.
    FAIL_IF(url.find('\0') != std::string::npos, ParsedUri(), "URL refused: it holds a NUL");
    // A tab or newline in the authority as written (platform/net/UrlPolicy.h).
    const std::string fault = platform::net::urlTextFault(url);
    FAIL_IF(!fault.empty(), ParsedUri(), "URL refused: %s", fault.c_str());

    // Read as browsers read it: blanks around it, tabs and newlines in it dropped.
    std::string copy = platform::net::readAsBrowsers(url);
    if (copy.empty()) return result;
    const bool hasScheme = copy.find("://") != std::string::npos;
    if (!hasScheme) copy.insert(0, "abc://");

    const UriPatterns& p = patterns();
    std::smatch urlMatch;
    if (!std::regex_match(copy, urlMatch, p.url)) return ParsedUri();

    if (hasScheme) {
        for (char c : urlMatch.str(1))
            result._scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        result._secure = result._scheme == "https" || result._scheme == "wss";
    }

    const std::string rest = urlMatch.str(2);
    std::smatch authorityAndPath;
    if (!std::regex_match(rest, authorityAndPath, p.authorityAndPath)) {
        result._path = rest;
    } else {
        const std::string auth = authorityAndPath.str(1);
        std::smatch parts;
        if (!std::regex_match(auth, parts, p.authority)) return ParsedUri();
        const std::string digits = parts.str(4);
        if (!digits.empty()) {
            // Above 65535 names no port; wrapping it would reach another server.
            unsigned long port = 0;
            for (char c : digits) {
                port = port * 10 + unsigned(c - '0');
                if (port > 65535) {
                    log("URL port out of range: %s", clipForLog(digits).c_str());
                    return ParsedUri();
                }
            }
            result._port = uint16_t(port);
        }
        result._hasAuthority = true;
        result._username = parts.str(1);
        result._password = parts.str(2);
        result._host = parts.str(3);
        // A host (or user information) holding a control or space
        // character is read differently by the resolver, TLS and the game.
        for (const std::string* piece : {&result._username, &result._password, &result._host}) {
            const std::string fault = platform::net::hostTextFault(*piece);
            FAIL_IF(!fault.empty(), ParsedUri(), "URL refused: %s", fault.c_str());
        }
        result._path = authorityAndPath.str(2);
    }
    result._query = urlMatch.str(3);
    result._fragment = urlMatch.str(4);
    result._valid = true;

    if (!result._username.empty() || !result._password.empty()) {
        result._authority = result._username;
        if (!result._password.empty()) result._authority += ":" + result._password;
        result._authority += "@";
    }
    result._authority += result._host;
    if (result._port != 0) result._authority += ":" + std::to_string(result._port);

    result._pathEtc = result._path;
    if (!result._query.empty()) result._pathEtc += "?" + result._query;
    if (!result._fragment.empty()) result._pathEtc += "#" + result._fragment;

    if (!result._host.empty() && result._host[0] == '[')
        result._hostName = result._host.substr(1, result._host.size() - 2);
    else
        result._hostName = result._host;
    return result;
}

} // namespace engine::network
