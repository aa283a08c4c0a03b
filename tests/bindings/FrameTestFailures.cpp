// The failure lines of the frames, as goldens: everything but the source
// paths and line numbers is compared. The script always receives undefined.

#include "FrameTestFixture.h"

#include <string>

// The whole standard error of each script is compared with its golden, so an extra, missing or
// reordered line fails just as a changed word does.
TEST_F(FrameTest, FailureLineGoldens) {
    // These globals are shared by all the cases, and c must still read 1 at the end: the refused
    // add(1, 2), add('x') and value = 'x' may not have touched it.
    eval("var c = new sample.Counter(1); var p = new sample.Point(1, 2); var bare = new sample.Bare();");
    struct Case {
        const char* script;
        const char* lines;
    };
    // Adjacent literals join without a separator, so "Invalid Native Object" runs straight into
    // "[ERROR]", while the argument-count line ends in two newlines. 65537 is 65536 + 1: a count
    // cut to 16 bits would read as the expected 1.
    const Case cases[] = {
        {"c.add.call(p, 1)",
         "jsb: ERROR: File <F>: Line: <L>, Function: js_sample_Counter_add\n"
         "js_sample_Counter_add : Invalid Native Object"
         "[ERROR] Failed to invoke js_sample_Counter_add, location: <F>:<L>\n"},
        {"bare.poke()",
         "jsb: ERROR: File <F>: Line: <L>, Function: js_sample_Bare_poke\n"
         "js_sample_Bare_poke : Invalid Native Object"
         "[ERROR] Failed to invoke js_sample_Bare_poke, location: <F>:<L>\n"},
        {"Object.getOwnPropertyDescriptor(sample.Counter.prototype, 'value').get.call(p)",
         "jsb: ERROR: File <F>: Line: <L>, Function: js_sample_Counter_get_value\n"
         "js_sample_Counter_get_value : Invalid Native Object"
         "[ERROR] Failed to invoke js_sample_Counter_get_value, location: <F>:<L>\n"},
        {"c.add(1, 2)",
         "[ERROR] (<F>, <L>): wrong number of arguments: 2, was expecting 1\n\n"
         "[ERROR] Failed to invoke js_sample_Counter_add, location: <F>:<L>\n"},
        {"c.add.apply(c, new Array(65537))",
         "[ERROR] (<F>, <L>): wrong number of arguments: 65537, was expecting 1\n\n"
         "[ERROR] Failed to invoke js_sample_Counter_add, location: <F>:<L>\n"},
        {"c.add('x')",
         "jsb: ERROR: File <F>: Line: <L>, Function: js_sample_Counter_add\n"
         "js_sample_Counter_add : Error processing arguments"
         "[ERROR] Failed to invoke js_sample_Counter_add, location: <F>:<L>\n"},
        {"c.value = 'x'",
         "jsb: ERROR: File <F>: Line: <L>, Function: js_sample_Counter_set_value\n"
         "js_sample_Counter_set_value : Error processing new value"
         "[ERROR] Failed to invoke js_sample_Counter_set_value, location: <F>:<L>\n"},
        {"c.fail()", "[ERROR] Failed to invoke js_sample_Counter_fail, location: <F>:<L>\n"},
        // A refused constructor gives no object: the `new` throws a TypeError.
        {"(function () { try { new sample.Point(1); } catch (e) { if (e instanceof TypeError) return; } return 'made'; })()",
         "[ERROR] (<F>, <L>): wrong number of arguments: 1, was expecting 2\n\n"
         "[ERROR] Failed to invoke js_sample_Point_constructor, location: <F>:<L>\n"},
    };
    for (const Case& c : cases) {
        se::Value result;
        // eval expects the script to finish without an error, so the constructor case has to catch
        // its TypeError inside the script.
        std::string printed = capturedFailureLines([&] { result = eval(c.script); });
        EXPECT_EQ(printed, c.lines) << c.script;
        // An assignment evaluates to its right-hand side whatever the setter does, so c.value =
        // 'x' is left out by the " = " test. The constructor case starts with a parenthesis and is
        // checked: undefined after the TypeError, 'made' otherwise.
        if (std::string(c.script).rfind("new ", 0) != 0 && std::string(c.script).find(" = ") == std::string::npos) {
            EXPECT_TRUE(result.isUndefined()) << c.script;
        }
    }
    // Nothing failed for the script itself.
    EXPECT_EQ(display("c.value"), "1");
}
