// Text, sign and device utilities checked against Python: hashlib's MD5,
// quote() of GB 18030 bytes, the telephone and password patterns under
// Python's re, and the web-page sign recomputed there.

#include "PrivateHome.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "tests/sdk-gamebox-shared/PlayedSession.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

using platform::Value;
using sdk::gamebox::DeveicePlatform;
using sdk::gamebox::NSStringURLEncode;
using sdk::gamebox::ShareVale;

namespace {

// Returns what the program printed, with the newline print() adds, which is why callers append
// "\n" to their own side. The arguments start at sys.argv[1]. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::string python(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = testsupport::spawn(argv);
    EXPECT_EQ(run.status, 0) << program;
    return run.out;
}

} // namespace

TEST(Utilities, Md5AndHexAgainstHashlib) {
    for (std::string text : {"", "a", "username=x&appkey=y&logintime=1", "中文密码"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NSStringURLEncode::md5String(text) + "\n",
                  python("import hashlib,sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest())", {text}));
    }
    // The text ends at its first NUL: of these five bytes only "ab" is hashed.
    EXPECT_EQ(NSStringURLEncode::md5String(std::string("ab\0cd", 5)), NSStringURLEncode::md5String("ab"));
    // The byte 0x00 must give two digits, "00", so a small byte keeps its leading zero; a negative
    // length gives an empty text, as zero does.
    const unsigned char bytes[] = {0x00, 0xab, 0xff};
    EXPECT_EQ(NSStringURLEncode::stringFromBytes(bytes, 3), "00abff");
    EXPECT_EQ(NSStringURLEncode::stringFromBytes(bytes, 0), "");
    EXPECT_EQ(NSStringURLEncode::stringFromBytes(bytes, -1), "");
}

// quote() leaves "~" as it is, hence the replace to %7E on the Python side. The last check has a
// fixed text instead: the character's bytes are 94 39 FC 36, and quote() would write 39 and 36 as
// the digits they stand for in ASCII, giving %949%FC6.
TEST(Utilities, UrlEncodingAgainstPythonQuoteOfGb18030) {
    for (std::string text : {"中文 a", "a~b", "x-y_z.0&=?/", "\xE2\x82\xAC"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NSStringURLEncode::URLEncodedString(text) + "\n",
                  python("import sys,urllib.parse; s=sys.argv[1]; "
                         "print(urllib.parse.quote(s.encode('gb18030'), safe='-_.').replace('~', '%7E'))",
                         {text}));
    }
    // Every byte of a character is escaped, also GB 18030's ASCII-range
    // bytes inside a four-byte sequence, which quote() of the bytes keeps.
    EXPECT_EQ(NSStringURLEncode::URLEncodedString("\xF0\x9F\x98\x80"), "%94%39%FC%36");
}

TEST(Utilities, PatternsAgainstPythonRe) {
    const std::vector<std::string> cases = {"13812345678", "12812345678", "01012345678", "0101234567",
                                            "1381234567",  "138123456789", "abc123",    "abcdef",
                                            "123456",      "ab1",          "abc123abc123abc123abc", "15912345678",
                                            "",            "13812345678\n"};
    // One Python run judges all cases. The separator follows each case, the last too, so the split
    // leaves one empty piece at the end, which [:-1] drops, while the empty case still gets its
    // own line.
    std::string joined;
    for (const auto& c : cases) joined += c + "\x1f";
    // fullmatch matters for the case that ends in a newline: "$" alone would accept the number
    // before it. Each line holds two digits, telephone then password: 13812345678 gives "1 0",
    // since it has no letter.
    std::string expected = python(
        "import re,sys\n"
        "tel=[r'^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$', r'^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\\d)\\d{7}$',"
        " r'^1(3[0-2]|5[256]|8[56])\\d{8}$', r'^1((33|53|8[09])[0-9]|349)\\d{7}$', r'^0(10|2[0-5789]|\\d{3})\\d{7,8}$']\n"
        "pw=r'^(?=.*\\d.*)(?=.*[a-zA-Z].*).{6,20}$'\n"
        "for s in sys.argv[1].split('\\x1f')[:-1]:\n"
        "  t=any(re.fullmatch(p, s, re.ASCII) for p in tel); w=re.fullmatch(pw, s, re.ASCII) is not None\n"
        "  print(int(t), int(w))\n",
        {joined});
    std::string ours;
    for (const auto& c : cases)
        ours += std::to_string(NSStringURLEncode::isTelephone(c)) + " " +
                std::to_string(NSStringURLEncode::isWeakPswd(c)) + "\n";
    EXPECT_EQ(ours, expected);
    // Fixed answers, independent of the patterns copied into the Python program. 01012345678 is a
    // landline: 0, area code 10, eight digits. isWeakPswd is true for a text that meets the
    // password pattern, 6 to 20 characters with a letter and a digit, so true does not mean weak.
    EXPECT_TRUE(NSStringURLEncode::isTelephone("13812345678"));
    EXPECT_FALSE(NSStringURLEncode::isTelephone("12812345678"));
    EXPECT_TRUE(NSStringURLEncode::isTelephone("01012345678"));
    EXPECT_TRUE(NSStringURLEncode::isWeakPswd("abc123"));
    EXPECT_FALSE(NSStringURLEncode::isWeakPswd("abcdef"));
    EXPECT_FALSE(NSStringURLEncode::isWeakPswd("123456"));
}

TEST(Utilities, EmailSamples) {
    // The C++ escapes hide what is tested: the first quoted row holds one backslash before its
    // blank, the second none. The address in brackets is checked by value too, so 300 fails as an
    // octet.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"user@example.com", true},
        {"First.Last@Example.CO.uk", true},
        {"a+b_c!#$%&'*/=?^`{|}~-@x.io", true},
        {"\"quoted\\ name\"@example.com", true}, // a blank only escaped
        {"\"quoted name\"@example.com", false},
        {"user@[192.168.0.1]", true},
        {"user@localhost", false},
        {"user@-bad.com", false},
        {"user.@example.com", false},
        {"user@example..com", false},
        {"no-at-sign", false},
        {"user@[300.1.1.1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NSStringURLEncode::isEmail(c.text), c.valid);
    }
    // A long hostile text ends (the matcher's time limit), never hangs.
    std::string hostile = "a@" + std::string(5000, 'a') + "!";
    EXPECT_FALSE(NSStringURLEncode::isEmail(hostile));
}

// A newline is no whitespace to isEmptyOrWhitespace or trimmedWhitespaceString, which take blanks
// and tabs; only the trim with Newline in its name removes it. An absent text counts as empty.
TEST(Utilities, TrimsAndNumbers) {
    EXPECT_TRUE(NSStringURLEncode::isEmptyOrWhitespace(std::nullopt));
    EXPECT_TRUE(NSStringURLEncode::isEmptyOrWhitespace(std::string(" \t ")));
    EXPECT_FALSE(NSStringURLEncode::isEmptyOrWhitespace(std::string(" \n")));
    EXPECT_EQ(NSStringURLEncode::trimmedWhitespaceString(" \ta b\n"), "a b\n");
    EXPECT_EQ(NSStringURLEncode::trimmedWhitespaceAndNewlineString("\r\n a b \n"), "a b");
    // Digits and dots pass in whatever arrangement, even a lone dot; a sign, a letter or an empty
    // text does not. A true answer therefore does not promise that the text can be converted.
    struct Case {
        const char* text;
        bool number;
    } cases[] = {{"", false}, {"12a", false}, {"12.50", true}, {".", true}, {"1.2.3", true}, {"-1", false}};
    for (const auto& c : cases) EXPECT_EQ(NSStringURLEncode::isNumber(c.text), c.number) << c.text;
}

TEST(Utilities, WebQueryOrderNumberAndTimestamp) {
    gbtest::Scratch scratch;
    gbtest::useDefaultsIn(scratch);
    NSStringURLEncode::setApplicationBundlePath(scratch / "none");
    ShareVale::distroyInstance();
    auto& share = ShareVale::sharedInstance();
    // The session supplies the query's username and sid, so it begins only after the defaults
    // point into the scratch directory.
    gbtest::playAs("player一", "", "s-42");
    share.setGameID(Value("g7"));
    // The fraction .623 tells rounding from truncation: the query and the timestamp must both say
    // 1600000001, not 1600000000.
    NSStringURLEncode::setClockForTesting([] { return 1600000000.623; });
    NSStringURLEncode::setWebSignKeyForTesting("Ab*Cd&Ef!");
    std::string query = NSStringURLEncode::getWebViewURLArgument();
    // The program splits the query without unquoting it, so the name must stand there unescaped.
    // It recomputes the sign from the query's own username and logintime with the key set above.
    std::string checked = python(
        "import hashlib,sys,urllib.parse\n"
        "q=sys.argv[1]; assert q.startswith('?')\n"
        "p=dict(x.split('=',1) for x in q[1:].split('&'))\n"
        "s=hashlib.md5(('username=%s&appkey=%s&logintime=%s' % (p['username'], sys.argv[2], p['logintime']))"
        ".encode()).hexdigest()\n"
        "print(p['gid'], p['gameid'], p['sid'], p['username'], p['logintime'], p['device'], s == p['sign'])\n",
        {query, "Ab*Cd&Ef!"});
    EXPECT_EQ(checked, "g7 g7 s-42 player一 1600000001 ios True\n");
    EXPECT_EQ(NSStringURLEncode::getNowTimeTimestamp(), "1600000001");

    NSStringURLEncode::setClockForTesting([] { return 1600000000.123; });
    // The order number is 13 digits of milliseconds and (r + 1000) % 10000 without padding. 0
    // gives 1000 and 8999 gives 9999, but 9000 gives a single 0, hence the least length of 14.
    // 4294967295 + 1000 wraps at 32 bits to 999.
    for (uint32_t r : {0u, 8999u, 9000u, 4294967295u, 123456789u}) {
        NSStringURLEncode::setRandomForTesting([r] { return r; });
        std::string number = NSStringURLEncode::getOrderNumber();
        SCOPED_TRACE(number);
        EXPECT_EQ(number.substr(0, 13), "1600000000123");
        EXPECT_GE(number.size(), 14u);
        EXPECT_LE(number.size(), 17u);
        EXPECT_EQ(number.substr(13), std::to_string((uint32_t(r + 1000u)) % 10000u));
    }
    // The clock, random source, key and bundle path are static and would reach the tests that run
    // later in this process, so they are put back here.
    NSStringURLEncode::setRandomForTesting(nullptr);
    NSStringURLEncode::setClockForTesting(nullptr);
    NSStringURLEncode::setWebSignKeyForTesting("");
    NSStringURLEncode::setApplicationBundlePath("");
    ShareVale::distroyInstance();
}

// A machine the table does not list comes back unchanged, as iPhone4,2 does. The host's own name
// is therefore compared through platformFor, which holds on whatever machine runs the test.
TEST(Utilities, PlatformTableAndLogLayout) {
    struct Case {
        const char* machine;
        const char* model;
    } cases[] = {{"iPhone3,1", "iPhone 4"}, {"iPhone4,1", "iPhone 4S"},   {"iPhone5,2", "iPhone 5"},
                 {"iPhone5,4", "iPhone 5C"}, {"iPhone6,1", "iPhone 5S"},  {"iPhone7,1", "iPhone 6 Plus"},
                 {"iPhone7,2", "iPhone 6"},  {"i386", "Simulator"},       {"x86_64", "Simulator"},
                 {"aarch64", "aarch64"},     {"iPhone4,2", "iPhone4,2"}};
    for (const auto& c : cases) EXPECT_EQ(DeveicePlatform::platformFor(c.machine), c.model) << c.machine;
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(DeveicePlatform::platform(), DeveicePlatform::platformFor(name.machine));

    Value a = Value::dictionary();
    a.set("a", Value("1"));
    EXPECT_EQ(sdk::gamebox::logDescription(a), "{\n\ta : 1\n}");
    EXPECT_EQ(sdk::gamebox::logDescription(Value::dictionary()), "{\n}");
    EXPECT_EQ(sdk::gamebox::logDescription(Value::array()), "[\n]");
    // A nested container is not indented further: only its opening brace gets the array's tab,
    // while its entry keeps one tab and its closing brace none. A comma follows each element but
    // the last.
    Value two = Value::array();
    two.append(Value(int64_t(1)));
    two.append(a);
    EXPECT_EQ(sdk::gamebox::logDescription(two), "[\n\t1,\n\t{\n\ta : 1\n}\n]");
}
