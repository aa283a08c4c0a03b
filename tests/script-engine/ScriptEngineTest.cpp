/*
 * Drives the script engine through start, evaluation and cleanup, and compares what it returns,
 * prints and logs with exact expected values. The lifecycle tests start and stop the shared engine
 * instance themselves, and read the order of events from one log that callbacks and hooks append
 * to. The evaluation tests run scripts on the engine their base fixture provides, and capture
 * stdout or stderr around the call under test. Hooks and registration callbacks have to be added
 * before the init, start or cleanup that consumes them, because each list is emptied once used.
 */
#include "EngineFixture.h"

#include "engine/script-engine/NativePtrToSeObjectMap.h"

#include <string>
#include <vector>

using se::ScriptEngine;
using se::Value;

namespace {
// At namespace scope because the registration callbacks below are plain functions and can capture
// nothing. Tests compare the whole vector, so both order and repetition count.
std::vector<std::string> g_log;

// Succeeds only when it is handed a global object, so a start that returns true with this callback
// also shows that the pointer was not null.
bool registerA(se::Object* global) {
    g_log.push_back("A");
    return global != nullptr;
}
// Logs before it fails, so the log shows that it ran and that nothing registered after it did.
bool registerFalse(se::Object*) {
    g_log.push_back("F");
    return false;
}
bool registerC(se::Object*) {
    g_log.push_back("C");
    return true;
}
} // namespace

// Leaves the engine stopped in SetUp, so each test picks its own moment to init or start. TearDown
// cleans up even when an ASSERT left the test early; after a test that already cleaned up, that
// call does nothing.
class ScriptEngineLifecycle : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    void TearDown() override { engine->cleanup(); }
    ScriptEngine* engine = ScriptEngine::getInstance();
};

TEST_F(ScriptEngineLifecycle, VmIdsAndRegistrationCallbacks) {
    // The engine is one shared instance whose id may already have risen, so ids are compared
    // relative to this first reading.
    uint32_t first = engine->getVMId();
    EXPECT_FALSE(engine->start()); // no callbacks
    // A false result from start does not mean the engine is down: here it is running and its id
    // has moved on, so it still needs a cleanup.
    EXPECT_TRUE(engine->isValid());
    EXPECT_EQ(engine->getVMId(), first + 1);

    EXPECT_TRUE(engine->init()); // cleans the running engine first
    EXPECT_EQ(engine->getVMId(), first + 2);

    // Modules register between a cleanup and the start (a cleanup empties the list).
    engine->addRegistrationCallback(registerC);
    engine->cleanup();

    for (auto cb : {registerA, registerFalse, registerC}) {
        engine->addRegistrationCallback(cb);
    }
    EXPECT_FALSE(engine->start());
    // A succeeds, F returns false and ends the walk, so C is not reached. Had the registerC added
    // before the cleanup survived, the log would begin with "C".
    EXPECT_EQ(g_log, (std::vector<std::string>{"A", "F"}));
    EXPECT_EQ(engine->getVMId(), first + 3);

    g_log.clear();
    engine->cleanup();
    engine->addRegistrationCallback(registerA);
    EXPECT_TRUE(engine->start()); // the earlier list was emptied
    EXPECT_EQ(g_log, (std::vector<std::string>{"A"}));
}

TEST_F(ScriptEngineLifecycle, HooksAreOneShotAndOrdered) {
    // The second round registers the same hooks again. A hook left over from the first round would
    // add a duplicate line and fail the comparison.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g_log.clear();
        engine->addBeforeInitHook([&] { g_log.push_back("beforeInit valid=" + std::to_string(engine->isValid())); });
        engine->addAfterInitHook([&] { g_log.push_back("afterInit valid=" + std::to_string(engine->isValid())); });
        engine->addBeforeCleanupHook([&] {
            g_log.push_back("beforeCleanup inCleanup=" + std::to_string(engine->isInCleanup()));
        });
        engine->addAfterCleanupHook([&] {
            // The context is gone, the maps still exist, no handle is left in them.
            g_log.push_back("afterCleanup context=" + std::to_string(engine->getContext() != nullptr) +
                            " map=" + std::to_string(se::NativePtrToSeObjectMap::instance() != nullptr) +
                            " valid=" + std::to_string(engine->isValid()));
        });
        ASSERT_TRUE(engine->init());
        Value v;
        EXPECT_TRUE(engine->evalString("6 * 7", -1, &v));
        EXPECT_EQ(v.asDouble(), 42);
        engine->cleanup();
        engine->cleanup(); // no-op when not valid
        EXPECT_FALSE(engine->isInCleanup());
        // The map is still there inside the after-cleanup hook but gone once cleanup returns, so
        // that hook is the last point at which it can be used.
        EXPECT_EQ(se::NativePtrToSeObjectMap::instance(), nullptr);
        EXPECT_EQ(g_log, (std::vector<std::string>{"beforeInit valid=0", "afterInit valid=1",
                                                   "beforeCleanup inCleanup=1",
                                                   "afterCleanup context=0 map=1 valid=0"}));
    }
    // Emptied after running: another init and cleanup run nothing.
    g_log.clear();
    ASSERT_TRUE(engine->init());
    engine->cleanup();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ScriptEngineLifecycle, InitAndCleanupPrintTheirLines) {
    // An ASSERT inside the lambda leaves only the lambda, so the comparison below still runs on
    // whatever was printed.
    std::string out = captureStdout([&] {
        ASSERT_TRUE(engine->init());
        engine->cleanup();
    });
    EXPECT_EQ(out, "Initializing JavaScriptCore \nScriptEngine::cleanup begin ...\nScriptEngine::cleanup end ...\n");
}

TEST_F(ScriptEngineLifecycle, GlobalsExistOnlyWhileRunning) {
    ASSERT_TRUE(engine->init());
    Value v;
    // The last check assigns to log in sloppy mode, where a write to a read-only property is
    // ignored silently. If the write took effect, typeof would give 'number' and the check would
    // be false.
    for (const char* check : {"window === this", "scriptEngineType === 'JavaScriptCore'", "typeof log === 'function'",
                              "typeof forceGC === 'function'", "typeof __PrivateData !== 'undefined'",
                              "(log = 1, typeof log === 'function')"}) {
        ASSERT_TRUE(engine->evalString(check, -1, &v)) << check;
        EXPECT_TRUE(v.asBool()) << check;
    }
    engine->cleanup();
    EXPECT_FALSE(engine->evalString("1", -1, &v));
}

class ScriptEngineEval : public EngineTest {};

TEST_F(ScriptEngineEval, ThrownValuesAreReportedWithLocation) {
    struct Case {
        const char* script;
        const char* file;
        std::string expected;
    } cases[] = {
        // A value without a location of its own is placed in the evaluated file.
        {"throw 'boom';", "a.js", "ERROR: boom, location: a.js\n"},
        {"throw 42;", nullptr, "ERROR: 42, location: (no filename)\n"},
        {"\nthrow new Error('bad');", "/x/temp/quick-scripts/a/b.js",
         "ERROR: Error: bad, location: a/b.js:2:16\nSTACK:\nglobal code@a/b.js:2:16\n"},
        // No message, or none that can be made, is still a report.
        {"throw '';", "empty.js", "ERROR: thrown string: <no message>, location: empty.js\n"},
        {"throw Object.create(null);", "bare.js",
         "ERROR: thrown object: <message not convertible: TypeError: No default value>, location: bare.js\n"},
        {"throw {toString() { throw 'no text'; }};", "t.js",
         "ERROR: thrown object: <message not convertible: no text>, location: t.js\n"},
    };
    for (const Case& c : cases) {
        std::string failLine =
            std::string("ScriptEngine::evalString script ") + (c.file ? c.file : "(no filename)") + ", failed!\n";
        // The failure line comes first and the report of the thrown value follows, so the two are
        // joined and compared as one text.
        std::string err = captureStderr([&] { EXPECT_FALSE(engine->evalString(c.script, -1, nullptr, c.file)); });
        EXPECT_EQ(err, failLine + c.expected) << c.script;
    }
}

TEST_F(ScriptEngineEval, ErrorHandlerAndCallbackGetTheRealLocation) {
    std::vector<std::string> seen;
    // The lambda holds a reference to the local vector, so the callback is removed at the end of
    // the test, before the vector is destroyed.
    engine->setExceptionCallback([&](const char* location, const char* message, const char* stack) {
        seen.push_back(std::string(location) + "|" + message);
    });
    eval("var got; function __errorHandler(file, line, msg, stack) { got = [file, line, msg].join('|'); }");
    captureStderr([&] { engine->evalString("\n\n  null.x;", -1, nullptr, "dir/file.js"); });
    EXPECT_EQ(evalString("got"), "dir/file.js|3|TypeError: null is not an object (evaluating 'null.x')");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "dir/file.js:3:7|TypeError: null is not an object (evaluating 'null.x')");
    // A thrown string names no place: the handler gets "" and 0, the line
    // and the callback the file being evaluated.
    std::string err = captureStderr([&] { engine->evalString("throw 'boom';", -1, nullptr, "a.js"); });
    EXPECT_EQ(evalString("got"), "|0|boom");
    EXPECT_NE(err.find("ERROR: boom, location: a.js\n"), std::string::npos) << err;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "a.js|boom");
    engine->setExceptionCallback(nullptr);
}

TEST_F(ScriptEngineEval, ThrowingErrorHandlerIsReportedOnce) {
    eval("var calls = 0; function __errorHandler() { ++calls; throw 'again'; }");
    std::string err = captureStderr([&] { engine->evalString("throw 'first';", -1, nullptr, "t.js"); });
    EXPECT_EQ(err, "ScriptEngine::evalString script t.js, failed!\n"
                   "ERROR: first, location: t.js\n"
                   "ERROR: again, location: (a call of __errorHandler)\n"
                   "ERROR: __errorHandler has exception\n");
    // The handler's own exception is printed but not passed back to the handler, which would
    // otherwise recurse without end.
    EXPECT_EQ(eval("calls").asInt32(), 1);
}

TEST_F(ScriptEngineEval, SourceEndsAtNulAndInvalidUtf8IsReplaced) {
    Value v;
    const char withNul[] = "1 + 1\0 + 100";
    // sizeof counts the terminating NUL, hence the minus one. The length given still spans the
    // embedded NUL, so a result of 2 rather than 102 shows that the source stops there.
    EXPECT_TRUE(engine->evalString(withNul, sizeof(withNul) - 1, &v));
    EXPECT_EQ(v.asDouble(), 2);
    // A Latin-1 byte inside a string literal: the script still runs.
    EXPECT_TRUE(engine->evalString("'caf\xE9'.charCodeAt(3)", -1, &v));
    // Index 3 is the lone byte 0xE9, which is not valid UTF-8 here and arrives as the replacement
    // character U+FFFD. The well-formed three-byte sequence below decodes to a single unit,
    // 0x4E2D.
    EXPECT_EQ(v.asDouble(), 0xFFFD);
    EXPECT_TRUE(engine->evalString("'\xE4\xB8\xAD'.charCodeAt(0)", -1, &v));
    EXPECT_EQ(v.asDouble(), 0x4E2D);
    // Length shorter than the text.
    EXPECT_TRUE(engine->evalString("10 + 5", 2, &v));
    EXPECT_EQ(v.asDouble(), 10);
}

TEST_F(ScriptEngineEval, SyntaxErrorsFail) {
    std::string err = captureStderr([&] { EXPECT_FALSE(engine->evalString("var = ;", -1, nullptr, "s.js")); });
    // rfind with position 0 tests for a prefix. The parser's wording and the column are left open;
    // only the error type, file and line are fixed.
    EXPECT_EQ(err.rfind("ScriptEngine::evalString script s.js, failed!\nERROR: SyntaxError", 0), 0u) << err;
    EXPECT_NE(err.find("location: s.js:1:"), std::string::npos) << err;
}

TEST_F(ScriptEngineEval, RunScriptReadsThroughTheDelegate) {
    se::ScriptEngine::FileOperationDelegate delegate;
    delegate.onGetStringFromFile = [](const std::string& path) {
        return path == "main.js" ? std::string("var fromFile = 'yes';") : std::string();
    };
    engine->installFileOperationDelegate(delegate);
    EXPECT_TRUE(engine->runScript("main.js"));
    EXPECT_EQ(evalString("fromFile"), "yes");
    std::string err = captureStderr([&] { EXPECT_FALSE(engine->runScript("missing.js")); });
    // Empty text from the delegate counts as a failure before evaluation, so no evalString failure
    // line follows this one.
    EXPECT_EQ(err, "ScriptEngine::runScript script missing.js, buffer is empty!\n");
    engine->installFileOperationDelegate({});
}

TEST_F(ScriptEngineEval, ConsoleTable) {
    // Only the first argument is a format: a "%d" in a later argument, or in text put in by "%s",
    // is printed as it is. Arguments without a specifier are appended after a space, as in "100%
    // 5". An assert prints only when its condition is falsy and it has a message.
    struct Case {
        const char* script;
        const char* out;
    } cases[] = {
        {"console.log('a', 1, true)", "JS: a 1 true\n"},
        {"console.log('%d apples', 3)", "JS: 3 apples\n"},
        {"console.log('100%', 5)", "JS: 100% 5\n"},
        {"console.log('%s %s', '50%d', 'x')", "JS: 50%d x\n"},
        {"console.log('a', '%d', 5)", "JS: a %d 5\n"},
        {"console.log()", ""},
        {"console.log(0.1)", "JS: 0.10000000000000001\n"},
        {"console.log({})", "JS: [object Object]\n"},
        {"console.debug('x')", "JS: [DEBUG]: x\n"},
        {"console.info('x')", "JS: [INFO]: x\n"},
        {"console.warn('x')", "JS: [WARN]: x\n"},
        {"console.error('x', 2)", "JS: [ERROR]: x 2\n"},
        {"console.assert(false, 'bad')", "JS: [ASSERT]: bad\n"},
        {"console.assert(false, '%d left', 2)", "JS: [ASSERT]: 2 left\n"},
        {"console.assert(false)", ""},
        {"console.assert(0, 'bad')", ""},
        {"console.assert(true, 'bad')", ""},
        {"log('only', 'first')", "JS: only\n"},
    };
    for (const Case& c : cases) {
        std::string out = captureStdout([&] { eval(c.script); });
        EXPECT_EQ(out, c.out) << c.script;
    }
}

TEST_F(ScriptEngineEval, CleanupMakesNoScriptCallAfterRelease) {
    eval("var o = {}; var arr = [o, {}];");
    Value arr;
    global->getProperty("arr", &arr);
    se::Object* handle = arr.asObject();
    // This extra reference keeps the handle usable after the hook empties arr, until the matching
    // dropReference at the end.
    handle->addReference();
    int privateValue = 0;
    se::Object* plain = se::Object::newPlainObject();
    plain->setPrivateData(&privateValue);
    plain->root();
    // Starts false, so the check after cleanup also fails if the hook never ran.
    bool hookSawNoCall = false;
    engine->addAfterCleanupHook([&] {
        // Module hooks run after the release: whatever they touch is inert.
        arr.assignUndefined();
        plain->clearPrivateData();
        plain->unroot();
        Value v;
        // On a released handle getProperty has to return false without reaching the script engine,
        // which the counter staying at 0 confirms.
        hookSawNoCall = !handle->getProperty("length", &v) && jscspy::counts().callsAfterRelease == 0;
    });
    engine->cleanup();
    EXPECT_TRUE(hookSawNoCall);
    // Counted again because cleanup goes on after the hook, and once more below, because dropping
    // the references must not make a script call either.
    EXPECT_EQ(jscspy::counts().callsAfterRelease, 0);
    handle->dropReference();
    plain->dropReference();
    EXPECT_EQ(jscspy::counts().callsAfterRelease, 0);
}
