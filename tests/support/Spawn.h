#pragma once
// Helper programs run from tests, and the files they share with them.
//
// Programs start with posix_spawn, never fork(): in a process where
// JavaScriptCore's threads (or a sanitizer's) run, a forked child inherits
// whatever locks those threads held at that instant and can hang; std::system
// and popen fork. Fixture files get names unique to the process, because
// testing::TempDir() is one folder for every build tree and every test
// process that runs at the same time.

#include "tests/support/ProgramPath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace testsupport {

struct Spawned {
    int status = -1;  // the exit status; -1 when it did not start or was killed
    std::string out;  // what it wrote to standard output
};

// Started from the main thread, a child gets SIGKILL when the test process
// ends, however it ends. A test that dies without its destructors (a
// sanitizer report, a crash) would otherwise leave its servers running with
// its standard error open, and ctest waits for that pipe to close: the crash
// would show as ctest's time-out. The signal follows the thread that started
// the child, so children of other threads go without it.
inline constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Whether posix_spawnp would find the program.
inline bool findable(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    return !findOnPath(program).empty();
}

// Starts argv[0] (searched in PATH) with the test's environment less the
// variables named in `unset`, plus env ("NAME=value" each), standard input
// from /dev/null and standard output into a pipe whose read end goes to
// *out; standard error is shared. False when it did not start.
inline bool startPiped(const std::vector<std::string>& argv, const std::vector<std::string>& env, pid_t* pid,
                       int* out, const std::vector<std::string>& unset = {}) {
    int pipefd[2];
    if (argv.empty() || pipe2(pipefd, O_CLOEXEC) != 0) return false;
    std::vector<std::string> command;
    if (gettid() == getpid() && access(kSetpriv, X_OK) == 0) {
        // setpriv would start and then fail to run a missing program.
        if (!findable(argv[0])) {
            close(pipefd[0]);
            close(pipefd[1]);
            return false;
        }
        command = {kSetpriv, "--pdeathsig", "KILL", "--"};
    }
    command.insert(command.end(), argv.begin(), argv.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    std::vector<char*> args;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool dropped = false;
        for (const std::string& name : unset) dropped = dropped || entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!dropped) envText.push_back(std::move(entry));
    }
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int rc = posix_spawnp(pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return false;
    }
    *out = pipefd[0];
    return true;
}

// Runs argv[0] (searched in PATH) with the test's environment, standard
// input from /dev/null, standard output captured and standard error shared.
inline Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                     const std::vector<std::string>& unset = {}) {
    Spawned result;
    pid_t pid = 0;
    int out = -1;
    if (!startPiped(argv, env, &pid, &out, unset)) return result;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(out, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.out.append(buffer, size_t(n));
    close(out);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// A shell command line ("/bin/sh -c"), for redirections and pipes.
inline Spawned shell(const std::string& command) { return spawn({"/bin/sh", "-c", command}); }

// The threads this process runs now.
inline int threadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

// The fixture files this process made, removed when it exits so that runs
// of the suite do not pile up in the shared temp folder. Only by the process
// that made them: a forked death-test child exits through here too.
class TempPaths {
public:
    static TempPaths& instance() {
        static TempPaths paths;
        return paths;
    }
    void add(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
    }
    ~TempPaths() {
        if (getpid() != owner_) return;
        std::error_code ignored;
        for (const std::string& path : paths_) std::filesystem::remove_all(path, ignored);
    }

private:
    TempPaths() = default;
    const pid_t owner_ = getpid();
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

// A path in testing::TempDir() that no other process uses: "<pid>_<name>".
// Whatever is there when the process exits is removed.
inline std::string tempPath(const std::string& name) {
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    TempPaths::instance().add(path);
    return path;
}

} // namespace testsupport
