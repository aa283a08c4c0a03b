// Script calls with one text argument: the exact strings, and outside text
// with quotes, backslashes and line separators arriving intact in a real
// JavaScriptCore.

#include "app/ScriptCall.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Evaluates the call with `f` defined to return its argument; the argument as UTF-8, or "<error>".
std::string evaluateArgument(const std::string& argument) {
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    std::string source = "function f(s) { return s; }\n" + app::scriptCall("f", argument);
    JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
    JSStringRelease(script);
    std::string result = "<error>";
    if (!exception && value && JSValueIsString(context, value)) {
        JSStringRef text = JSValueToStringCopy(context, value, nullptr);
        std::string buffer(JSStringGetMaximumUTF8CStringSize(text), '\0');
        buffer.resize(JSStringGetUTF8CString(text, buffer.data(), buffer.size()) - 1);
        JSStringRelease(text);
        result = buffer;
    }
    JSGlobalContextRelease(context);
    return result;
}

} // namespace

TEST(ScriptCall, ExactStrings) {
    EXPECT_EQ(app::scriptCall("cc.NativeCallLoginSucc", "test"), "cc.NativeCallLoginSucc('test');");
    EXPECT_EQ(app::scriptCall("f", "it's"), "f('it\\'s');");
    EXPECT_EQ(app::scriptCall("f", "a\\b"), "f('a\\\\b');");
    EXPECT_EQ(app::scriptCall("f", "a\nb"), "f('a\\nb');");
}

TEST(ScriptCall, OutsideTextArrivesIntact) {
    const std::string cases[] = {
        "test",
        "{\"op\":\"O'Brien \\\"Mobile\\\"\"}", // JSON with escaped quotes and a single quote
        "'); throw 1; ('",
        "line\nbreak\r\ttab",
        "sep\xe2\x80\xa8" "ara\xe2\x80\xa9" "tors",
        "\xe4\xb8\xad\xe5\x9b\xbd\xe7\xa7\xbb\xe5\x8a\xa8", // 中国移动
        std::string("nul\0byte", 8),
        "back\\slash\\",
    };
    for (const auto& text : cases) EXPECT_EQ(evaluateArgument(text), text) << app::escapeScriptString(text);
}
