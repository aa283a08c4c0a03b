#pragma once
// The source rewrite that hands every requireModule(x) call inside a module
// the module's own directory: requireModule(x) becomes
// requireModule(x, currentScriptDir). Any thread; pure function.
//
// The rule is the regular expression
//   ([^A-Za-z0-9]|^)requireModule\((.*?)\)  ->  $1requireModule($2, currentScriptDir)
// (ECMAScript grammar, every match, as std::regex_replace applies it), done
// by a linear scanner: the call must follow a character that is not an ASCII
// letter or digit (or start the text), and the argument ends at the first
// ')' on the same line. Like the expression, it does not understand nested
// parentheses, strings or comments: requireModule(f(a)) becomes
// requireModule(f(a, currentScriptDir)).

#include <string>

std::string jsb_rewrite_require_module_calls(const std::string& source);
