// The body codec against the fake platform's codec (tests/servers/
// fake_platform.py, written apart from ours): our requests decode there and
// its replies decode here, at the sizes where the layers change shape; the
// deflate parameters to the byte, the 16-bit wrap of a number, the wrapper
// characters whatever they are, the top level of plain gzip replies; the
// failure table; corrupt and truncated bodies.

#include "PrivateHome.h"
#include "sdk/gamebox/net/DecodeGzipBase64.h"
#include "tests/support/Peer.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <random>

using platform::Value;
using sdk::gamebox::DecodeGzipBase64;

namespace {

// Runs the fake platform's codec on `input` ("encode-reply", "decode-request", ...).
std::string pythonCodec(const std::string& op, const std::string& input) {
    gbtest::Scratch scratch;
    std::string in = scratch / "in", out = scratch / "out";
    {
        std::ofstream file(in, std::ios::binary);
        file << input;
    }
    auto run = testsupport::spawn({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py"),
                                   "--codec", op, in, out});
    EXPECT_EQ(run.status, 0) << op;
    return gbtest::fileBytes(out);
}

std::string gzipOf(const std::string& text, int windowBits = 31) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

std::string inflateText(const std::string& body) {
    std::string out(body.size() * 20 + 1024, '\0');
    z_stream z{};
    inflateInit2(&z, 47);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

Value textValue(size_t length, const std::string& unit = "x") {
    std::string text;
    while (text.size() < length) text += unit;
    Value v = Value::dictionary();
    v.set("k", Value(text));
    return v;
}

struct SizeCase {
    const char* name;
    Value value;
    size_t jsonBytes;   // 0: not checked
    size_t numbers;     // 0: not checked
};

std::vector<SizeCase> sizeCases() {
    Value a = Value::dictionary();
    a.set("a", Value("1"));
    Value cjk = Value::dictionary();
    cjk.set("name", Value("中文名字"));
    cjk.set("emoji", Value("\xF0\x9F\x98\x80 & = ?"));
    cjk.set("n", Value(int64_t(17)));
    Value big = Value::dictionary();
    for (size_t i = 0, size = 2; size < 200 * 1024; ++i) {
        std::string key = "key" + std::to_string(i), value = "值" + std::to_string(i * 7919);
        size += key.size() + value.size() + 6; // quotes, colon and comma
        big.set(key, Value(value));
    }
    return {
        {"a=1", a, 9, 12},
        {"48 bytes", textValue(40), 48, 64},
        {"49 bytes", textValue(41), 49, 70},
        {"empty", Value::dictionary(), 2, 4},
        {"CJK", cjk, 0, 0},
        {"200 KiB", big, 0, 0},
    };
}

} // namespace

TEST(Codec, OurRequestsDecodeInTheFakePlatform) {
    for (const auto& c : sizeCases()) {
        SCOPED_TRACE(c.name);
        if (c.jsonBytes) EXPECT_EQ(c.value.toJson().size(), c.jsonBytes);
        auto body = DecodeGzipBase64::codingJSON(c.value);
        ASSERT_TRUE(body);
        ASSERT_GE(body->size(), 3u);
        EXPECT_EQ(body->substr(0, 3), std::string("\x1f\x8b\x08", 3));
        auto decoded = Value::fromJson(pythonCodec("decode-request", *body));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, c.value);
        auto inspected = Value::fromJson(pythonCodec("inspect", *body));
        ASSERT_TRUE(inspected);
        if (c.numbers) EXPECT_EQ(inspected->get("numbers").asInteger(), int64_t(c.numbers));
        const std::string& base64 = inspected->get("base64").asText();
        for (size_t at = 64; at < base64.size(); at += 66) EXPECT_EQ(base64.substr(at, 2), "\r\n") << at;
        // Only short requests decode as replies, whose Base64 is one line.
        EXPECT_EQ(DecodeGzipBase64::decodingJSON(*body).has_value(), c.value.toJson().size() <= 48);
    }
}

TEST(Codec, FakePlatformRepliesDecodeHere) {
    for (const auto& c : sizeCases()) {
        SCOPED_TRACE(c.name);
        auto decoded = DecodeGzipBase64::decodingJSON(pythonCodec("encode-reply", c.value.toJson()));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, c.value);
    }
}

TEST(Codec, TheBodyIsAGzipFileThatGzipAccepts) {
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    auto body = DecodeGzipBase64::codingJSON(v);
    ASSERT_TRUE(body);
    gbtest::Scratch scratch;
    std::ofstream(scratch / "body.gz", std::ios::binary) << *body;
    EXPECT_EQ(testsupport::spawn({"gzip", "-t", scratch / "body.gz"}).status, 0);
    std::string text = inflateText(*body);
    EXPECT_EQ(text.front(), 'x');
    EXPECT_EQ(text.back(), 'y');
    EXPECT_EQ(std::count(text.begin(), text.end(), '_'), 11);
}

// The body is zlib's deflate as documented, to the byte: window bits 31,
// the default level, memory level 8, the default strategy. The largest
// request holds more symbols than one deflate block at memory level 8.
TEST(Codec, RequestBodiesAreTheDocumentedDeflate) {
    for (const auto& c : sizeCases()) {
        SCOPED_TRACE(c.name);
        auto body = DecodeGzipBase64::codingJSON(c.value);
        ASSERT_TRUE(body);
        std::string text = inflateText(*body);
        ASSERT_EQ(text.front(), 'x');
        EXPECT_TRUE(*body == gzipOf(text)) << "the body differs from zlib's with the documented parameters";
    }
}

// Each number is the unit plus the key unit, taken modulo 2^16 when read:
// a number off by a multiple of 65536 (either way) reads as the same unit,
// one off by anything else gives a unit outside Base64, and the reply fails.
// The fake platform reads them alike.
TEST(Codec, ComponentsWrapAtSixteenBits) {
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    std::string text = inflateText(pythonCodec("encode-reply", v.toJson()));
    std::vector<int64_t> numbers;
    for (size_t at = 1; at < text.size() - 1;) {
        size_t end = text.find('_', at);
        if (end == std::string::npos) end = text.size() - 1;
        numbers.push_back(std::stoll(text.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_EQ(numbers.size(), 12u);
    struct Case {
        int64_t offset;
        bool decodes;
    } cases[] = {{65536, true}, {-65536, true}, {131072, true}, {65536 * 3000, true},
                 {256, false},  {32768, false}, {128, false},   {65535, false}, {-256, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        for (size_t which : {size_t(0), size_t(5), numbers.size() - 1}) {
            std::string shifted = "x";
            for (size_t i = 0; i < numbers.size(); ++i)
                shifted += (i ? "_" : "") + std::to_string(numbers[i] + (i == which ? c.offset : 0));
            std::string body = gzipOf(shifted + "y");
            testing::internal::CaptureStdout();
            auto decoded = DecodeGzipBase64::decodingJSON(body);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(decoded.has_value(), c.decodes) << which;
            if (decoded) EXPECT_EQ(*decoded, v);
            if (which == 5) EXPECT_EQ(pythonCodec("decode-reply", body), c.decodes ? v.toJson() : "null");
        }
    }
}

// The first and the last character are dropped whatever they are: digits,
// "_", or the wrapper letters.
TEST(Codec, WrapperCharactersAreDroppedEvenWhenDigits) {
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    std::string text = inflateText(pythonCodec("encode-reply", v.toJson()));
    std::string numbers = text.substr(1, text.size() - 2);
    for (const auto& [first, last] : std::vector<std::pair<std::string, std::string>>{
             {"x", "7"}, {"x", "0"}, {"5", "y"}, {"1", "9"}, {"_", "_"}, {"x", "-"}}) {
        SCOPED_TRACE(first + "…" + last);
        std::string body = gzipOf(first + numbers + last);
        testing::internal::CaptureStdout();
        auto decoded = DecodeGzipBase64::decodingJSON(body);
        std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(decoded) << log;
        EXPECT_EQ(*decoded, v);
    }
}

TEST(Codec, ComponentsReadBlanksSignsAndZlibBodies) {
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    std::string text = inflateText(pythonCodec("encode-reply", v.toJson()));
    // " +N" and "N<junk>" read as N; the wrapper characters are not compared.
    std::string spaced = "Q" + text.substr(1, text.size() - 2) + "!";
    size_t first = spaced.find('_');
    spaced.insert(first, "abc");  // digits then junk
    spaced.insert(1, " \t+");
    auto decoded = DecodeGzipBase64::decodingJSON(gzipOf(spaced));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, v);
    auto zlib = DecodeGzipBase64::decodingJSON(gzipOf(text, 15)); // a zlib header, told apart by inflate
    ASSERT_TRUE(zlib);
    EXPECT_EQ(*zlib, v);
}

TEST(Codec, FailureTableGivesNothingWithOneLogLine) {
    Value longer = textValue(41);
    Value small = Value::dictionary();
    small.set("a", Value("1"));
    std::string smallText = inflateText(pythonCodec("encode-reply", small.toJson()));
    // Base64 of two bytes that are not UTF-8, shifted by hand through the
    // fake platform's own shift of a request whose JSON we write raw.
    std::string notUtf8;
    {
        std::string json = "\xff\xfe";
        // "//4=" is the Base64 of FF FE; number k at i is unit + key[i].
        auto table = DecodeGzipBase64::getArray();
        std::string b64 = "//4=";
        std::string numbers = "x";
        for (size_t i = 0; i < b64.size(); ++i)
            numbers += (i ? "_" : "") + std::to_string(int(b64[i]) + int(static_cast<unsigned char>(table[i][0])));
        notUtf8 = gzipOf(numbers + "y");
    }
    DecodeGzipBase64::setMaxReplyBytes(4096);
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"CR LF inside the Base64", pythonCodec("encode-request", longer.toJson())},
        {"a component abc", gzipOf("xabc" + smallText.substr(smallText.find('_')))},
        {"neither gzip nor zlib", std::string("\x00garbage\xff not gzip", 19)},
        {"empty body", ""},
        {"one character", gzipOf("x")},
        {"truncated gzip", pythonCodec("encode-reply", small.toJson()).substr(0, 20)},
        {"not UTF-8 after Base64", notUtf8},
        {"inflates past the cap", pythonCodec("encode-reply", textValue(8000).toJson())},
        {"not a number in a key", gzipOf("x99999999999999999999999_1_2y")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        auto decoded = DecodeGzipBase64::decodingJSON(c.body);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(decoded);
        // The codec's one line; the shared inflater may add its own reason.
        std::istringstream lines(log);
        size_t ours = 0, others = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("JSON序列化失败----", 0) == 0) ++ours;
            else if (line.rfind("Inflate.cpp:", 0) != 0) ++others;
        }
        EXPECT_EQ(ours, 1u) << log;
        EXPECT_EQ(others, 0u) << log;
    }
    DecodeGzipBase64::setMaxReplyBytes(size_t(16) << 20);
    EXPECT_TRUE(DecodeGzipBase64::decodingJSON(pythonCodec("encode-reply", textValue(8000).toJson())));
}

TEST(Codec, PlainGzipReplies) {
    auto object = DecodeGzipBase64::rez_decodingJSON(gzipOf("{\"code\":1,\"data\":[\"中\"]}"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->get("code"), Value(int64_t(1)));
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DecodeGzipBase64::rez_decodingJSON(pythonCodec("encode-reply", v.toJson())));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("JSON序列化失败----", 0), 0u) << log;
    EXPECT_FALSE(DecodeGzipBase64::rez_decodingJSON(""));
    EXPECT_FALSE(DecodeGzipBase64::rez_decodingJSON("not gzip"));
    EXPECT_TRUE(DecodeGzipBase64::rez_decodingJSON(gzipOf("[]")));
    // The top level is an object or an array, as in the encoded replies.
    for (const char* scalar : {"5", "\"text\"", "true", "null", "-1.5"}) {
        SCOPED_TRACE(scalar);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(DecodeGzipBase64::rez_decodingJSON(gzipOf(scalar)));
        std::string line = testing::internal::GetCapturedStdout();
        EXPECT_EQ(line.rfind("JSON序列化失败----", 0), 0u) << line;
    }
}

TEST(Codec, KeyTableAndUnits) {
    auto table = DecodeGzipBase64::getArray();
    ASSERT_EQ(table.size(), 64u);
    std::string joined;
    for (const auto& entry : table) joined += entry;
    EXPECT_EQ(joined, gbtest::fileBytes(testsupport::sourceFile("tests/servers/codec_key.txt")).substr(0, 64));
    EXPECT_EQ(DecodeGzipBase64::getArrayFromStr("a中\xF0\x9F\x98\x80").size(), 4u); // a pair is two units
    EXPECT_TRUE(DecodeGzipBase64::getArrayFromStr("").empty());

    gbtest::Scratch scratch;
    std::ofstream(scratch / "short") << "abc\n";
    EXPECT_FALSE(DecodeGzipBase64::loadKeyTable(scratch / "short"));
    std::string reversed(joined.rbegin(), joined.rend());
    std::ofstream(scratch / "reversed") << reversed << "\n";
    ASSERT_TRUE(DecodeGzipBase64::loadKeyTable(scratch / "reversed"));
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    auto body = DecodeGzipBase64::codingJSON(v);
    EXPECT_EQ(pythonCodec("decode-request", *body), "null"); // the server's table differs now
    EXPECT_EQ(DecodeGzipBase64::decodingJSON(*body), v);
    ASSERT_TRUE(DecodeGzipBase64::loadKeyTable(""));
    EXPECT_EQ(pythonCodec("decode-request", *DecodeGzipBase64::codingJSON(v)), "{\"a\":\"1\"}");
}

// Random cuts and flipped bytes of real bodies, and the committed fuzz
// corpus, through both decoders: nothing but a value or nothing.
TEST(Codec, CorruptBodiesAndTheFuzzCorpus) {
    std::vector<std::string> bodies;
    for (const auto& c : sizeCases())
        if (c.value.toJson().size() < 4096) bodies.push_back(*DecodeGzipBase64::codingJSON(c.value));
    std::mt19937 random(55);
    size_t decoded = 0, tried = 0;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3000; ++round) {
        std::string body = bodies[random() % bodies.size()];
        if (round % 2) body.resize(random() % (body.size() + 1));
        else body[random() % body.size()] ^= char(1 + random() % 255);
        decoded += DecodeGzipBase64::decodingJSON(body).has_value();
        DecodeGzipBase64::rez_decodingJSON(body);
        ++tried;
    }
    std::string corpus = testsupport::sourceFile("tests/fuzz/corpus-gamebox");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::string body = gbtest::fileBytes(entry.path().string());
        DecodeGzipBase64::decodingJSON(body);
        DecodeGzipBase64::rez_decodingJSON(body);
        ++files;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tried, 3000u);
    EXPECT_GT(files, 5u);
}

// Wrapper characters of any width, empty numbers and stray bytes: our
// reading of the reply text agrees with the fake platform's, which splits
// the text into UTF-16 units.
TEST(Codec, OddRepliesAgreeWithTheFakePlatform) {
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    std::string text = inflateText(pythonCodec("encode-reply", v.toJson()));
    std::string numbers = text.substr(1, text.size() - 2);
    const std::string emoji = "\xF0\x9F\x98\x80", cjk = "\xE4\xB8\xAD";
    std::vector<std::string> texts = {
        emoji + numbers + "y",  "x" + numbers + emoji, cjk + numbers + cjk, emoji + "_" + numbers + "y",
        "x" + numbers + "_" + emoji, emoji, "x" + emoji, emoji + emoji, "xy", "x___y", "x_" + numbers + "y",
        "x" + numbers.substr(0, numbers.find('_')) + emoji + numbers.substr(numbers.find('_')) + "y",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(testing::PrintToString(t));
        std::string body = gzipOf(t);
        auto ours = DecodeGzipBase64::decodingJSON(body);
        std::string theirs = pythonCodec("decode-reply", body);
        EXPECT_EQ(ours ? ours->toJson() : "null", theirs);
    }
}

// The key file named by GAMEBOX_CODEC_KEY_FILE is there and its first read
// fails (run as test_sdk_gamebox_net_codec_key_unread, the fault
// interposer failing that open once): no body is coded with another table
// meanwhile, and the next body reads the file again and uses its table.
TEST(Codec, AKeyFileThatCouldNotBeReadIsReadAgain) {
    if (!dlsym(RTLD_DEFAULT, "fault_interposer_loaded")) {
        GTEST_SKIP() << "runs as test_sdk_gamebox_net_codec_key_unread, under the fault interposer";
    }
    const char* path = getenv("GAMEBOX_CODEC_KEY_FILE");
    ASSERT_TRUE(path && *path);
    Value v = Value::dictionary();
    v.set("a", Value("1"));
    EXPECT_FALSE(DecodeGzipBase64::codingJSON(v)) << "coded while the key file could not be read";
    auto body = DecodeGzipBase64::codingJSON(v);
    ASSERT_TRUE(body) << "the key file was not read again";
    std::string joined;
    for (const auto& entry : DecodeGzipBase64::getArray()) joined += entry;
    EXPECT_EQ(joined, gbtest::fileBytes(path).substr(0, 64)); // read here after the codec's first open
    EXPECT_EQ(DecodeGzipBase64::decodingJSON(*body), v);
}
