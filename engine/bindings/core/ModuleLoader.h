#pragma once
// The module loader behind the script function "requireModule": reads a
// module through the engine's file-operation delegate, wraps it in a
// function that receives its directory, evaluates it once per full path and
// caches its exports until the next engine cleanup. Main thread only.
//
// Module protocol: inside the wrapper window.module.exports and the local
// `exports` are one fresh object; the module exports by adding to it or by
// assigning module.exports. A nested requireModule keeps the requiring
// module's window.module.exports. A module that failed stays failed (false,
// not evaluated again) until the cache is emptied. A module that is still
// being evaluated answers a nested request for itself (a cycle) with its
// exports as they stand, so every module runs once.

#include <string>

namespace se {
class Value;
}

// Loads the module `path` (".js" appended when missing); when it is not found
// and prevScriptFileDir is given, it is looked up relative to that directory
// (as a directory with index.js, else as a file). *ret (optional) receives
// the exports.
bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& prevScriptFileDir);

// Empties the cache (after every engine cleanup).
void jsb_clear_module_cache();

// The module source inside its wrapper, the directory written as an escaped
// string literal.
std::string jsb_wrap_module_source(const std::string& source, const std::string& directory);

// The name a module is reported under: the part after "<name>.app/" when the
// full path has one, else the full path.
std::string jsb_module_report_name(const std::string& fullPath);

// text as a double-quoted JavaScript string literal.
std::string jsb_js_string_literal(const std::string& text);
