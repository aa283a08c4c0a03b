// PlistParser.parse of property lists written by Python's plistlib, compared
// with plistlib's own reading as JSON.

#include "EngineBindingsFixture.h"

namespace {

using PlistBindingTest = EngineBindingsTest;

// One Python script both writes the property list and prints the values expected from it, so the
// two cannot drift apart.
TEST_F(PlistBindingTest, ParseMatchesPlistlib) {
    // Newlines in strings arrive as spaces.
    const char* script = R"PY(
import json, plistlib, sys
value = {
    "quote": 'say "hi"', "backslash": "a\\b", "newline": "line1\nline2", "tab": "a\tb",
    "unicode": "h\u00e9llo \U0001F3AE", "inject": '", "evil": "1',
    "int": 42, "negative": -7, "real": 1.5, "yes": True, "no": False,
    "list": [1, "two", {"k": []}], "empty": {},
}
open(sys.argv[1], "wb").write(plistlib.dumps(value))
def spaced(v):
    if isinstance(v, str): return v.replace("\n", " ")
    if isinstance(v, list): return [spaced(x) for x in v]
    if isinstance(v, dict): return {k: spaced(x) for k, x in v.items()}
    return v
print(json.dumps(spaced(value), sort_keys=True))
)PY";
    writeFile(dir + "/gen.py", script);
    // run returns only standard output, so a script that fails before printing leaves this empty.
    std::string expected = run("/usr/bin/python3 " + dir + "/gen.py " + dir + "/p.plist");
    ASSERT_FALSE(expected.empty());
    eval("var xml = " + literal(readFile(dir + "/p.plist")) + "; var expected = " + literal(expected) + ";");
    // JSON.stringify keeps the order in which keys were added, so the keys are sorted at every
    // depth before comparing.
    eval("function sorted(v) { if (Array.isArray(v)) return v.map(sorted);"
         " if (v && typeof v === 'object') { var o = {}; Object.keys(v).sort().forEach(function(k) { o[k] = sorted(v[k]); }); return o; }"
         " return v; }");
    // The expected text is parsed and printed again as well, which removes Python's spacing: {"k":
    // []} becomes {"k":[]}.
    EXPECT_EQ(display("JSON.stringify(sorted(jsb.PlistParser.getInstance().parse(xml)))"),
              display("JSON.stringify(sorted(JSON.parse(expected)))"));
    // The "inject" text would close its string and add a key named evil if it were pasted into
    // JSON without escaping.
    EXPECT_EQ(display("jsb.PlistParser.getInstance().parse(xml).evil"), "undefined");
}

TEST_F(PlistBindingTest, InstanceInitAndFailures) {
    EXPECT_EQ(display("jsb.PlistParser.getInstance() === jsb.PlistParser.getInstance()"), "true");
    EXPECT_EQ(display("jsb.PlistParser.getInstance().init('UTF-8')"), "true");
    // A document that breaks off gives null rather than a partly filled object.
    EXPECT_EQ(display("jsb.PlistParser.getInstance().parse('<plist><dict>')"), "null");
    // A plain object has no native parser behind it. The message names SAXParser because init is
    // bound under that name.
    std::string err = stderrOf("jsb.PlistParser.prototype.init.call({}, 'UTF-8')");
    EXPECT_NE(err.find("js_engine_SAXParser_init : Invalid Native Object"), std::string::npos) << err;
    err = stderrOf("jsb.PlistParser.getInstance().parse()");
    EXPECT_NE(err.find("js_PlistParser_parse : wrong number of arguments: 0, was expecting 1"), std::string::npos)
        << err;
}

} // namespace
