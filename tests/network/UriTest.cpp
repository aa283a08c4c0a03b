#include "engine/network/Uri.h"

#include "tests/support/Spawn.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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
// anchored) over the same URLs must give the same pieces.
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
    size_t valid = 0;
    for (size_t i = 0; i < urls.size() && mismatches < 10; ++i) {
        const rapidjson::Value& e = expected[rapidjson::SizeType(i)];
        ParsedUri uri = ParsedUri::parse(urls[i]);
        valid += uri.isValid();
        auto str = [&](const char* key) { return std::string(e[key].GetString(), e[key].GetStringLength()); };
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
    EXPECT_GT(valid, urls.size() / 5);
    EXPECT_LT(valid, urls.size() * 4 / 5);
}

} // namespace
