// platform::net::Url held to the URL Standard's own test data, to Node's URL
// class over a generated corpus, and to the shapes our clients meet.
#include "platform/net/Url.h"

#include "tests/support/Spawn.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using platform::net::Url;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test data writes lone surrogates ("\\ud800"), which a JSON reader of
// UTF-8 cannot hold: each becomes U+FFFD, as a script's string does when it
// is turned into UTF-8 for the parser.
std::string withoutLoneSurrogates(const std::string& json) {
    auto unit = [&](size_t at) -> long {
        if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
        return std::strtol(json.substr(at + 2, 4).c_str(), nullptr, 16);
    };
    std::string out;
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\\') {
            out += json[i];
            continue;
        }
        const long u = unit(i);
        if (u >= 0xd800 && u <= 0xdbff) {
            const long low = unit(i + 6);
            if (low >= 0xdc00 && low <= 0xdfff) {
                out += json.substr(i, 12);
                i += 11;
            } else {
                out += "\\ufffd";
                i += 5;
            }
        } else if (u >= 0xdc00 && u <= 0xdfff) {
            out += "\\ufffd";
            i += 5;
        } else {
            out += json.substr(i, 2); // any other escape, kept whole
            ++i;
        }
    }
    return out;
}

std::string str(const rapidjson::Value& v, const char* key) {
    return std::string(v[key].GetString(), v[key].GetStringLength());
}

// The parts a conforming parser gives, as the URL class shows them.
std::string partsOf(const Url& u) {
    return u.href() + " | " + u.protocolProperty() + " | " + u.username() + " | " + u.password() + " | " +
           u.hostProperty() + " | " + u.host() + " | " + u.portProperty() + " | " + u.pathname() + " | " +
           u.searchProperty() + " | " + u.hashProperty();
}
std::string partsOf(const rapidjson::Value& row) {
    return str(row, "href") + " | " + str(row, "protocol") + " | " + str(row, "username") + " | " +
           str(row, "password") + " | " + str(row, "host") + " | " + str(row, "hostname") + " | " +
           str(row, "port") + " | " + str(row, "pathname") + " | " + str(row, "search") + " | " + str(row, "hash");
}

std::optional<Url> parseRow(const rapidjson::Value& row, std::string* why, bool* baseFailed) {
    *baseFailed = false;
    const std::string input = str(row, "input");
    if (!row.HasMember("base") || row["base"].IsNull()) return Url::parse(input, nullptr, why);
    std::optional<Url> base = Url::parse(str(row, "base"));
    if (!base) {
        *baseFailed = true;
        return std::nullopt;
    }
    return Url::parse(input, &*base, why);
}

// Every case of the web-platform-tests' urltestdata.json (tests/data/url):
// none is skipped.
TEST(Url, PassesTheStandardsTestData) {
    rapidjson::Document data;
    const std::string text =
        withoutLoneSurrogates(readFile(std::string(ENGINE_SOURCE_DIR) + "/tests/data/url/urltestdata.json"));
    ASSERT_FALSE(data.Parse(text.data(), text.size()).HasParseError());
    size_t cases = 0;
    for (const rapidjson::Value& row : data.GetArray()) {
        if (!row.IsObject()) continue; // a comment
        ++cases;
        std::string why;
        bool baseFailed = false;
        std::optional<Url> url = parseRow(row, &why, &baseFailed);
        const std::string input = str(row, "input");
        if (row.HasMember("failure") && row["failure"].GetBool()) {
            EXPECT_FALSE(url.has_value()) << testing::PrintToString(input) << " parsed as " << url->href();
            continue;
        }
        ASSERT_FALSE(baseFailed) << testing::PrintToString(input);
        if (!url) {
            ADD_FAILURE() << testing::PrintToString(input) << " failed: " << why;
            continue;
        }
        EXPECT_EQ(partsOf(*url), partsOf(row)) << testing::PrintToString(input);
        if (row.HasMember("origin")) EXPECT_EQ(url->origin(), str(row, "origin")) << testing::PrintToString(input);
    }
    EXPECT_EQ(cases, 601u);
}

// Where Node's parser (Node 20's) departs from the standard's text, the
// standard holds; each such class is named here with the step of the
// standard it departs from, and a row of it must fall in it exactly.
// Anything else that differs is a failure.
enum class NodeDeparts { No, OpaqueBase, DotDotLeavesNoSegment, FileDriveLikeSegment, OlderIdna };

// Read as the parser reads it: tabs and newlines are not part of it.
bool holdsDoubleDot(const std::string& input) {
    std::string lower;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("..") != std::string::npos || lower.find(".%2e") != std::string::npos ||
           lower.find("%2e.") != std::string::npos || lower.find("%2e%2e") != std::string::npos;
}

NodeDeparts departure(const rapidjson::Value& row, const std::optional<Url>& ours, const std::string& why) {
    const std::string input = str(row, "input");
    const bool nodeFailed = row.HasMember("failure");
    if (!nodeFailed && !ours) {
        // "no scheme state": a base with an opaque path takes only a
        // fragment; Node resolves others against it.
        if (why == "a relative reference to a base that takes none") return NodeDeparts::OpaqueBase;
        // UTS #46 (its revision of 2023, which ICU follows): an "xn--"
        // label that decodes to ASCII only, or breaks the bidi rule, is an
        // error; Node 20's tables predate it.
        std::string lower;
        for (char c : input) lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (why == "a name IDNA refuses" && lower.find("xn--") != std::string::npos) return NodeDeparts::OlderIdna;
        return NodeDeparts::No;
    }
    if (nodeFailed || !ours) return NodeDeparts::No;
    const std::string nodePath = str(row, "pathname");
    // "path state": a ".." that empties the path at its end appends the
    // empty string ("sc://h/.." is "sc://h/"); Node leaves the path empty.
    if (!ours->isSpecial() && ours->pathname() == nodePath + "/" && holdsDoubleDot(input) &&
        ours->href() != str(row, "href"))
        return NodeDeparts::DotDotLeavesNoSegment;
    // "shorten a URL's path": only a normalized drive letter ("C:") of two
    // characters stays; Node keeps a first segment such as "x:y".
    if (ours->scheme() == "file" && holdsDoubleDot(input) && nodePath.size() > 3 && std::isalpha(nodePath[1]) &&
        nodePath[2] == ':' && nodePath[3] != '/' && ours->pathname() != nodePath)
        return NodeDeparts::FileDriveLikeSegment;
    return NodeDeparts::No;
}

// A corpus from tests/network/url_differential.js, Node's reading beside each
// address. `make test` runs 10,000 of them; `make url-differential` (or
// URL_DIFFERENTIAL_COUNT) as many as asked (100,000 there).
TEST(Url, AgreesWithNodeOverAGeneratedCorpus) {
    const char* asked = std::getenv("URL_DIFFERENTIAL_COUNT");
    const std::string count = asked && *asked ? asked : "10000";
    testsupport::Spawned node = testsupport::spawn(
        {"node", std::string(ENGINE_SOURCE_DIR) + "/tests/network/url_differential.js", count, "20261218"});
    ASSERT_EQ(node.status, 0) << "node did not run";
    std::istringstream lines(node.out);
    std::string line;
    size_t rows = 0, failures = 0, disagreements = 0;
    size_t departed[5] = {};
    while (std::getline(lines, line)) {
        rapidjson::Document row;
        ASSERT_FALSE(row.Parse(line.data(), line.size()).HasParseError()) << line;
        ++rows;
        std::string why;
        bool baseFailed = false;
        const std::optional<Url> ours = parseRow(row, &why, &baseFailed);
        ASSERT_FALSE(baseFailed);
        const bool nodeFailed = row.HasMember("failure");
        failures += nodeFailed;
        const bool same = nodeFailed ? !ours : (ours && partsOf(*ours) == partsOf(row));
        if (same) continue;
        const NodeDeparts kind = departure(row, ours, why);
        ++departed[int(kind)];
        if (kind != NodeDeparts::No) continue;
        if (++disagreements <= 20)
            ADD_FAILURE() << "differs from Node: " << testing::PrintToString(str(row, "input")) << " against "
                          << (row["base"].IsNull() ? std::string("no base") : str(row, "base")) << "\n  ours: "
                          << (ours ? partsOf(*ours) : "failure (" + why + ")")
                          << "\n  Node: " << (nodeFailed ? std::string("failure") : partsOf(row));
    }
    EXPECT_EQ(rows, size_t(std::stoul(count)));
    EXPECT_EQ(disagreements, 0u);
    // Both outcomes are common enough to compare.
    EXPECT_GT(failures, rows / 5);
    EXPECT_LT(failures, rows * 4 / 5);
    std::printf("%zu addresses, %zu failures by both, Node departs from the standard: opaque base %zu, "
                "trailing .. %zu, drive-like segment %zu, older IDNA %zu\n",
                rows, failures, departed[1], departed[2], departed[3], departed[4]);
}

// The shapes our clients are handed, read as the standard reads them.
TEST(Url, ShapesTheClientsMeet) {
    struct Case {
        const char* input;
        const char* href;    // nullptr: failure
        const char* hostName; // the name or address a client connects to
        int port;             // portOrDefault
    };
    const Case cases[] = {
        // One host only, whatever follows.
        {"http:/evil.test:8080/x://127.0.0.1", "http://evil.test:8080/x://127.0.0.1", "evil.test", 8080},
        {"http:///x", "http://x/", "x", 80},
        {"https:///x", "https://x/", "x", 443},
        {"http:///127.0.0.1:9/x", "http://127.0.0.1:9/x", "127.0.0.1", 9},
        {"http:/127.0.0.1:9/x", "http://127.0.0.1:9/x", "127.0.0.1", 9},
        {"http:\\\\127.0.0.1:9\\x", "http://127.0.0.1:9/x", "127.0.0.1", 9},
        {"wss://a.example\\@b.example/", "wss://a.example/@b.example/", "a.example", 443},
        // Without a scheme: nothing to connect to, or another scheme.
        {"config.json", nullptr, "", 0},
        {"res/raw/a.png", nullptr, "", 0},
        {"/login", nullptr, "", 0},
        {"//127.0.0.1/x", nullptr, "", 0},
        {"api:3000/login", "api:3000/login", "", 0},
        {"127.0.0.1:8080", nullptr, "", 0},
        // Hosts as the resolver must see them.
        {"http://%65vil.test/", "http://evil.test/", "evil.test", 80},
        {"http://EVIL.test./", "http://evil.test./", "evil.test.", 80},
        {"http://bücher.example/", "http://xn--bcher-kva.example/", "xn--bcher-kva.example", 80},
        {"ws://ＥＸＡＭＰＬＥ。test/", "ws://example.test/", "example.test", 80},
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1", 80},
        {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", 80},
        {"http://017700000001/", "http://127.0.0.1/", "127.0.0.1", 80},
        {"http://127.1/", "http://127.0.0.1/", "127.0.0.1", 80},
        {"http://127.0.0.256/", nullptr, "", 0},
        {"http://[::ffff:127.0.0.1]:81/", "http://[::ffff:7f00:1]:81/", "::ffff:7f00:1", 81},
        {"http://a.invalid%00.test/", nullptr, "", 0},
        {"http://a b/", nullptr, "", 0},
        {"http://a\xC2\xA0" "b/", nullptr, "", 0},
        {"http://a%20b/", nullptr, "", 0},
        {"http://[::1/", nullptr, "", 0},
        {"http://h:65536/", nullptr, "", 0},
        {"http://h:00080/", "http://h/", "h", 80},
        // Credentials stay in their fields; the path keeps no dot segments.
        {"http://u:p%40ss@127.0.0.1:9/a/../b/./c", "http://u:p%40ss@127.0.0.1:9/b/c", "127.0.0.1", 9},
        {"ws://h/%2e%2E/x#frag", "ws://h/x#frag", "h", 80},
        // Blanks around, tabs and newlines inside are dropped.
        {" \x01http://h/a\tb\n", "http://h/ab", "h", 80},
        {"ht\ttp://h/", "http://h/", "h", 80},
        // Controls elsewhere are percent-encoded, never cut.
        {"http://h/a\x01" "b c?d e#f g", "http://h/a%01b%20c?d%20e#f%20g", "h", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        std::optional<Url> url = Url::parse(c.input);
        if (!c.href) {
            EXPECT_FALSE(url) << url->href();
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->href(), c.href);
        EXPECT_EQ(url->hostName(), c.hostName);
        EXPECT_EQ(url->portOrDefault(), c.port);
    }
    // A NUL is encoded too: nothing below reads a shorter address.
    const std::optional<Url> nul = Url::parse(std::string("http://h/a\0b", 12));
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->href(), "http://h/a%00b");
}

TEST(Url, ResolvesAgainstABase) {
    const std::optional<Url> base = Url::parse("https://game.example/dir/index.html?q#f");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"config.json", "https://game.example/dir/config.json"},
        {"../res/a.png", "https://game.example/res/a.png"},
        {"/api", "https://game.example/api"},
        {"//other.example/x", "https://other.example/x"},
        {"?x", "https://game.example/dir/index.html?x"},
        {"#top", "https://game.example/dir/index.html?q#top"},
        {"http:/x", "http://x/"},
        {"https:x", "https://game.example/dir/x"},
    };
    for (const auto& [input, href] : cases) {
        std::optional<Url> url = Url::parse(input, &*base);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->href(), href) << input;
    }
}

TEST(Url, KnowsWhereATabOrNewlineWasDroppedFromTheAuthority) {
    const std::pair<const char*, bool> cases[] = {
        {"http://exa\tmple.test/", true},  {"http://u\n@h/", true},         {"http://h:8\r0/", true},
        {"http://h/pa\tth", false},        {"ht\ttp://h/", false},          {"http:/\t/h/", false},
        {"http://h\t/x", true},            {"file://ho\tst/p", true},      {"http://h?\tq", false},
    };
    for (const auto& [input, dropped] : cases) {
        std::optional<Url> url = Url::parse(input);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->authorityHadTabOrNewline(), dropped) << testing::PrintToString(std::string(input));
    }
}

TEST(Url, TakesCredentialsApart) {
    std::optional<Url> url = Url::parse("http://us%20er:p%3Aw@h:9/x#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->decodedUsername(), "us er");
    EXPECT_EQ(url->decodedPassword(), "p:w");
    EXPECT_EQ(url->withoutCredentials().href(), "http://h:9/x#f");
    EXPECT_EQ(url->pathAndQuery(), "/x");
    EXPECT_EQ(url->hostAndPort(), "h:9");
}

} // namespace
