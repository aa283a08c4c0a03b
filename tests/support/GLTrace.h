#pragma once
// Which GL calls reach the driver, seen by apitrace: a test binary runs one
// of its own (disabled) child tests under `apitrace trace`; the child makes
// the calls to check between two marker calls (glIsTexture of kBeginMarker
// and kEndMarker), and the dumped calls between the markers come back as
// text ("glName(arg = value, ...) [= result]"). Tests skip when apitrace is
// not installed (ChildProcess::find("apitrace") is empty).

#include "tests/webgl/scenes/ChildProcess.h"

#include <GLES2/gl2.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

constexpr GLuint kBeginMarker = 0xBEEF01;
constexpr GLuint kEndMarker = 0xBEEF02;

struct Trace {
    bool ok = false;
    std::string failure;
    unsigned viewFramebuffer = 0;
    std::vector<std::string> calls; // "glName(args) [= result]", between the markers
    std::vector<size_t> sectionStarts; // where each pair of markers begins in calls
};

// Runs the child test `filter` under apitrace with `env`.
inline Trace traceChild(const std::string& filter, const std::vector<std::string>& env) {
    Trace trace;
    std::string apitrace = ChildProcess::find("apitrace");
    char pattern[] = "/tmp/webgl-trace-XXXXXX";
    if (!mkdtemp(pattern)) {
        trace.failure = "mkdtemp failed";
        return trace;
    }
    std::filesystem::path dir = pattern;
    std::string file = (dir / "run.trace").string();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ChildProcessResult child = ChildProcess::run(
        {apitrace, "trace", "--api", "egl", "-o", file, self, "--gtest_also_run_disabled_tests",
         "--gtest_filter=" + filter},
        240, env);
    if (child.exitCode != 0 || child.out.find("[  PASSED  ] 1 test") == std::string::npos) {
        trace.failure = "traced child failed:\n" + child.out;
        std::filesystem::remove_all(dir);
        return trace;
    }
    size_t view = child.out.find("VIEW_FBO=");
    if (view != std::string::npos) trace.viewFramebuffer = unsigned(std::stoul(child.out.substr(view + 9)));
    ChildProcessResult dump =
        ChildProcess::run({apitrace, "dump", "-v", "--color=never", "--call-nos=no", "--multiline=no", file}, 120);
    std::filesystem::remove_all(dir);
    std::istringstream lines(dump.out);
    std::string line;
    int state = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("gl", 0) != 0) continue;
        if (line.find("glIsTexture(texture = " + std::to_string(kBeginMarker) + ")") == 0) {
            state = 1;
            trace.sectionStarts.push_back(trace.calls.size());
            continue;
        }
        if (line.find("glIsTexture(texture = " + std::to_string(kEndMarker) + ")") == 0) {
            state = 2;
            continue;
        }
        if (state == 1) trace.calls.push_back(line);
    }
    if (state != 2) {
        trace.failure = "markers not found in the trace";
        return trace;
    }
    trace.ok = true;
    return trace;
}

} // namespace testsupport
