// JavaScriptObjCBridge.callStaticMethod over registered test classes: every
// supported encoding with every kind of script argument, the results, and
// every error code.

#include "EngineBindingsFixture.h"

#include "platform/runtime/ClassMethodRegistry.h"

#include <map>
#include <stdexcept>

using platform::BridgeObject;
using platform::BridgeResult;
using platform::BridgeValue;
using platform::ClassMethodRegistry;

namespace {

// Runs per selector since the last clear(). Looking up a selector that never ran gives 0, so tests
// can compare without checking for the key.
std::map<std::string, int> s_calls;
// The argument most recently given to an echo method, kept so that a test can look at the native
// form and not just at what came back to the script.
BridgeValue s_lastArg;

// "BridgeTest.echo_<e>:" returns its argument under the same encoding.
void registerTestClasses() {
    // Registration happens once per process, although SetUp calls this for every test. Only the
    // counters are cleared between tests.
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* e : {"c", "C", "s", "S", "i", "I", "q", "Q", "f", "d", "B", "@"}) {
        std::string selector = std::string("echo_") + e + ":";
        // The lambda copies the selector, because the loop's string is gone by the time a script
        // calls the method. The same encoding is given for the one parameter and for the result.
        ClassMethodRegistry::registerClassMethod("BridgeTest", selector, {e}, e,
                                                 [selector](const std::vector<BridgeValue>& args) {
                                                     ++s_calls[selector];
                                                     s_lastArg = args[0];
                                                     return BridgeResult::of(args[0]);
                                                 });
    }
    // Builds a method that ignores its arguments, counts the run and returns a fixed result. The
    // name doubles as the key in s_calls, so it has to match the registered selector for the
    // counts to be found.
    auto counted = [](const char* name, BridgeResult result) {
        return [name, result](const std::vector<BridgeValue>&) {
            ++s_calls[name];
            return result;
        };
    };
    ClassMethodRegistry::registerClassMethod("BridgeTest", "nothing", {}, "v", counted("nothing", BridgeResult::none()));
    ClassMethodRegistry::registerClassMethod("BridgeTest", "boolNumber", {}, "@",
                                             counted("boolNumber", BridgeResult::object(BridgeObject::boolean(true))));
    ClassMethodRegistry::registerClassMethod(
        "BridgeTest", "intNumber", {}, "@", counted("intNumber", BridgeResult::object(BridgeObject::numberOf(7, "i"))));
    // One entry for each kind of object a dictionary can hold here, nested dictionary included.
    // The key with U+0000 is built with an explicit length of 3, since a plain literal would end
    // at "a".
    ClassMethodRegistry::registerClassMethod(
        "BridgeTest", "dictionary", {}, "@",
        counted("dictionary", BridgeResult::object(BridgeObject::dictionary(
                                  {{"n", BridgeObject::numberOf(7, "i")},
                                   {"flag", BridgeObject::boolean(true)},
                                   {std::string("a\0b", 3), BridgeObject::string("nul key")},
                                   {"nil", BridgeObject::nil()},
                                   {"inner", BridgeObject::dictionary({{"s", BridgeObject::string("x")}})},
                                   {"other", BridgeObject::other("(\n)")}}))));
    ClassMethodRegistry::registerClassMethod(
        "BridgeTest", "array", {}, "@", counted("array", BridgeResult::object(BridgeObject::other("(\n    1,\n    2\n)"))));
    // The structure encoding is what matters here: the call is refused because of it, so the
    // prepared result is never returned.
    ClassMethodRegistry::registerClassMethod("BridgeTest", "size", {}, "{CGSize=dd}",
                                             counted("size", BridgeResult::none()));
    ClassMethodRegistry::registerClassMethod("BridgeTest", "pointer:", {"^v"}, "v", counted("pointer:", BridgeResult::none()));
    // Reports an exception through its result, while throwStd below really throws a C++ one. The
    // two must look alike to the script: code -4 and a line with the text.
    ClassMethodRegistry::registerClassMethod("BridgeTest", "raise", {}, "v",
                                             counted("raise", BridgeResult::raised("NSInvalidArgumentException")));
    ClassMethodRegistry::registerClassMethod("BridgeTest", "throwStd", {}, "i", [](const std::vector<BridgeValue>&) -> BridgeResult {
        ++s_calls["throwStd"];
        throw std::runtime_error("out of range");
    });
    // Two parameters of different kinds, to show that each argument arrives in its own place: the
    // method answers true only for "order-1" together with 9.5.
    ClassMethodRegistry::registerClassMethod("BridgeTest", "pay:amount:", {"@", "d"}, "B",
                                             [](const std::vector<BridgeValue>& args) {
                                                 ++s_calls["pay:amount:"];
                                                 BridgeValue r = BridgeValue::zero("B");
                                                 r.boolean = args[0].object.text == "order-1" && args[1].real == 9.5;
                                                 return BridgeResult::of(r);
                                             });
}

class BridgeCallTest : public EngineBindingsTest {
protected:
    void SetUp() override {
        registerTestClasses();
        s_calls.clear();
        // The script engine has to be running before the bridge object can be created, so the eval
        // comes after the base SetUp.
        EngineBindingsTest::SetUp();
        eval("var bridge = new JavaScriptObjCBridge();");
    }
    // The error code printed for a failed call, 0 when none was.
    static int errorCode(const std::string& err) {
        std::smatch m;
        // The first match counts, and the group takes in the minus sign, so "result code: -5"
        // gives -5.
        return std::regex_search(err, m, std::regex("result code: (-?[0-9]+)")) ? std::stoi(m[1]) : 0;
    }
};

struct EncodingCase {
    const char* encoding;
    // Script source pasted into the call as it stands, so text arguments carry their own quotes.
    const char* argument;
    const char* result; // JSON of the result; "undefined" when refused
    int code;
};

TEST_F(BridgeCallTest, EncodingsByArgumentType) {
    // Integers are cut to the width of the encoding: 300 as "c" gives 300 - 256 = 44, and 7.9 as
    // "i" gives 7. A "f" comes back widened to double, so 0.1 shows its single-precision digits.
    // The "q" and "Q" rows use 2 ** 53 - 1, the largest integer a script number holds without
    // gaps. A null given to "@" is a successful call whose nil result reaches the script as
    // undefined.
    const EncodingCase cases[] = {
        {"c", "-5", "-5", 0},          {"c", "300", "44", 0},   {"C", "200", "200", 0},
        {"s", "-30000", "-30000", 0},  {"S", "65535", "65535", 0}, {"i", "-2147483648", "-2147483648", 0},
        {"i", "7.9", "7", 0},          {"I", "4294967295", "4294967295", 0},
        {"q", "-9007199254740991", "-9007199254740991", 0},   {"Q", "9007199254740991", "9007199254740991", 0},
        {"f", "0.1", "0.10000000149011612", 0}, {"d", "0.1", "0.1", 0},
        {"@", "2.5", "2.5", 0},        {"B", "true", "true", 0}, {"B", "false", "false", 0},
        // A number never becomes a boolean, a boolean never a number.
        {"B", "1", "undefined", -1},   {"i", "true", "undefined", -1},
        // Text goes only where an object is expected.
        {"@", "'h\\u00e9llo \\ud83c\\udfae'", "\"h\xC3\xA9llo \xF0\x9F\x8E\xAE\"", 0},
        {"i", "'12'", "undefined", -1}, {"d", "'x'", "undefined", -1}, {"B", "'x'", "undefined", -1},
        // Missing values arrive as zero or nil.
        {"i", "undefined", "0", 0},    {"d", "null", "0", 0},    {"B", "undefined", "false", 0},
        {"@", "null", "undefined", 0},
        {"i", "{}", "undefined", -1},  {"@", "[1]", "undefined", -1},
    };
    for (const EncodingCase& c : cases) {
        std::string selector = std::string("echo_") + c.encoding + ":";
        // Several cases share a selector, so the count must restart for each to be exactly 1 or 0.
        s_calls.clear();
        std::string result;
        // The wrapper always returns text. JSON.stringify(undefined) is itself undefined, so that
        // result gets its word explicitly.
        std::string err = stderrOf("(function(){ var r = bridge.callStaticMethod('BridgeTest', '" + selector + "', " +
                                       c.argument + "); return r === undefined ? 'undefined' : JSON.stringify(r); })()",
                                   &result);
        SCOPED_TRACE(selector + " " + c.argument);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(errorCode(err), c.code) << err;
        // A refused argument stops the call before the method runs.
        EXPECT_EQ(s_calls[selector], c.code == 0 ? 1 : 0);
    }
}

TEST_F(BridgeCallTest, UnsupportedArgumentMessages) {
    // An object given to a number encoding is reported by its script type, while the mismatch
    // below is reported by the encoding that was wanted.
    std::string err = stderrOf("bridge.callStaticMethod('BridgeTest', 'echo_i:', {})");
    EXPECT_NE(err.find("Unsupported argument type, se::Value::Type: 5\n"), std::string::npos) << err;
    err = stderrOf("bridge.callStaticMethod('BridgeTest', 'echo_B:', 1)");
    EXPECT_NE(err.find("Unsupported argument type: B\n"), std::string::npos) << err;
    // Null passes as zero for the number encodings, but "^v" is refused whatever the value, as the
    // encoding itself is not supported.
    err = stderrOf("bridge.callStaticMethod('BridgeTest', 'pointer:', null)");
    EXPECT_NE(err.find("Unsupported argument type: ^v\n"), std::string::npos) << err;
    EXPECT_EQ(errorCode(err), -1);
    EXPECT_EQ(s_calls["pointer:"], 0);
}

TEST_F(BridgeCallTest, Results) {
    EXPECT_EQ(display("bridge.callStaticMethod('BridgeTest', 'boolNumber')"), "true");
    EXPECT_EQ(display("bridge.callStaticMethod('BridgeTest', 'intNumber')"), "7");
    // A dictionary is a plain object of converted values; nil values are left out by JSON.
    EXPECT_EQ(json("bridge.callStaticMethod('BridgeTest', 'dictionary')"),
              "{\"n\":7,\"flag\":true,\"a\\u0000b\":\"nul key\",\"inner\":{\"s\":\"x\"},\"other\":\"(\\n)\"}");
    // An object of no convertible kind reaches the script as its description text, not as a script
    // array.
    EXPECT_EQ(display("bridge.callStaticMethod('BridgeTest', 'array')"), "(\n    1,\n    2\n)");
    std::string result;
    // A failed call returns undefined too; the empty error output and the count of 1 are what tell
    // this success apart.
    std::string err = stderrOf("bridge.callStaticMethod('BridgeTest', 'nothing')", &result);
    EXPECT_EQ(result, "undefined");
    EXPECT_EQ(err, "");
    EXPECT_EQ(s_calls["nothing"], 1);
    EXPECT_EQ(display("bridge.callStaticMethod('BridgeTest', 'pay:amount:', 'order-1', 9.5)"), "true");
    // UTF-8 text on the native side.
    eval("bridge.callStaticMethod('BridgeTest', 'echo_@:', 'h\\u00e9llo \\ud83c\\udfae')");
    // The surrogate pair in the script text becomes one four-byte UTF-8 sequence.
    EXPECT_EQ(s_lastArg.object.text, "h\xC3\xA9llo \xF0\x9F\x8E\xAE");
}

struct ErrorCase {
    // The whole argument list as script source, class name included.
    const char* call;
    int code;
    // Left empty where there is no count to check, which includes raise and throwStd: these do run
    // before they fail.
    const char* method; // must not have run
    const char* line;   // expected on standard error
};

TEST_F(BridgeCallTest, ErrorCodes) {
    // The colon is part of the selector, so "echo_i" is an unknown method (-3) while "echo_i:"
    // with too few or too many arguments is a wrong count (-2). A class name containing U+0000
    // gives -2 and not the -5 of an unknown class.
    const ErrorCase cases[] = {
        {"'NoSuchClass', 'nothing'", -5, "", "call (NoSuchClass.nothing) failed, result code: -5\n"},
        {"'BridgeTest', 'echo_i', 1", -3, "", "BridgeTest.echo_i method isn't found!\n"},
        {"'BridgeTest', ''", -3, "", "call (BridgeTest.) failed, result code: -3\n"},
        {"'BridgeTest', 'echo_i:'", -2, "echo_i:", "call (BridgeTest.echo_i:) failed, result code: -2\n"},
        {"'BridgeTest', 'echo_i:', 1, 2", -2, "echo_i:", "result code: -2\n"},
        {"'Bridge\\u0000Test', 'nothing'", -2, "nothing", "result code: -2\n"},
        // The result type is checked before the call: the method never runs.
        {"'BridgeTest', 'size'", -1, "size", "not support return type = {CGSize=dd}\n"},
        {"'BridgeTest', 'raise'", -4, "", "EXCEPTION THROW: NSInvalidArgumentException\n"},
        {"'BridgeTest', 'throwStd'", -4, "", "EXCEPTION THROW: out of range\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.call);
        s_calls.clear();
        std::string result;
        std::string err = stderrOf(std::string("bridge.callStaticMethod(") + c.call + ")", &result);
        EXPECT_EQ(result, "undefined");
        EXPECT_EQ(errorCode(err), c.code) << err;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        // Whatever the code, a failure also prints the general line naming the native function,
        // after its own message.
        EXPECT_NE(err.find("[ERROR] Failed to invoke JavaScriptObjCBridge_callStaticMethod, location: "),
                  std::string::npos);
        if (*c.method) {
            EXPECT_EQ(s_calls[c.method], 0);
        }
    }
}

TEST_F(BridgeCallTest, WrongCountAndPrototype) {
    std::string result;
    // Below two arguments the call fails on the count alone, with a message of its own that must
    // be followed directly by the general failure line.
    std::string err = stderrOf("bridge.callStaticMethod('BridgeTest')", &result);
    EXPECT_EQ(result, "undefined");
    EXPECT_TRUE(std::regex_search(err, std::regex("wrong number of arguments: 1, was expecting >=2\n\\[ERROR\\] Failed "
                                                  "to invoke JavaScriptObjCBridge_callStaticMethod")))
        << err;
    // Called on the prototype and not on an instance, the method does nothing: no result, no
    // message and no run.
    err = stderrOf("JavaScriptObjCBridge.prototype.callStaticMethod('BridgeTest', 'nothing')", &result);
    EXPECT_EQ(result, "undefined");
    EXPECT_EQ(err, "");
    EXPECT_EQ(s_calls["nothing"], 0);
}

TEST_F(BridgeCallTest, ConstructorCallsScriptCtorAndSurvivesRestart) {
    // Arguments of the constructor are passed on to a _ctor defined by the script, so the 5 ends
    // up in the new object's field.
    EXPECT_EQ(display("JavaScriptObjCBridge.prototype._ctor = function(a) { this.a = a; };"
                      "new JavaScriptObjCBridge(5).a"),
              "5");
    // The native registrations are not repeated after the restart, so the call below shows that
    // they outlast the script engine. A new bridge object is made for it.
    restartEngine();
    EXPECT_EQ(display("new JavaScriptObjCBridge().callStaticMethod('BridgeTest', 'echo_d:', 1.25)"), "1.25");
}

} // namespace
