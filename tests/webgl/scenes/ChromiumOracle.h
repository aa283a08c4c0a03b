#pragma once
// Headless Chromium as the WebGL reference: builds a page from the scene
// scripts, loads it from a file:// URL in a fresh profile with every
// outside-host feature off, and returns what the page wrote into its
// output element (read with --dump-dom).
// Any thread; each call starts and ends its own Chromium.

#include "tests/webgl/scenes/ChildProcess.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ChromiumOracle {
public:
    static std::string executable() { return ChildProcess::find("chromium"); }

    // This header's own folder. Not from __FILE__: a shared compiler cache
    // rewrites it relative to the build tree.
    static std::string scenesDir() { return std::string(ENGINE_SOURCE_DIR) + "/tests/webgl/scenes"; }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The scene files (scenes/*.js), sorted.
    static std::vector<std::string> sceneFiles() {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(scenesDir(), ec))
            if (entry.path().extension() == ".js") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Runs `scripts` (file contents, in order) then `expression` on a page;
    // the expression's string value comes back. Empty with *error set when
    // Chromium is missing, fails or the page threw. `extraFlags` are added to
    // the usual ones (the benchmarks' timing flags).
    static std::string evaluate(const std::vector<std::string>& scripts, const std::string& expression,
                                std::string* error, int timeoutSeconds = 180,
                                const std::vector<std::string>& extraFlags = {}) {
        std::string chromium = executable();
        if (chromium.empty()) {
            *error = "chromium is not installed";
            return {};
        }
        char pattern[] = "/tmp/webgl-oracle-XXXXXX";
        if (!mkdtemp(pattern)) {
            *error = "mkdtemp failed";
            return {};
        }
        std::filesystem::path dir = pattern;
        std::filesystem::create_directory(dir / "profile");
        {
            std::ofstream page(dir / "page.html", std::ios::binary);
            page << "<!DOCTYPE html><html><body><pre id=\"out\"></pre><script>\n";
            for (const std::string& s : scripts) page << s << "\n";
            page << "var __out;\ntry { __out = String(" << expression << "); }\n"
                 << "catch (e) { __out = 'PAGE ERROR: ' + e + (e && e.stack ? ' ' + e.stack : ''); }\n"
                 << "document.getElementById('out').textContent = __out;\n</script></body></html>\n";
        }
        return dumpOutput(chromium, dir, "file://" + (dir / "page.html").string(), timeoutSeconds, error,
                          extraFlags);
    }

    // Loads `url` (a page of a test server on 127.0.0.1) and returns what it
    // wrote into its element "out" by its load event: a page with work to
    // wait for holds its load event back (an image that the server answers
    // only when the page says so). Empty with *error set on a failure.
    static std::string evaluateUrl(const std::string& url, std::string* error, int timeoutSeconds = 180) {
        std::string chromium = executable();
        if (chromium.empty()) {
            *error = "chromium is not installed";
            return {};
        }
        char pattern[] = "/tmp/page-oracle-XXXXXX";
        if (!mkdtemp(pattern)) {
            *error = "mkdtemp failed";
            return {};
        }
        std::filesystem::path dir = pattern;
        std::filesystem::create_directory(dir / "profile");
        return dumpOutput(chromium, dir, url, timeoutSeconds, error);
    }

private:
    // Runs Chromium on the page with DESIGN's flags (and `extraFlags`) and a
    // fresh profile in dir (removed afterwards); the text of the element "out".
    static std::string dumpOutput(const std::string& chromium, const std::filesystem::path& dir,
                                  const std::string& target, int timeoutSeconds, std::string* error,
                                  const std::vector<std::string>& extraFlags = {}) {
        std::vector<std::string> argv = {chromium,
                                         "--headless=new",
                                         "--no-sandbox",
                                         "--use-gl=angle",
                                         "--use-angle=gl-egl",
                                         "--ignore-gpu-blocklist",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--disable-quic",
                                         "--no-first-run"};
        argv.insert(argv.end(), extraFlags.begin(), extraFlags.end());
        argv.insert(argv.end(), {"--user-data-dir=" + (dir / "profile").string(), "--dump-dom", target});
        ChildProcessResult run = ChildProcess::run(argv, timeoutSeconds, {}, (dir / "chromium.log").string());
        std::string log = readFile((dir / "chromium.log").string());
        std::filesystem::remove_all(dir);
        if (!run.started || run.timedOut || run.exitCode != 0) {
            *error = std::string("chromium ") + (run.timedOut ? "timed out" : "failed") + "; log tail: " +
                     log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
            return {};
        }
        const std::string open = "<pre id=\"out\">";
        size_t begin = run.out.find(open);
        size_t end = begin == std::string::npos ? begin : run.out.find("</pre>", begin);
        if (end == std::string::npos) {
            *error = "no output element in the dumped page";
            return {};
        }
        std::string text = unescape(run.out.substr(begin + open.size(), end - begin - open.size()));
        if (text.rfind("PAGE ERROR: ", 0) == 0) {
            *error = text;
            return {};
        }
        return text;
    }

    // A text node as --dump-dom serializes it.
    static std::string unescape(const std::string& s) {
        std::string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '&') {
                static const std::pair<const char*, char> entities[] = {
                    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
                bool matched = false;
                for (const auto& [name, c] : entities) {
                    size_t n = std::char_traits<char>::length(name);
                    if (s.compare(i, n, name) == 0) {
                        out += c;
                        i += n - 1;
                        matched = true;
                        break;
                    }
                }
                if (matched) continue;
            }
            out += s[i];
        }
        return out;
    }
};
