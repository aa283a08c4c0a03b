#include "sdk/gamebox/net/DecodeGzipBase64.h"

#include "engine/foundation/Inflate.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Utf8.h"
#include "platform/foundation/ReadFile.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace sdk::gamebox {

namespace {

using engine::appendUtf8;

// The documented test table (tests/servers/codec_key.txt); a platform with
// its own table names its file in GAMEBOX_CODEC_KEY_FILE.
constexpr char kTestTable[] = "UQrd1Hj8kJGqnpyFw9mhxVZSsMTBb+N7fRO6l0EPtvY/5AocWL3zKICaX2egu4Di";
constexpr size_t kTableSize = 64;
constexpr char kFailure[] = "JSON序列化失败----";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Settings {
    std::mutex mutex;
    bool loaded = false;
    // The key file named could not be read: it is read again at each use,
    // and meanwhile nothing is coded with another table.
    bool keyUnread = false;
    std::u16string table;
    size_t maxReply = size_t(16) << 20;
};

Settings& settings() {
    static Settings s;
    return s;
}

std::optional<std::u16string> tableFromText(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto units = DecodeGzipBase64::utf16(text);
    if (!units || units->size() != kTableSize) return std::nullopt;
    for (char16_t unit : *units)
        if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt; // an entry is one character
    return units;
}

// The key file's table, when one is named; the caller holds the lock.
void readKeyFile(Settings& s) {
    s.keyUnread = false;
    const char* path = getenv("GAMEBOX_CODEC_KEY_FILE");
    if (!path || !*path) return;
    auto text = platform::readFile(path);
    if (!text) {
        s.keyUnread = true;
        engine::log("GAMEBOX_CODEC_KEY_FILE: %s could not be read; requests fail until it can", path);
        return;
    }
    if (auto table = tableFromText(*text)) s.table = *table;
    else engine::log("GAMEBOX_CODEC_KEY_FILE: not a table of 64 characters; the test table stays");
}

// Reads the settings once (the key file again while it could not be read);
// the caller holds the lock.
void ensureLoaded(Settings& s) {
    if (s.loaded) {
        if (s.keyUnread) readKeyFile(s);
        return;
    }
    s.loaded = true;
    s.table = *tableFromText(kTestTable);
    readKeyFile(s);
    if (const char* mb = getenv("GAMEBOX_REPLY_MAX_MB"); mb && *mb) {
        char* end = nullptr;
        long value = strtol(mb, &end, 10);
        if (*end == '\0' && value >= 1 && value <= 1024) s.maxReply = size_t(value) << 20;
        else engine::log("GAMEBOX_REPLY_MAX_MB: not a number from 1 to 1024; 16 stays");
    }
}

std::u16string keyTable(size_t* maxReply = nullptr) {
    auto& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureLoaded(s);
    if (maxReply) *maxReply = s.maxReply;
    return s.keyUnread ? std::u16string() : s.table;
}

std::optional<std::string> gzipBytes(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int status = deflate(&z, Z_FINISH);
    size_t produced = out.size() - z.avail_out;
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

// Inflated bytes, or nothing (corrupt, truncated, or past the cap).
struct Inflated {
    std::unique_ptr<unsigned char, decltype(&free)> bytes{nullptr, &free};
    size_t length = 0;
    const char* data() const { return reinterpret_cast<const char*>(bytes.get()); }
};

// A reply's numbers text inflates to about 7 times its body (digits and
// "_"): a first buffer of 8 times is seldom grown and copied.
constexpr size_t kInflateHintRatio = 8;

std::optional<Inflated> inflateBytes(const std::string& body, size_t cap) {
    unsigned char* out = nullptr;
    Inflated inflated;
    int status = engine::inflateGrowing(reinterpret_cast<const unsigned char*>(body.data()), body.size(), &out,
                                        &inflated.length, body.size() * kInflateHintRatio + 64, cap);
    if (status != Z_OK) return std::nullopt;
    inflated.bytes.reset(out);
    return inflated;
}

// The bytes of a UTF-8 sequence from its first byte (1 for a stray byte).
size_t utf8Length(unsigned char b) { return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

bool validUtf8(const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + size;
    while (p < end) {
        // The numbers text is ASCII: eight bytes at a time while it is.
        while (end - p >= 8) {
            uint64_t word;
            memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        size_t n = utf8Length(*p);
        if (n == 1 || *p > 0xF4 || size_t(end - p) < n) return false;
        char32_t c = *p & (0x3F >> (n - 1));
        for (size_t i = 1; i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        p += n;
    }
    return true;
}

std::nullopt_t fail(const char* reason) {
    engine::log("%s%s", kFailure, reason);
    return std::nullopt;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The leading integer of a component: blanks, a sign, digits (stopping at
// the first other character, "_" included); none gives 0; held at the
// 32-bit limits. *stop is where the digits end.
int64_t componentValue(const char* at, const char* end, const char** stop) {
    // Most components are two or three digits and nothing else.
    if (end - at >= 4) {
        unsigned a = unsigned(at[0] - '0'), b = unsigned(at[1] - '0'), c = unsigned(at[2] - '0');
        bool three = c < 10;
        if (a < 10 && b < 10 && !(three && unsigned(at[3] - '0') < 10)) {
            // Two or three digits: chosen without a branch, as they alternate.
            int64_t two = a * 10 + b;
            *stop = at + 2 + three;
            return three ? two * 10 + c : two;
        }
    }
    while (at < end && isBlank(*at)) ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
    int64_t n = 0;
    for (; at < end && unsigned(*at - '0') < 10; ++at)
        if ((n = n * 10 + (*at - '0')) > int64_t(INT_MAX) + 1) n = int64_t(INT_MAX) + 1;
    *stop = at;
    n = negative ? -n : n;
    return n > INT_MAX ? INT_MAX : n;
}

} // namespace

std::optional<std::u16string> DecodeGzipBase64::utf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        }
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (extra < 0 || b > 0xF4 || end - p <= extra) return std::nullopt;
        char32_t c = b & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (p[i] & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        p += extra + 1;
    }
    return out;
}

std::string DecodeGzipBase64::base64Lines(const std::string& bytes) {
    std::string out;
    size_t chars = (bytes.size() + 2) / 3 * 4;
    out.reserve(chars + chars / 64 * 2);
    size_t column = 0;
    auto put = [&](char c) {
        if (column == 64) {
            out += "\r\n";
            column = 0;
        }
        out.push_back(c);
        ++column;
    };
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    if (size_t rest = bytes.size() - i; rest > 0) {
        uint32_t v = uint32_t(b[i]) << 16 | (rest == 2 ? uint32_t(b[i + 1]) << 8 : 0);
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::optional<std::string> DecodeGzipBase64::base64Strict(const std::string& text) {
    static const auto table = [] {
        std::array<int8_t, 256> t;
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
        return t;
    }();
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::string();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t quads = text.size() / 4;
    std::string out(quads * 3, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Every quad but the last has four characters of the alphabet (a
    // character outside it reads as -1).
    for (size_t q = 0; q + 1 < quads; ++q, in += 4, o += 3) {
        int8_t a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
        if ((a | b | c | d) < 0) return std::nullopt;
        uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        o[0] = uint8_t(v >> 16);
        o[1] = uint8_t(v >> 8);
        o[2] = uint8_t(v);
    }
    // The last quad may end in one or two "=" ('=' only at the very end).
    size_t padding = in[3] == '=' ? (in[2] == '=' ? 2 : 1) : 0;
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) {
        if (j >= 4 - padding) {
            v <<= 6;
            continue;
        }
        int8_t d = table[in[j]];
        if (d < 0) return std::nullopt;
        v = (v << 6) | uint32_t(d);
    }
    o[0] = uint8_t(v >> 16);
    o[1] = uint8_t(v >> 8);
    o[2] = uint8_t(v);
    out.resize(out.size() - padding);
    return out;
}

std::optional<std::string> DecodeGzipBase64::codingJSON(const platform::Value& value) {
    if (value.type() != platform::Value::Type::Dictionary && value.type() != platform::Value::Type::Array)
        return fail("the value is neither a dictionary nor an array");
    std::string json = value.toJson();
    if (json.empty()) return fail("the value cannot be written as JSON");
    std::string base64 = base64Lines(json);
    std::u16string table = keyTable();
    if (table.empty()) return fail("the codec key file could not be read");
    // Each number has at most 6 digits (a unit plus a key unit).
    std::string text(base64.size() * 7 + 2, '\0');
    char* out = text.data();
    *out++ = 'x';
    for (size_t i = 0; i < base64.size(); ++i) {
        if (i) *out++ = '_';
        uint32_t sum = uint32_t(static_cast<unsigned char>(base64[i])) + table[i % kTableSize];
        out = std::to_chars(out, text.data() + text.size(), sum).ptr;
    }
    *out++ = 'y';
    text.resize(size_t(out - text.data()));
    auto body = gzipBytes(text);
    FAIL_IF(!body, std::nullopt, "gzip of a request body failed");
    return body;
}

std::optional<platform::Value> DecodeGzipBase64::decodingJSON(const std::string& body) {
    size_t cap = 0;
    std::u16string table = keyTable(&cap);
    if (table.empty()) return fail("the codec key file could not be read");
    if (body.empty()) return fail("empty reply");
    auto inflated = inflateBytes(body, cap);
    if (!inflated) return fail("the reply does not inflate");
    const char* text = inflated->data();
    const size_t size = inflated->length;
    if (!validUtf8(text, size)) return fail("the reply text is not UTF-8");
    if (size == 0) return fail("the reply text is empty");
    // Drop the first and the last UTF-16 unit. The numbers are ASCII, so the
    // text is read as bytes. A character outside the BMP is two units: as
    // the first one it leaves its second unit ahead of the first number,
    // which then reads as 0; as the last one it leaves its first unit after
    // every digit of the last number, which changes nothing read.
    size_t firstBytes = utf8Length(static_cast<unsigned char>(text[0]));
    size_t lastBytes = 1;
    while (lastBytes < size && (static_cast<unsigned char>(text[size - lastBytes]) & 0xC0) == 0x80)
        ++lastBytes;
    if (firstBytes == size && firstBytes < 4) return fail("the reply text is one character");
    const char* at = text + firstBytes;
    const char* end = firstBytes == size ? at : text + size - lastBytes;
    bool firstJunk = firstBytes == 4;
    // One unit per number, and numbers may be empty: at most one more than
    // the bytes.
    std::string base64(size_t(end - at) + 1, '\0');
    char* unitOut = base64.data();
    for (size_t index = 0;; ++index) {
        const char* stop = at;
        int64_t n = (index == 0 && firstJunk) ? 0 : componentValue(at, end, &stop);
        while (stop < end && *stop != '_') ++stop; // whatever follows the digits
        uint16_t unit = uint16_t((n - table[index % kTableSize]) & 0xFFFF);
        // Only the Base64 alphabet may follow; any other unit fails there.
        if (unit >= 0x80) return fail("the reply's Base64 text has a foreign character");
        *unitOut++ = char(unit);
        if (stop == end) break;
        at = stop + 1;
    }
    base64.resize(size_t(unitOut - base64.data()));
    auto json = base64Strict(base64);
    if (!json) return fail("the reply's Base64 text does not decode");
    std::string error;
    auto value = platform::Value::fromJson(*json, "reply", &error);
    if (!value) return fail(error.c_str());
    return value;
}

std::optional<platform::Value> DecodeGzipBase64::rez_decodingJSON(const std::string& body) {
    size_t cap = 0;
    keyTable(&cap);
    if (body.empty()) return std::nullopt;
    auto inflated = inflateBytes(body, cap);
    if (!inflated || inflated->length == 0) return std::nullopt;
    std::string error;
    auto value = platform::Value::fromJson(std::string(inflated->data(), inflated->length), "reply", &error);
    if (!value) return fail(error.c_str());
    return value;
}

std::vector<std::string> DecodeGzipBase64::getArrayFromStr(const std::string& text) {
    std::vector<std::string> out;
    auto units = utf16(text);
    if (!units) return out;
    for (char16_t unit : *units) {
        std::string one;
        appendUtf8(unit, &one); // a half of a pair as its three-byte form
        out.push_back(std::move(one));
    }
    return out;
}

std::vector<std::string> DecodeGzipBase64::getArray() {
    std::vector<std::string> out;
    for (char16_t unit : keyTable()) {
        std::string one;
        appendUtf8(unit, &one);
        out.push_back(std::move(one));
    }
    return out;
}

bool DecodeGzipBase64::loadKeyTable(const std::string& path) {
    auto& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureLoaded(s);
    if (path.empty()) {
        s.table = *tableFromText(kTestTable);
        s.keyUnread = false;
        return true;
    }
    auto text = platform::readFile(path);
    auto table = text ? tableFromText(*text) : std::nullopt;
    FAIL_IF(!table, false, "the codec key file is not a table of 64 characters");
    s.table = *table;
    s.keyUnread = false;
    return true;
}

void DecodeGzipBase64::setMaxReplyBytes(size_t bytes) {
    auto& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureLoaded(s);
    s.maxReply = bytes;
}

size_t DecodeGzipBase64::maxReplyBytes() {
    size_t cap = 0;
    keyTable(&cap);
    return cap;
}

} // namespace sdk::gamebox
