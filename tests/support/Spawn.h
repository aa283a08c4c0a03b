#pragma once
// Helper programs run from tests, and the files they share with them.
//
// Programs start with posix_spawn, never fork(): in a process where
// JavaScriptCore's threads (or a sanitizer's) run, a forked child inherits
// whatever locks those threads held at that instant and can hang; std::system
// and popen fork. Fixture files get names unique to the process, because
// testing::TempDir() is one folder for every build tree and every test
// process that runs at the same time.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct Spawned {
    int status = -1;  // the exit status; -1 when it did not start or was killed
    std::string out;  // what it wrote to standard output
};

// Runs argv[0] (searched in PATH) with the test's environment, standard
// input from /dev/null, standard output captured and standard error shared.
inline Spawned spawn(const std::vector<std::string>& argv) {
    Spawned result;
    if (argv.empty()) return result;
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    char buffer[65536];
    ssize_t n = 0;
    while (rc == 0 && ((n = read(pipefd[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) result.out.append(buffer, size_t(n));
    close(pipefd[0]);
    int status = 0;
    if (rc != 0) return result;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// A shell command line ("/bin/sh -c"), for redirections and pipes.
inline Spawned shell(const std::string& command) { return spawn({"/bin/sh", "-c", command}); }

// A path in testing::TempDir() that no other process uses: "<pid>_<name>".
inline std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

} // namespace testsupport
