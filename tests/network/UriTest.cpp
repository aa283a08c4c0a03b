#include "engine/network/Uri.h"
#include "engine/network/XMLHttpRequest.h"
#include "platform/net/UrlPolicy.h"
#include "platform/net/WebSocketClient.h"

#include "tests/support/Spawn.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <fstream>
#include <random>

using engine::network::ParsedUri;

namespace {

struct UriCase {
    const char* url;
    bool valid;
    bool secure;
    const char* scheme;
    const char* authority;
    const char* hostName;
    int port;
    const char* path;
};

TEST(ParsedUri, WorkedExamplesAndEdges) {
    const UriCase cases[] = {
        {"ws://srv:3000/chat?x=1", true, false, "ws", "srv:3000", "srv", 3000, "/chat"},
        {"HTTPS://Srv/", true, true, "https", "Srv", "Srv", 0, "/"},
        {"127.0.0.1:8080", true, false, "", "127.0.0.1:8080", "127.0.0.1", 8080, ""},
        {"wss://[::1]:443", true, true, "wss", "[::1]:443", "::1", 443, ""},
        {"http://user:pw@srv:0/p", true, false, "http", "user:pw@srv", "srv", 0, "/p"},
        {"", false, false, "", "", "", 0, ""},
        {"localhost:3000/room", true, false, "", "localhost:3000", "localhost", 3000, "/room"},
        {"WSS://h", true, true, "wss", "h", "h", 0, ""},
        {"wss://srv/", true, true, "wss", "srv", "srv", 0, "/"},
        {"x:y://z", true, false, "x", "", "", 0, "y://z"},
        {"mailto:someone", false, false, "", "", "", 0, ""},
        {"ws://u@h:65535", true, false, "ws", "u@h:65535", "h", 65535, ""},
        {"ws://h:00080/", true, false, "ws", "h:80", "h", 80, "/"},
        // Above 65535 names no port: 70000 would otherwise wrap to 4464.
        {"ws://srv:70000/chat", false, false, "", "", "", 0, ""},
        {"ws://srv:65536", false, false, "", "", "", 0, ""},
        {"ws://srv:99999999999999999999999", false, false, "", "", "", 0, ""},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.url);
        ParsedUri uri = ParsedUri::parse(c.url);
        EXPECT_EQ(uri.isValid(), c.valid);
        EXPECT_EQ(uri.isSecure(), c.secure);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.getAuthority(), c.authority);
        EXPECT_EQ(uri.getHostName(), c.hostName);
        EXPECT_EQ(uri.getPort(), c.port);
        EXPECT_EQ(uri.getPath(), c.path);
    }
}

TEST(ParsedUri, QueryAndFragment) {
    ParsedUri uri = ParsedUri::parse("ws://h/p#f");
    EXPECT_EQ(uri.getQuery(), "");
    EXPECT_EQ(uri.getFragment(), "f");
    EXPECT_EQ(uri.getPathEtc(), "/p#f");
    uri = ParsedUri::parse("ws://srv:3000/chat?x=1#top");
    EXPECT_EQ(uri.getQuery(), "x=1");
    EXPECT_EQ(uri.getPathEtc(), "/chat?x=1#top");
    EXPECT_TRUE(uri.hasAuthority());
    uri = ParsedUri::parse("http://user:pw@srv:0/p");
    EXPECT_EQ(uri.getUsername(), "user");
    EXPECT_EQ(uri.getPassword(), "pw");
    EXPECT_EQ(uri.getHost(), "srv");
}

// libstdc++'s std::regex recurses per character: a long URL must be refused
// before it reaches a pattern, and one just within the limit still parses.
TEST(ParsedUri, LongUrls) {
    const std::string head = "ws://h:1/";
    std::string fits = head + std::string(ParsedUri::kMaxLength - head.size(), 'a');
    EXPECT_TRUE(ParsedUri::parse(fits).isValid());
    EXPECT_FALSE(ParsedUri::parse(fits + "a").isValid());
    EXPECT_FALSE(ParsedUri::parse("ws://h/" + std::string(1 << 20, 'a')).isValid());
    EXPECT_EQ(ParsedUri::parse("ws://h/" + std::string(1 << 20, 'a')).getAuthority(), "");
}

// A random URL built from the pieces the patterns care about, with stray
// separators, control characters and odd bytes mixed in.
std::string randomUrl(std::mt19937& rng) {
    auto pick = [&](std::initializer_list<const char*> list) {
        std::uniform_int_distribution<size_t> d(0, list.size() - 1);
        return std::string(*(list.begin() + d(rng)));
    };
    auto junk = [&](size_t most) {
        static const char alphabet[] = "aZ09:/?#[]@.+-_%\n\r\t \\\x01\x7f";
        std::uniform_int_distribution<size_t> len(0, most), ch(0, sizeof alphabet - 2);
        std::string s(len(rng), ' ');
        for (char& c : s) c = alphabet[ch(rng)];
        return s;
    };
    std::string url;
    url += pick({"", "ws://", "WSS://", "https://", "Http://", "x:", "x:y://", "1a://", "a+b.c-d://", "://", ":"});
    url += pick({"", "", "u@", "u:p@", ":p@", "@", "u:@", "a@b@"});
    url += pick({"h", "srv", "127.0.0.1", "[::1]", "[", "[a]b", "Host", "", "h:x"});
    url += pick({"", "", ":", ":0", ":80", ":3000", ":65535", ":65536", ":70000", ":0000000000123", ":1:2"});
    url += pick({"", "/", "/chat", "/a/b", "//x", "/p:q"});
    url += pick({"", "", "?x=1", "?", "?a?b"});
    url += pick({"", "", "#f", "#", "#a#b"});
    std::uniform_int_distribution<int> coin(0, 3);
    if (coin(rng) == 0) {
        std::uniform_int_distribution<size_t> at(0, url.size());
        url.insert(at(rng), junk(6));
    }
    if (coin(rng) == 0) url += junk(12);
    return url;
}

// The three patterns run by an independent ECMAScript engine (Node's RegExp,
// anchored) over the same URLs, each read as browsers read it first, must
// give the same pieces.
TEST(ParsedUri, AgreesWithNodeRegExp) {
    std::mt19937 rng(20240613);
    std::vector<std::string> urls;
    for (int i = 0; i < 4000; ++i) urls.push_back(randomUrl(rng));
    urls.push_back("ws://h/" + std::string(ParsedUri::kMaxLength, 'b'));

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const std::string& url : urls) writer.String(url.data(), rapidjson::SizeType(url.size()));
    writer.EndArray();
    const std::string input = testsupport::tempPath("uri_cases.json");
    std::ofstream(input) << buffer.GetString();

    testsupport::Spawned node =
        testsupport::spawn({"node", std::string(ENGINE_SOURCE_DIR) + "/tests/network/uri_oracle.js", input});
    std::remove(input.c_str());
    ASSERT_EQ(node.status, 0) << "node did not run";
    rapidjson::Document expected;
    ASSERT_FALSE(expected.Parse(node.out.data(), node.out.size()).HasParseError());
    ASSERT_TRUE(expected.IsArray());
    ASSERT_EQ(expected.Size(), urls.size());

    int mismatches = 0;
    size_t valid = 0, refusedHosts = 0;
    for (size_t i = 0; i < urls.size() && mismatches < 10; ++i) {
        const rapidjson::Value& e = expected[rapidjson::SizeType(i)];
        ParsedUri uri = ParsedUri::parse(urls[i]);
        valid += uri.isValid();
        auto str = [&](const char* key) { return std::string(e[key].GetString(), e[key].GetStringLength()); };
        // Where the patterns find an authority holding a control or space
        // character or a backslash, or the address policy does, in the text
        // as written or as browsers read it, ours refuses the URL
        // (engine/network/README.md).
        const std::string authority = str("authority");
        const bool textFault = e.HasMember("textFault") && e["textFault"].GetBool();
        if (textFault || (e["valid"].GetBool() && std::any_of(authority.begin(), authority.end(), [](char c) {
                return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\';
            }))) {
            ++refusedHosts;
            if (uri.isValid()) {
                ++mismatches;
                ADD_FAILURE() << "a control, space or backslash in the authority of "
                              << testing::PrintToString(urls[i]) << " is let through";
            }
            continue;
        }
        const bool same = uri.isValid() == e["valid"].GetBool() && uri.isSecure() == e["secure"].GetBool() &&
                          uri.hasAuthority() == e["hasAuthority"].GetBool() &&
                          uri.getPort() == e["port"].GetInt() && uri.getScheme() == str("scheme") &&
                          uri.getUsername() == str("username") && uri.getPassword() == str("password") &&
                          uri.getHost() == str("host") && uri.getHostName() == str("hostName") &&
                          uri.getAuthority() == str("authority") && uri.getPath() == str("path") &&
                          uri.getQuery() == str("query") && uri.getFragment() == str("fragment") &&
                          uri.getPathEtc() == str("pathEtc");
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << "differs from Node for " << testing::PrintToString(urls[i]) << ": ours valid "
                          << uri.isValid() << " authority " << uri.getAuthority() << " path " << uri.getPath()
                          << "; Node authority " << str("authority") << " path "
                          << str("path") << " valid " << e["valid"].GetBool();
        }
    }
    // The generator reaches both outcomes often enough to compare them.
    EXPECT_GT(refusedHosts, 20u);
    EXPECT_GT(valid, urls.size() / 5);
    EXPECT_LT(valid, urls.size() * 4 / 5);
}

} // namespace

namespace {

// The characters no authority may hold: C0 and space, DEL, C1, and the
// Unicode spaces, as UTF-8.
std::vector<std::string> controlsAndSpaces() {
    std::vector<std::string> all;
    for (int c = 0; c <= 0x20; ++c) all.emplace_back(1, char(c));
    all.emplace_back("\x7f");
    for (const char* u : {"\xc2\x80", "\xc2\x85", "\xc2\x9f", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x8a",
                          "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80", "\xef\xbb\xbf"}) {
        all.emplace_back(u);
    }
    return all;
}

// Every reader of a URL refuses one whose authority holds a control or
// space character, wherever it sits (host, user information, port), and a
// NUL anywhere; the same characters in a path are left to the servers. A
// game's test of the URL ("starts with wss://api.example.com") and the
// names the resolver, TLS and the Host header use must be the same name.
TEST(UrlText, EveryReaderRefusesControlsInTheAuthority) {
    const char* bases[] = {"ws://{a}api.example.com{b}:80{c}/p?q", "wss://{a}localhost{b}:8443{c}/",
                           "http://{a}127.0.0.1{b}:8080{c}/x", "https://{a}[::1]{b}:443{c}/"};
    for (const std::string& bad : controlsAndSpaces()) {
        for (const char* base : bases) {
            for (const char* spot : {"{a}", "{b}", "{c}", "mid"}) {
                std::string url = base;
                if (std::string(spot) == "mid") {
                    const size_t dot = url.find("xample");
                    const size_t at = dot != std::string::npos ? dot : url.find("ocal") != std::string::npos ? url.find("ocal") : url.find("27.");
                    if (at == std::string::npos) continue;
                    url.insert(at, bad);
                } else {
                    url.replace(url.find(spot), 3, bad);
                }
                for (const char* mark : {"{a}", "{b}", "{c}"}) {
                    if (size_t at = url.find(mark); at != std::string::npos) url.erase(at, 3);
                }
                SCOPED_TRACE(testing::PrintToString(url));
                EXPECT_FALSE(platform::net::urlTextFault(url).empty());
                platform::net::WebSocketUrl parts;
                EXPECT_FALSE(platform::net::parseWebSocketUrl(url, &parts));
                EXPECT_FALSE(ParsedUri::parse(url).isValid());
                EXPECT_FALSE(platform::net::isUsableAddress(url));
                EXPECT_FALSE(platform::net::mayReach(url));
                engine::XMLHttpRequest* xhr = new engine::XMLHttpRequest();
                EXPECT_FALSE(xhr->open("GET", url));
                xhr->release();
            }
        }
    }
    // In a path they are the server's business; a NUL is refused anywhere.
    for (const std::string& odd : controlsAndSpaces()) {
        const std::string url = "ws://127.0.0.1:80/a" + odd + "b?c" + odd;
        SCOPED_TRACE(testing::PrintToString(url));
        platform::net::WebSocketUrl parts;
        const bool nul = odd == std::string(1, '\0');
        EXPECT_EQ(platform::net::urlTextFault(url).empty(), !nul);
        EXPECT_EQ(platform::net::parseWebSocketUrl(url, &parts), !nul);
        EXPECT_EQ(ParsedUri::parse(url).isValid(), !nul);
    }
    // The issue's own shape: the host a game tested, then more after a NUL.
    const std::string tested = std::string("wss://api.example.com\0.evil/", 28);
    EXPECT_EQ(platform::net::urlTextFault(tested), "the address holds a NUL");
    EXPECT_EQ(platform::net::urlTextFault("wss://api.example.com\t.evil/"),
              "the host holds a control or space character (0x09)");
    EXPECT_EQ(platform::net::urlTextFault("wss://api.example.com\xc2\xa0.evil/"),
              "the host holds a control or space character (UTF-8 C2A0)");
    EXPECT_EQ(platform::net::urlTextFault("wss://api.example.com/"), "");
    // A backslash: WebKit ends the host there, our readers at the '@'.
    for (const char* url : {"wss://api.example.com\\@evil.example/", "https://api.example.com\\.evil:443/",
                            "ws://\\127.0.0.1:80/", "http://u\\p@127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(platform::net::urlTextFault(url), "the authority holds a backslash");
        platform::net::WebSocketUrl parts;
        EXPECT_FALSE(platform::net::parseWebSocketUrl(url, &parts));
        EXPECT_FALSE(ParsedUri::parse(url).isValid());
        EXPECT_FALSE(platform::net::isUsableAddress(url));
        engine::XMLHttpRequest* xhr = new engine::XMLHttpRequest();
        EXPECT_FALSE(xhr->open("GET", url));
        xhr->release();
    }
    // In a path or query it is the server's business.
    EXPECT_EQ(platform::net::urlTextFault("wss://api.example.com/a\\b?c\\d"), "");
}

} // namespace

namespace {

// A URL is read as browsers read it before any reader judges it: blanks
// around it and tabs or newlines in it are not part of it (a placeholder or
// a backslash in the host stays refused whatever surrounds it); a tab or
// newline inside the authority as written is still refused. The WebSocket
// reader takes the scheme in any case and a port with leading zeros, and
// percent-encodes what would break the request line.
TEST(UrlText, ReadAsBrowsersReadThem) {
    using platform::net::readAsBrowsers;
    EXPECT_EQ(readAsBrowsers(" \x01http://a.example/\x1f \x7f"), "http://a.example/\x1f \x7f");
    EXPECT_EQ(readAsBrowsers("\t ht\ttp://a.exa\nmple/p\r?q\t "), "http://a.example/p?q");
    EXPECT_EQ(readAsBrowsers(" \t\n"), "");
    for (const char* url : {" http://x.invalid/", "ht\ttp://x.invalid/", "\x01https://x.invalid/\x1f",
                            " https://a.example\\@b.example/", "https:\t//x.invalid/"}) {
        SCOPED_TRACE(testing::PrintToString(url));
        EXPECT_FALSE(platform::net::isUsableAddress(url));
        EXPECT_FALSE(platform::net::mayReach(url));
    }
    EXPECT_EQ(platform::net::urlTextFault(" https://a.example\\@b.example/"), "the authority holds a backslash");
    EXPECT_EQ(platform::net::urlHost("\tHTTPS://A.example:8/"), "a.example");
    EXPECT_EQ(platform::net::urlScheme(" h\tttps://a.example/"), "https");
    EXPECT_TRUE(platform::net::mayReach(" http://127.0.0.1:8/\tx "));
    EXPECT_EQ(ParsedUri::parse(" \tws://Host:00081/a\tb?c ").getPathEtc(), "/ab?c");
    EXPECT_EQ(ParsedUri::parse(" \tws://Host:00081/a\tb?c ").getPort(), 81);

    struct Row {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    } rows[] = {
        {"WS://127.0.0.1:00009/r7 x?q y\x01\x7f", true, "127.0.0.1", 9, "/r7%20x?q%20y%01%7F"},
        {"  wss://LocalHost/a\tb\n ", true, "localhost", 443, "/ab"},
        {"Wss://h:000065535", true, "h", 65535, "/"},
        {"ws://h:/", true, "h", 80, "/"},
        {"ws://h/a\\b?c\\d", true, "h", 80, "/a/b?c\\d"},
        {"ws://h/\xc3\xa9?\xc3\xa9", true, "h", 80, "/%C3%A9?%C3%A9"},
        {"ws://h/\"<>`{}'?\"<>'`{}", true, "h", 80, "/%22%3C%3E%60%7B%7D'?%22%3C%3E%27`{}"},
        {"ws://h/%20kept", true, "h", 80, "/%20kept"},
        {"ws://h#f g", true, "h", 80, "/"},
        {"wS://h?x y", true, "h", 80, "/?x%20y"},
        {"ws://h:0/", false, "", 0, ""},
        {"ws://h:65536/", false, "", 0, ""},
        {"ws://h:0000065536/", false, "", 0, ""},
        {"ws://h:9a/", false, "", 0, ""},
        {"http://h/", false, "", 0, ""},
        {"ws://h\t.evil/", false, "", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.url));
        platform::net::WebSocketUrl parts;
        ASSERT_EQ(platform::net::parseWebSocketUrl(row.url, &parts), row.ok);
        if (!row.ok) continue;
        EXPECT_EQ(parts.host, row.host);
        EXPECT_EQ(parts.port, row.port);
        EXPECT_EQ(parts.path, row.path);
    }
}

} // namespace
