// Property lists nested far too deep or holding U+0000 in a string, read
// through jsb.FileUtils: refused with one line before libplist builds a tree
// (it recurses per level, and aborts reading such a string), XML and binary
// alike, whatever comments, CDATA or attributes try to hide.

#include "EngineBindingsFixture.h"
#include "tests/support/PlistDocuments.h"

#include <algorithm>
#include <functional>

namespace {

using namespace testsupport;

class PlistDepthTest : public EngineBindingsTest {
protected:
    void SetUp() override {
        EngineBindingsTest::SetUp();
        eval("var fu = jsb.FileUtils.getInstance(); var dir = " + literal(dir + "/") + ";");
    }
};

// The levels that are read back (up to 512, beyond what a script value
// holds) are checked on the reader itself in the files tests.
TEST_F(PlistDepthTest, DocumentsLibplistCannotTakeAreRefusedBeforeItReadsThem) {
    struct Case {
        const char* name;
        std::function<std::string()> make;
        bool dicts; // read as a map, else as a vector
        const char* line;
    };
    const char* tooDeep = "property list nests deeper than 512 levels";
    const char* malformed = "property list is malformed or holds U+0000 in a string";
    const Case cases[] = {
        {"xml-arrays-200000", [] { return xmlNested(200000, false); }, false, tooDeep},
        {"xml-dicts-200000", [] { return xmlNested(200000, true); }, true, tooDeep},
        {"xml-arrays-513", [] { return xmlNested(513, false); }, false, tooDeep},
        // Closing tags that libplist does not read must not lower the count.
        {"xml-comments", [] { return xmlNested(600, false, "<!-- </array> -->"); }, false, tooDeep},
        {"xml-cdata", [] { return xmlNested(600, false, "<string><![CDATA[</array>]]></string>"); }, false, tooDeep},
        {"xml-attributes",
         [] { return xmlPlist(repeat("<array a=\"></array>\" b='></array>'>", 600) + repeat("</array>", 600)); },
         false, tooDeep},
        {"xml-instructions", [] { return xmlNested(600, false, "<?pi </array> ?>"); }, false, tooDeep},
        {"binary-arrays-200000", [] { return binaryNested(200000, false); }, false, tooDeep},
        {"binary-dicts-100000", [] { return binaryNested(100000, true); }, true, tooDeep},
        {"binary-arrays-513", [] { return binaryNested(513, false); }, false, tooDeep},
        // Each level twice: libplist would copy 2^100 objects.
        {"binary-shared-100", [] { return binaryNested(100, false, true); }, false,
         "binary property list repeats shared containers past its object limit"},
        {"binary-cycle", [] { return binaryPlist({container(0xA, {1}), container(0xA, {0})}); }, false, malformed},
        // libplist aborts when it reads a string or key holding U+0000.
        {"binary-key-nul", [] { return binaryPlist({container(0xD, {1, 2}), std::string("\x53k\0y", 4), "\x51v"}); },
         true, malformed},
        {"binary-utf16-nul",
         [] { return binaryPlist({container(0xA, {1}), std::string("\x62\0a\0\0", 5)}); }, false, malformed},
        {"xml-cdata-nul", [] { return xmlPlist(std::string("<array><string><![CDATA[a\0b]]></string></array>", 47)); },
         false, malformed},
        {"xml-raw-nul", [] { return xmlPlist(std::string("<dict><key>a\0b</key><true/></dict>", 34)); }, true,
         malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + "/" + c.name + ".plist", c.make());
        std::string call = std::string(c.dicts ? "fu.getValueMapFromFile" : "fu.getValueVectorFromFile") +
                           "(dir + '" + c.name + ".plist')";
        ::testing::internal::CaptureStdout();
        std::string read = json(call);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(read, c.dicts ? "{}" : "[]");
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
}

} // namespace
