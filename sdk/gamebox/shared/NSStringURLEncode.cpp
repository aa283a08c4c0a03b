/*
 * Turns text, account data and the clock into the strings the SDK uses: digests, escapes, signed
 * queries, order numbers and model names, and checks typed text against patterns. The time, random
 * and key helpers each ask a replaceable override first and only then the system or the
 * environment. The signed query brings these together: it reads the open account and the shared
 * record, takes the time, and hashes the name and time with the key.
 */
#include "sdk/gamebox/shared/NSStringURLEncode.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/TextValues.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <sys/random.h>
#include <sys/utsname.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace sdk::gamebox {

namespace {

constexpr char kTestSignKey[] = "sdk_Test!";

// The overrides sit in function-local statics, built at first use, so they do not depend on the
// order in which source files initialise.
std::function<double()>& clockOverride() {
    static std::function<double()> clock;
    return clock;
}
std::function<uint32_t()>& randomOverride() {
    static std::function<uint32_t()> random;
    return random;
}
std::string& signKeyOverride() {
    static std::string key;
    return key;
}

double now() {
    if (clockOverride()) return clockOverride()();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

uint32_t randomNumber() {
    if (randomOverride()) return randomOverride()();
    uint32_t r = 0;
    // A signal can interrupt the draw, which then returns -1; the loop asks again until all four
    // bytes have come.
    while (getrandom(&r, sizeof r, 0) != ssize_t(sizeof r)) {
    }
    return r;
}

// The override wins, then the environment variable, then the default. An empty variable counts as
// unset, so the key is never empty.
std::string webSignKey() {
    if (!signKeyOverride().empty()) return signKeyOverride();
    const char* set = getenv("GAMEBOX_WEB_SIGN_KEY");
    if (set && *set) return set;
    return kTestSignKey;
}

// The format does the rounding: "%.0f" turns 12.6 into "13". Output beyond 63 characters would be
// cut to fit the buffer.
std::string formatRounded(const char* format, double value) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string text(const std::optional<platform::Value>& value) { return platform::description(value); }

// Whole-text match with ICU, its work bounded: a pattern that backtracks on
// a long input gives false instead of hanging.
bool matches(const char* pattern, const std::string& input) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), 0, status);
    if (U_FAILURE(status)) {
        engine::log("pattern does not compile: %s", u_errorName(status));
        return false;
    }
    // The matcher keeps a reference to this string and does not copy it, so it must live until
    // matching is over.
    icu::UnicodeString subject = icu::UnicodeString::fromUTF8(input);
    matcher.reset(subject);
    matcher.setTimeLimit(2000, status); // about 2 s of matching at most
    // matches() asks for the whole input, so a pattern without "^" and "$", such as the e-mail
    // one, is anchored too. Running out of time sets a failure status, which the return below
    // turns into false.
    bool found = matcher.matches(status);
    return U_SUCCESS(status) && found;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBlankOrNewline(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Moves two indexes inwards while `drop` accepts the byte at each: " ab " gives start 1, end 3 and
// so "ab". Text made up of dropped bytes leaves them equal and gives "". Both predicates accept
// ASCII only, so a multi-byte UTF-8 character is never split.
std::string trim(const std::string& text, bool (*drop)(char)) {
    size_t start = 0, end = text.size();
    while (start < end && drop(text[start])) ++start;
    while (end > start && drop(text[end - 1])) --end;
    return text.substr(start, end - start);
}

} // namespace

std::string NSStringURLEncode::md5String(const std::string& text) {
    // Going through c_str() ends the view at the first zero byte, so bytes after it do not change
    // the digest.
    return platform::md5Hex(std::string_view(text.c_str()), platform::HexCase::Lower);
}

std::string NSStringURLEncode::stringFromBytes(const unsigned char* bytes, int32_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    if (!bytes || length < 1) return out;
    for (int32_t i = 0; i < length; ++i) {
        // The high half comes first: 0x3c gives kHex[3] and kHex[12], "3c".
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    return out;
}

std::string NSStringURLEncode::URLEncodedString(const std::string& input) {
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the converter on every way out, the early return included.
    std::unique_ptr<UConverter, void (*)(UConverter*)> gb(ucnv_open("gb18030", &status), ucnv_close);
    FAIL_IF(U_FAILURE(status), std::string(), "no GB 18030 converter: %s", u_errorName(status));
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(input);
    std::string out;
    char bytes[16];
    for (int32_t i = 0; i < units.length();) {
        // Steps by code point, not by UTF-16 unit, so a surrogate pair reaches the converter
        // whole. A space becomes "%20", and U+4E2D, whose bytes are D6 D0, becomes "%D6%D0".
        UChar32 c = units.char32At(i);
        int32_t next = units.moveIndex32(i, 1);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            out.push_back(char(c));
        } else {
            // Cleared for each character, because ICU calls do nothing when handed a failed
            // status: one character that failed would silence the ones after it. A failed
            // character itself adds nothing to the output.
            status = U_ZERO_ERROR;
            int32_t n = ucnv_fromUChars(gb.get(), bytes, sizeof bytes, units.getBuffer() + i, next - i, &status);
            if (U_SUCCESS(status))
                for (int32_t b = 0; b < n; ++b) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    unsigned char byte = static_cast<unsigned char>(bytes[b]);
                    out += '%';
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
                }
        }
        i = next;
    }
    return out;
}

bool NSStringURLEncode::isEmptyOrWhitespace(const std::optional<std::string>& text) {
    return !text || trim(*text, isBlank).empty();
}

std::string NSStringURLEncode::trimmedWhitespaceString(const std::string& text) { return trim(text, isBlank); }

std::string NSStringURLEncode::trimmedWhitespaceAndNewlineString(const std::string& text) {
    return trim(text, isBlankOrNewline);
}

// One matching pattern is enough. "01012345678" passes by the last one, as 0, 10 and eight digits;
// "010-12345678" fails, since no pattern takes a separator.
bool NSStringURLEncode::isTelephone(const std::string& text) {
    static const char* const kPatterns[] = {
        "^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$",
        "^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\\d)\\d{7}$",
        "^1(3[0-2]|5[256]|8[56])\\d{8}$",
        "^1((33|53|8[09])[0-9]|349)\\d{7}$",
        "^0(10|2[0-5789]|\\d{3})\\d{7,8}$",
    };
    for (const char* pattern : kPatterns)
        if (matches(pattern, text)) return true;
    return false;
}

bool NSStringURLEncode::isEmail(const std::string& text) {
    // RFC 5322 addresses in the widely published lower-case form: dot atoms
    // or a quoted local part; host labels or an address literal.
    static const char* const kEmail =
        "(?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "|\"(?:[\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x21\\x23-\\x5b\\x5d-\\x7f]|\\\\[\\x01-\\x09\\x0b\\x0c\\x0e-\\x7f])*\")"
        "@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?"
        "|\\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
        "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:"
        "(?:[\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x21-\\x5a\\x53-\\x7f]|\\\\[\\x01-\\x09\\x0b\\x0c\\x0e-\\x7f])+)\\])";
    // The pattern lists lower-case letters only, so the text is folded first. The root locale
    // keeps "I" folding to "i" even where the device's language, such as Turkish, has another
    // rule.
    icu::UnicodeString lower = icu::UnicodeString::fromUTF8(text);
    lower.toLower(icu::Locale::getRoot());
    std::string folded;
    lower.toUTF8String(folded);
    return matches(kEmail, folded);
}

// True for 6 to 20 characters with at least one digit and one ASCII letter: "abc123" gives true,
// "abcdef" and "ab12" give false.
bool NSStringURLEncode::isWeakPswd(const std::string& text) {
    return matches("^(?=.*\\d.*)(?=.*[a-zA-Z].*).{6,20}$", text);
}

bool NSStringURLEncode::isSignWithUserName(const std::string& sign, const std::string& userName,
                                           const std::string& appkey, const std::string& sinceTime) {
    // The comparison is exact and md5String writes lower case, so the same digest in upper case
    // gives false.
    return sign == md5String("username=" + userName + "&appkey=" + appkey + "&logintime=" + sinceTime);
}

std::string NSStringURLEncode::getWebViewURLArgument() {
    // The open session's account: a page opened under it names its player.
    const AccountSession::Account& account = AccountSession::account();
    std::string name = text(account.userName), sid = text(account.sid),
                game = text(ShareVale::sharedInstance().gameID());
    // Read once for both the sign and the query: two readings could fall in different seconds, and
    // the digest would no longer fit the logintime sent.
    std::string time = formatRounded("%.0f", now());
    // The same layout as in isSignWithUserName, which accepts this sign given the same name, key
    // and time; a change to one needs the other.
    std::string sign = md5String("username=" + name + "&appkey=" + webSignKey() + "&logintime=" + time);
    return "?gid=" + game + "&gameid=" + game + "&sid=" + sid + "&username=" + name + "&logintime=" + time +
           "&sign=" + sign + "&device=ios";
}

std::string NSStringURLEncode::getOrderNumber() {
    std::string millis = formatRounded("%.f", now() * 1000.0);
    uint32_t r = randomNumber();
    // The sum wraps in 32 bits before the remainder: 4294967295 gives 999 and 0 gives 1000. The
    // suffix is not padded, so the length of the order number varies.
    long suffix = long((uint32_t(r + 1000u)) % 10000u);
    return millis + std::to_string(suffix);
}

bool NSStringURLEncode::isNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

// The 0 is a fill flag without a width, so this prints the same text as "%.0f".
std::string NSStringURLEncode::getNowTimeTimestamp() { return formatRounded("%0.f", now()); }

void NSStringURLEncode::setClockForTesting(std::function<double()> clock) { clockOverride() = std::move(clock); }
void NSStringURLEncode::setRandomForTesting(std::function<uint32_t()> random) { randomOverride() = std::move(random); }
void NSStringURLEncode::setWebSignKeyForTesting(const std::string& key) { signKeyOverride() = key; }

std::string DeveicePlatform::platformFor(const std::string& machine) {
    // Starting rfind at position 0 tests the beginning alone, without searching the rest of the
    // text.
    auto starts = [&](const char* prefix) { return machine.rfind(prefix, 0) == 0; };
    if (starts("iPhone3")) return "iPhone 4";
    if (machine == "iPhone4,1") return "iPhone 4S";
    if (machine == "iPhone5,1" || machine == "iPhone5,2") return "iPhone 5";
    if (machine == "iPhone5,3" || machine == "iPhone5,4") return "iPhone 5C";
    if (starts("iPhone6")) return "iPhone 5S";
    if (machine == "iPhone7,1") return "iPhone 6 Plus";
    if (machine == "iPhone7,2") return "iPhone 6";
    if (machine == "i386" || machine == "x86_64") return "Simulator";
    // An identifier not listed above, such as "iPhone8,1", comes back unchanged.
    return machine;
}

std::string DeveicePlatform::platform() {
    utsname name{};
    if (uname(&name) != 0) return {};
    return platformFor(name.machine);
}

std::string logDescription(const platform::Value& value) { return platform::description(value); }

} // namespace sdk::gamebox
