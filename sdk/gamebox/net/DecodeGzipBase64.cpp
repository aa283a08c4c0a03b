#include "sdk/gamebox/net/DecodeGzipBase64.h"

#include "engine/foundation/Inflate.h"
#include "engine/foundation/Log.h"
#include "platform/foundation/ReadFile.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace sdk::gamebox {

namespace {

// The documented test table (tests/servers/codec_key.txt); a platform with
// its own table names its file in GAMEBOX_CODEC_KEY_FILE.
constexpr char kTestTable[] = "UQrd1Hj8kJGqnpyFw9mhxVZSsMTBb+N7fRO6l0EPtvY/5AocWL3zKICaX2egu4Di";
constexpr size_t kTableSize = 64;
constexpr char kFailure[] = "JSON序列化失败----";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Settings {
    std::mutex mutex;
    bool loaded = false;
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

// Reads the settings once; the caller holds the lock.
void ensureLoaded(Settings& s) {
    if (s.loaded) return;
    s.loaded = true;
    s.table = *tableFromText(kTestTable);
    if (const char* path = getenv("GAMEBOX_CODEC_KEY_FILE"); path && *path) {
        auto text = platform::readFile(path);
        auto table = text ? tableFromText(*text) : std::nullopt;
        if (table) s.table = *table;
        else engine::log("GAMEBOX_CODEC_KEY_FILE: not a table of 64 characters; the test table stays");
    }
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
    return s.table;
}

void appendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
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
std::optional<std::string> inflateBytes(const std::string& body, size_t cap) {
    unsigned char* out = nullptr;
    size_t length = 0;
    int status = engine::inflateGrowing(reinterpret_cast<const unsigned char*>(body.data()), body.size(), &out,
                                        &length, body.size() * 4 + 64, cap);
    if (status != Z_OK) return std::nullopt;
    std::string text(reinterpret_cast<char*>(out), length);
    free(out);
    return text;
}

std::nullopt_t fail(const char* reason) {
    engine::log("%s%s", kFailure, reason);
    return std::nullopt;
}

bool isBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The leading integer of a component: blanks, a sign, digits; none gives 0;
// held at the 32-bit limits.
int64_t componentValue(const char16_t* at, const char16_t* end) {
    while (at < end && isBlank(*at)) ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
    int64_t n = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
        if ((n = n * 10 + (*at - '0')) > int64_t(INT_MAX) + 1) n = int64_t(INT_MAX) + 1;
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
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) {
            unsigned char c = static_cast<unsigned char>(text[i + j]);
            if (last && j >= 4 - padding) {
                v <<= 6; // '=' only at the very end
                continue;
            }
            int8_t d = table[c];
            if (d < 0) return std::nullopt;
            v = (v << 6) | uint32_t(d);
        }
        out.push_back(char(v >> 16));
        if (!last || padding < 2) out.push_back(char((v >> 8) & 0xFF));
        if (!last || padding < 1) out.push_back(char(v & 0xFF));
    }
    return out;
}

std::optional<std::string> DecodeGzipBase64::codingJSON(const platform::Value& value) {
    if (value.type() != platform::Value::Type::Dictionary && value.type() != platform::Value::Type::Array)
        return fail("the value is neither a dictionary nor an array");
    std::string json = value.toJson();
    if (json.empty()) return fail("the value cannot be written as JSON");
    std::string base64 = base64Lines(json);
    std::u16string table = keyTable();
    std::string text;
    text.reserve(base64.size() * 4 + 2);
    text.push_back('x');
    char digits[16];
    for (size_t i = 0; i < base64.size(); ++i) {
        if (i) text.push_back('_');
        uint32_t sum = uint32_t(static_cast<unsigned char>(base64[i])) + table[i % kTableSize];
        int n = snprintf(digits, sizeof digits, "%u", sum);
        text.append(digits, size_t(n));
    }
    text.push_back('y');
    auto body = gzipBytes(text);
    FAIL_IF(!body, std::nullopt, "gzip of a request body failed");
    return body;
}

std::optional<platform::Value> DecodeGzipBase64::decodingJSON(const std::string& body) {
    size_t cap = 0;
    std::u16string table = keyTable(&cap);
    if (body.empty()) return fail("empty reply");
    auto inflated = inflateBytes(body, cap);
    if (!inflated) return fail("the reply does not inflate");
    auto text = utf16(*inflated);
    if (!text) return fail("the reply text is not UTF-8");
    if (text->size() < 2) return fail("the reply text is too short");
    // Between the first and the last character: numbers split at "_".
    std::string base64;
    const char16_t* at = text->data() + 1;
    const char16_t* end = text->data() + text->size() - 1;
    for (size_t index = 0;; ++index) {
        const char16_t* stop = at;
        while (stop < end && *stop != u'_') ++stop;
        uint16_t unit = uint16_t((componentValue(at, stop) - table[index % kTableSize]) & 0xFFFF);
        // Only the Base64 alphabet may follow; any other unit fails there.
        if (unit >= 0x80) return fail("the reply's Base64 text has a foreign character");
        base64.push_back(char(unit));
        if (stop == end) break;
        at = stop + 1;
    }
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
    if (!inflated || inflated->empty()) return std::nullopt;
    std::string error;
    auto value = platform::Value::fromJson(*inflated, "reply", &error);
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
        return true;
    }
    auto text = platform::readFile(path);
    auto table = text ? tableFromText(*text) : std::nullopt;
    FAIL_IF(!table, false, "the codec key file is not a table of 64 characters");
    s.table = *table;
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
