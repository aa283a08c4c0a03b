#pragma once
// game-runtime (or another program) started by a benchmark: headless (no
// display in the environment, surfaceless EGL), the runtime with `--frames N
// --fast`, its standard output and error on one pipe the benchmark reads line
// by line, and the bundles the user-level benchmarks run.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace runtimechild {

// engine-bench lives in <build>/bench, game-runtime in <build>/app.
inline std::filesystem::path buildDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}
inline std::string runtimePath() { return (buildDir() / "app" / "game-runtime").string(); }
// EGL, GLES and JavaScriptCore alone (bench/startup-floor).
inline std::string startupFloorPath() { return (buildDir() / "bench" / "startup-floor" / "startup-floor").string(); }

// An empty game: an adapter with nothing in it and a main.js with an empty tick.
inline std::string emptyBundle() {
    static std::string dir;
    if (!dir.empty()) return dir;
    char pattern[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    dir = pattern;
    std::filesystem::create_directories(dir + "/jsb-adapter");
    std::ofstream(dir + "/jsb-adapter/jsb-builtin.js") << "// no adapter\n";
    std::ofstream(dir + "/main.js") << "function gameTick() {}\n";
    return dir;
}
// The demo game as game-runtime runs it by default (samples/demo with the SDK's resources).
inline std::string demoBundle() { return (buildDir() / "samples" / "demo").string(); }
// A game with a Spine and a DragonBones export (tests/bundles/startup-skeletons).
inline std::string skeletonsBundle() { return std::string(ENGINE_SOURCE_DIR) + "/tests/bundles/startup-skeletons"; }

struct Child {
    pid_t pid = 0;
    FILE* out = nullptr; // the child's standard output and error
};

// Spawns `program` with `args`; `env` is added to this process's environment
// (less the display variables, with surfaceless EGL). False with `error` set
// when it cannot start.
inline bool spawnProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, Child* child, std::string* error) {
    if (!std::filesystem::exists(program)) {
        *error = program + " not built";
        return false;
    }
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "EGL_PLATFORM";
        for (const auto& added : env) replaced = replaced || added.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) envStrings.push_back(std::move(entry));
    }
    envStrings.emplace_back("EGL_PLATFORM=surfaceless");
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int rc = posix_spawn(&child->pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *error = std::string("spawn failed: ") + strerror(rc);
        return false;
    }
    child->out = fdopen(fds[0], "r");
    return true;
}

// The runtime on `bundle` for `frames` frames, headless and on virtual time.
inline bool spawn(const std::string& bundle, int frames, const std::vector<std::string>& env, Child* child,
                  std::string* error) {
    if (bundle.empty() || !std::filesystem::is_directory(bundle)) {
        *error = "no bundle " + bundle;
        return false;
    }
    return spawnProgram(runtimePath(), {"--bundle", bundle, "--headless", "--frames", std::to_string(frames), "--fast"},
                        env, child, error);
}

// Reads the rest of the output, waits for the child; its resource use in
// `usage`. False with `error` set when it did not end with status 0.
inline bool finish(Child* child, rusage* usage, std::string* error) {
    char line[1024];
    while (child->out && fgets(line, sizeof line, child->out)) {
    }
    if (child->out) fclose(child->out);
    child->out = nullptr;
    int status = 0;
    rusage ignored{};
    wait4(child->pid, &status, 0, usage ? usage : &ignored);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *error = "game-runtime failed";
    return false;
}

} // namespace runtimechild
