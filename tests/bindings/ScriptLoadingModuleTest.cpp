// The module loader: resolution, caching, the wrapper and its directory
// literal, nested loads, failures, and the requireModule source rewrite.

#include "ScriptLoadingSupport.h"

#include "engine/bindings/core/ModuleLoader.h"
#include "engine/bindings/core/ModuleSourceRewrite.h"

#include <random>
#include <regex>

namespace {

using loadtest::ScriptBundleTest;

class ModuleLoaderTest : public ScriptBundleTest {};

TEST_F(ModuleLoaderTest, ResolvesNamesFilesDirectoriesAndTheRequiringModulesDirectory) {
    write("lib.js", "exports.name = 'lib';");
    write("ab.js", "module.exports = 'ab';");
    write("five.js", "module.exports = 5;");
    write("a/b.js", "module.exports = 'root a/b';");
    write("D/a/b/index.js", "module.exports = 'D a/b index';");
    write("D/x/y/index.js", "module.exports = 'D x/y index';");
    write("E/x/y.js", "module.exports = 'E x/y file';");
    // The name a/b exists both at the root and below D, and the root wins. The name x/y is absent
    // at the root, so the requiring module's directory decides: D/x/y/index.js here, E/x/y.js for
    // E/main.
    write("D/main.js", "module.exports = [requireModule('a/b'), requireModule('x/y')];");
    write("E/main.js", "module.exports = requireModule('x/y');");
    write("sub/dir/enc.js", "module.exports = 'ignored plain';");
    loadtest::writeJsc(root + "sub/dir/enc.jsc", "module.exports = 'from jsc: ' + currentScriptDir;");

    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"requireModule('lib.js').name", "lib"},
        {"requireModule('ab')", "ab"},
        {"String(requireModule('five') === 5)", "true"},
        {"requireModule('D/main').join()", "root a/b,D x/y index"}, // a/b.js in the bundle comes first
        {"requireModule('E/main')", "E x/y file"},
        {"requireModule('sub/dir/enc')", nullptr},
    };
    for (const Case& c : cases) {
        // The expected text of the encrypted module contains root, which is known only at run
        // time, so its table entry is null.
        std::string expected = c.expected ? c.expected : "from jsc: " + root + "sub/dir";
        // Looking for candidates that do not exist prints not-found lines; capturing them keeps
        // the test output readable.
        loadtest::captureStderr([&] { EXPECT_EQ(evalText(c.script), expected) << c.script; });
    }
    // Looking in the bundle first prints the not-found line for x/y.js.
    const std::string err = loadtest::captureStderr([&] { evalText("requireModule('x/y', '" + root + "E')"); });
    EXPECT_NE(err.find("ScriptEngine::onGetStringFromFile x/y.js not found"), std::string::npos) << err;
}

TEST_F(ModuleLoaderTest, ExportsAreCachedPerFullPathUntilCleanup) {
    write("counted.js", "globalThis.runs = (globalThis.runs || 0) + 1; exports.tag = {};");
    // Both spellings resolve to the same file, so they share one cache entry and === compares one
    // object with itself.
    EXPECT_EQ(evalText("String(requireModule('counted') === requireModule('counted.js'))"), "true");
    EXPECT_EQ(evalText("String(runs)"), "1");
    engine->cleanup();
    startEngine();
    // The new global object has no runs of its own, so 1 shows that the body ran again. With a
    // stale cache entry it would not have run and runs would not exist.
    EXPECT_EQ(evalText("String(requireModule('counted').tag !== undefined && runs)"), "1") << "evaluated anew";
}

TEST_F(ModuleLoaderTest, NestedLoadKeepsTheRequiringModulesExports) {
    write("child.js", "exports.v = 'child';");
    // Every module's wrapper puts a new object into the shared window.module.exports, so loading
    // the child overwrites it. The loader has to put the outer module's object back, or x would
    // land on the child's exports.
    write("assigns.js", "module.exports = {a: 1}; var c = requireModule('child'); module.exports.x = c.v;");
    // Here x is set through module.exports and y through exports after the nested load; both
    // appear in the result only if the two names still mean the same object.
    write("adds.js", "var c = requireModule('child'); module.exports.x = c.v; exports.y = 2;");
    EXPECT_EQ(evalText("JSON.stringify(requireModule('assigns'))"), R"({"a":1,"x":"child"})");
    EXPECT_EQ(evalText("JSON.stringify(requireModule('adds'))"), R"({"x":"child","y":2})");
    EXPECT_EQ(evalText("String(window.module.exports)"), "undefined") << "reset after the outermost module";
}

TEST_F(ModuleLoaderTest, FailedModuleStaysFailedWithoutRunningAgain) {
    // The counter is raised before the throw, so it counts every start of the body, including
    // those that fail.
    write("bad.js", "globalThis.badRuns = (globalThis.badRuns || 0) + 1; throw new Error('boom');");
    write("syntax.js", "exports.a = ;");
    std::string err = loadtest::captureStderr([&] {
        EXPECT_EQ(evalText("String(requireModule('bad'))"), "undefined");
        EXPECT_EQ(evalText("String(requireModule('bad'))"), "undefined");
        EXPECT_EQ(evalText("String(requireModule('syntax'))"), "undefined");
        EXPECT_EQ(evalText("String(requireModule('syntax'))"), "undefined");
    });
    EXPECT_EQ(evalText("String(badRuns)"), "1");
    size_t failures = 0;
    for (size_t at = err.find("Failed to invoke moduleRequire"); at != std::string::npos;
         at = err.find("Failed to invoke moduleRequire", at + 1)) {
        ++failures;
    }
    // Two modules required twice give four messages: the failure is remembered, but each new
    // request still reports it.
    EXPECT_EQ(failures, 4u) << err;

    se::Value ret;
    // Script code sees undefined for the failed module, while the native entry point reports the
    // remembered failure by returning false.
    loadtest::captureStderr([&] { EXPECT_FALSE(doModuleRequire("bad", &ret, "")); });
}

TEST_F(ModuleLoaderTest, DirectoryWithQuotesAndAnyLengthIsPassedIntact) {
    // The path has both kinds of quotes, a backslash and more than 600 characters. It is split
    // into parts of 200 because common file systems limit a single name to 255 bytes.
    const std::string dir = "it's \"quoted\" \\ dir/" + std::string(200, 'p') + "/" + std::string(200, 'q') + "/" +
                            std::string(200, 'r');
    write(dir + "/m.js", "module.exports = currentScriptDir;");
    // The name goes through the same escaping on its way into the evaluated text, as the raw path
    // would break the string literal.
    EXPECT_EQ(evalText("requireModule(" + jsb_js_string_literal(dir + "/m") + ")"), root + dir);
}

TEST_F(ModuleLoaderTest, ModulesAreReportedByTheirPathInsideTheAppDirectory) {
    write("src/thrower.js", "\nthrow new Error('thrown');");
    std::string location;
    engine->setExceptionCallback([&](const char* where, const char*, const char*) { location = where; });
    loadtest::captureStderr([&] { evalText("String(requireModule('src/thrower'))"); });
    // The callback refers to the local variable location, so it has to be removed before this test
    // returns.
    engine->setExceptionCallback(nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(location.rfind("src/thrower.js:", 0), 0u) << location;

    struct Case {
        const char* fullPath;
        const char* reported;
    } cases[] = {{"/x/Game.app/src/a.js", "src/a.js"}, {"/x/y/a.js", "/x/y/a.js"}, {"/x/Game.app", ""}};
    // The reported name is what follows the ".app" directory, a path without one is left whole,
    // and a path ending there gives an empty name.
    for (const Case& c : cases) {
        EXPECT_EQ(jsb_module_report_name(c.fullPath), c.reported);
    }
}

TEST(ModuleWrapperTest, DirectoryBecomesAnEscapedStringLiteral) {
    struct Case {
        std::string text;
        std::string literal;
    } cases[] = {
        {"/plain/dir", "\"/plain/dir\""},
        {"it's", "\"it's\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nend\r\x01", "\"line\\nend\\r\\u0001\""},
        {"sep\xE2\x80\xA8", "\"sep\\u2028\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsb_js_string_literal(c.text), c.literal);
    }
    // The wrapper's opening stays on the source's first line, so line numbers in error reports
    // still fit the module. The line break after the source keeps a closing // comment from
    // swallowing the rest of the wrapper.
    EXPECT_EQ(jsb_wrap_module_source("x", "/d"),
              "(function(currentScriptDir){ window.module = window.module || {}; var exports = "
              "window.module.exports = {}; x\nwindow.module.exports = window.module.exports || exports;\n})(\"/d\"); ");
}

// The rule as the regular expression states it.
std::string regexRewrite(const std::string& source) {
    // The lazy group ends at the first closing bracket, so in "requireModule(f(a))" the argument
    // lands inside the inner call. The dot does not match line ends, so a call broken over two
    // lines stays as it is. The underscore is not in the excluded set and may therefore come
    // before the name.
    static const std::regex rule("([^A-Za-z0-9]|^)requireModule\\((.*?)\\)");
    return std::regex_replace(source, rule, "$1requireModule($2, currentScriptDir)");
}

TEST(ModuleRewriteTest, RewritesCallsAsTheRuleSays) {
    struct Case {
        const char* source;
        const char* rewritten;
    } cases[] = {
        {"requireModule(a)", "requireModule(a, currentScriptDir)"},
        {"x.requireModule(a)", "x.requireModule(a, currentScriptDir)"},
        {"_requireModule(a)", "_requireModule(a, currentScriptDir)"},
        {"myrequireModule(a)", "myrequireModule(a)"},
        {"requireModule(f(a))", "requireModule(f(a, currentScriptDir))"},
        {"var s = 'requireModule(x)';", "var s = 'requireModule(x, currentScriptDir)';"},
        {"// requireModule(x)\n", "// requireModule(x, currentScriptDir)\n"},
        {"requireModule(a\n)", "requireModule(a\n)"},
        {"requireModule(a)requireModule(b)", "requireModule(a, currentScriptDir)requireModule(b)"},
        {"requireModule(a) requireModule(b)", "requireModule(a, currentScriptDir) requireModule(b, currentScriptDir)"},
        {"requireModule()", "requireModule(, currentScriptDir)"},
        {"\nrequireModule('m')\r", "\nrequireModule('m', currentScriptDir)\r"},
        {"requireModule(requireModule(a))", "requireModule(requireModule(a, currentScriptDir))"},
        {"requireModule(", "requireModule("},
    };
    // In "requireModule(a)requireModule(b)" the first match has already consumed the bracket
    // before the second name, so no preceding character is left and the second call stays
    // unchanged. A space between them is enough to have both rewritten.
    for (const Case& c : cases) {
        EXPECT_EQ(jsb_rewrite_require_module_calls(c.source), c.rewritten) << c.source;
        EXPECT_EQ(regexRewrite(c.source), c.rewritten) << "the table itself follows the rule: " << c.source;
    }
}

TEST(ModuleRewriteTest, AgreesWithTheRegularExpressionOnRandomText) {
    const std::vector<std::string> fragments = {"requireModule(", "requireModule", ")", "(", "a", "Z", "9", " ", ".",
                                             "_", "\n", "\r", "'", "\xC3\xA9", "//", "x"};
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a
    // failing text comes up again in the next run. Plain remainders are used since the library's
    // distributions may differ between implementations.
    std::mt19937 random(20240607);
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        // Gives 0 to 23 fragments, so the empty text occurs as well.
        const int count = int(random() % 24);
        for (int i = 0; i < count; ++i) {
            source += fragments[random() % fragments.size()];
        }
        ASSERT_EQ(jsb_rewrite_require_module_calls(source), regexRewrite(source)) << source;
    }
}

} // namespace
