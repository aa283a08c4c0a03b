#pragma once
// The script strings the shell evaluates to call a script function with one
// text argument: "%s('%s');" with the argument escaped as a single-quoted
// JavaScript string literal, so that outside text (a carrier name, JSON) can
// neither end the literal nor lose its backslashes. Any thread (plain text).

#include <string>

namespace app {

// Backslash, both quotes, line ends, U+2028/U+2029 and other control
// characters become escapes; everything else is kept byte for byte.
std::string escapeScriptString(const std::string& text);

// For example scriptCall("cc.NativeCallLoginSucc", "test") is
// "cc.NativeCallLoginSucc('test');".
std::string scriptCall(const std::string& function, const std::string& argument);

} // namespace app
