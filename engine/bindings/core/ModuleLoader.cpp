/*
 * Turns a module path into the module's exports. doModuleRequire finds the source, then answers
 * from the cache or from the stack of modules still being evaluated if the full path is known
 * there; otherwise it wraps the source, evaluates it and caches the outcome, failure included.
 * Exports travel through the one global window.module.exports, so a load saves the value it finds
 * there before the evaluation and puts it back afterwards. The cache and the stack are statics
 * without a lock, shared by all loads.
 */
#include "engine/bindings/core/ModuleLoader.h"

#include "engine/bindings/core/ModuleSourceRewrite.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/LogText.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/Value.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kHeader =
    "(function(currentScriptDir){ window.module = window.module || {}; var exports = window.module.exports = {}; ";

// A module whose evaluation has begun and not ended. Its exports as they
// stand: window.module.exports while it is the innermost one, else what the
// next inner load saved when it began.
struct LoadingModule {
    std::string fullPath;
    se::Value savedExports; // the requiring module's exports, while this one runs
};

// Outermost load first, innermost last. The pointers lead to locals of doModuleRequire calls that
// are still running, so an entry must be popped before its call returns.
std::vector<LoadingModule*>& loadingModules() {
    static std::vector<LoadingModule*> stack;
    return stack;
}

struct CachedModule {
    bool loaded = false; // false: the module failed; it is not evaluated again
    se::Value exports;   // auto-rooted while cached
};

std::unordered_map<std::string, CachedModule>& moduleCache() {
    static std::unordered_map<std::string, CachedModule> cache = [] {
        std::unordered_map<std::string, CachedModule> made;
        made.max_load_factor(1.0f);
        return made;
    }();
    return cache;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// window.module when it is an object (auto-rooted), else null.
se::Object* moduleObject(se::Value* holder) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    if (!global || !global->getProperty("module", holder) || !holder->isObject()) {
        return nullptr;
    }
    // The pointer is borrowed from holder, which must outlive its use.
    return holder->asObject();
}

} // namespace

std::string jsb_js_string_literal(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative
        // and pass the test for control characters below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                snprintf(escape, sizeof(escape), "\\u%04X", c);
                out.append(escape);
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line inside older script literals.
                out.append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
                // The sequence has three bytes; two are skipped here and the loop's own increment
                // passes the third.
                i += 2;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string jsb_wrap_module_source(const std::string& source, const std::string& directory) {
    std::string wrapped = kHeader;
    wrapped += jsb_rewrite_require_module_calls(source);
    // The leading newline ends a // comment on the module's last line, which would otherwise
    // swallow the closing brace. If the module assigned a falsy value such as 0 to module.exports,
    // the original exports object takes its place.
    wrapped += "\nwindow.module.exports = window.module.exports || exports;\n})(";
    wrapped += jsb_js_string_literal(directory);
    wrapped += "); ";
    return wrapped;
}

std::string jsb_module_report_name(const std::string& fullPath) {
    const size_t app = fullPath.find(".app");
    if (app == std::string::npos) {
        return fullPath;
    }
    // Five characters cover ".app" and the slash: "/x/Game.app/src/a.js" is reported as
    // "src/a.js". A path with nothing after that gives an empty name.
    const size_t start = app + 5;
    return start < fullPath.size() ? fullPath.substr(start) : std::string();
}

void jsb_clear_module_cache() { moduleCache().clear(); }

bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& prevScriptFileDir) {
    [[maybe_unused]] se::ScriptCallScope scope;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const se::ScriptEngine::FileOperationDelegate& files = engine->fileOperationDelegate();
    if (!files.onGetStringFromFile || !files.onGetFullPath) {
        fprintf(stderr, "doModuleRequire %s, no file operation delegate!\n", engine::clipForLog(path).c_str());
        fflush(stderr);
        return false;
    }

    const std::string scriptPath = endsWith(path, ".js") ? path : path + ".js";
    std::string source = files.onGetStringFromFile(scriptPath);
    std::string fullPath;
    // Empty text is the only sign of a missing file, so a module file without content is treated
    // as not found as well.
    if (source.empty() && !prevScriptFileDir.empty()) {
        std::string resolved = prevScriptFileDir;
        if (resolved.back() != '/') {
            resolved += '/';
        }
        // The path is joined without an added ".js" so that the directory test sees the plain
        // name. With "ui" required from "src/a", the candidate is "src/a/ui/index.js" if
        // "src/a/ui" is a directory, else "src/a/ui.js".
        resolved += path;
        if (engine::FileUtils::getInstance()->isDirectoryExist(resolved)) {
            if (resolved.back() != '/') {
                resolved += '/';
            }
            resolved += "index.js";
        } else if (!endsWith(path, ".js")) {
            resolved += ".js";
        }
        fullPath = files.onGetFullPath(resolved);
        source = files.onGetStringFromFile(fullPath);
    } else {
        fullPath = files.onGetFullPath(scriptPath);
    }
    if (source.empty()) {
        fprintf(stderr, "doModuleRequire %s, buffer is empty!\n", engine::clipForLog(path).c_str());
        fflush(stderr);
        return false;
    }

    auto& cache = moduleCache();
    // The key is the full path, so different relative paths to one file share one entry. The
    // lookup comes after the read because the read decides which candidate path applies.
    if (auto cached = cache.find(fullPath); cached != cache.end()) {
        if (!cached->second.loaded) {
            fprintf(stderr, "doModuleRequire %s, failed to load before!\n", engine::clipForLog(path).c_str());
            fflush(stderr);
            return false;
        }
        if (ret) {
            *ret = cached->second.exports;
        }
        return true;
    }

    // A cycle (a module that requires itself, or one that requires a module
    // requiring it): the module being loaded answers with its exports as they
    // stand, as CommonJS does, and runs only once.
    std::vector<LoadingModule*>& loading = loadingModules();
    for (size_t i = 0; i < loading.size(); ++i) {
        if (loading[i]->fullPath != fullPath) {
            continue;
        }
        se::Value exports;
        // An outer module's exports were saved in the next record when the inner load began. If A
        // requires B and B requires A, the stack is A, B; A is found at index 0 and its exports
        // are in B's record.
        if (i + 1 < loading.size()) {
            exports = loading[i + 1]->savedExports;
        } else {
            se::Value holder;
            if (se::Object* module = moduleObject(&holder)) {
                module->getProperty("exports", &exports);
            }
        }
        if (ret) {
            *ret = exports;
        }
        return true;
    }

    // A script ends at its first NUL byte. Cut here, the wrapper around the
    // module stays whole.
    if (const size_t nul = source.find('\0'); nul != std::string::npos) {
        fprintf(stderr, "doModuleRequire %s: a NUL byte at offset %zu ends the module\n",
                engine::clipForLog(fullPath).c_str(), nul);
        fflush(stderr);
        source.resize(nul);
    }
    const std::string wrapped =
        jsb_wrap_module_source(source, engine::FileUtils::getInstance()->getFileDir(fullPath));
    const std::string reportName = jsb_module_report_name(fullPath);

    // A module required from inside another one replaces window.module.exports;
    // the requiring module gets its own back afterwards.
    LoadingModule current{fullPath, se::Value()};
    se::Value& savedExports = current.savedExports;
    {
        se::Value holder;
        if (se::Object* module = moduleObject(&holder)) {
            module->getProperty("exports", &savedExports);
        }
    }

    // On the stack only during the evaluation: nested requests for this path find it here, and
    // later ones find the cache entry.
    loading.push_back(&current);
    const bool ok = engine->evalString(wrapped.c_str(), ssize_t(wrapped.size()), nullptr, reportName.c_str());
    loading.pop_back();

    CachedModule entry;
    entry.loaded = ok;
    se::Value holder;
    // window.module is fetched again because the wrapper creates it if it was missing before the
    // evaluation.
    if (se::Object* module = moduleObject(&holder)) {
        if (ok) {
            se::Value exports;
            if (module->getProperty("exports", &exports)) {
                entry.exports = exports;
                if (ret) {
                    *ret = exports;
                }
            }
        }
        // Done after a failure too, or the requiring module would go on with the exports of the
        // failed one. It must follow the read of the new exports above, which it overwrites.
        module->setProperty("exports", savedExports);
    }
    // No entry for this path can have appeared meanwhile, since nested requests for it were
    // answered from the stack. A failed module is stored with loaded false, which blocks another
    // evaluation.
    cache.emplace(fullPath, std::move(entry));
    return ok;
}
