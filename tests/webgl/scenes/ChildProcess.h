#pragma once
// Runs a program to completion and captures its standard output, for the
// oracles the webgl tests and benchmarks start (Chromium, apitrace). The
// child is killed (by its pid) when it outlives the timeout.
// Any thread; blocks until the child ends.

#include "tests/support/ProgramPath.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

struct ChildProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // -1 unless it exited normally
    std::string out;
};

class ChildProcess {
public:
    // argv[0] is a path; extraEnv entries ("NAME=value") are added to ours.
    // Standard error goes to errPath (default: discarded).
    static ChildProcessResult run(const std::vector<std::string>& argv, int timeoutSeconds,
                                  const std::vector<std::string>& extraEnv = {},
                                  const std::string& errPath = "/dev/null") {
        ChildProcessResult result;
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return result;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own process group, so a timeout ends Chromium's helpers too.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);

        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
        envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> env;
        for (std::string& e : envStrings) env.push_back(e.data());
        env.push_back(nullptr);

        pid_t pid = 0;
        int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            return result;
        }
        result.started = true;

        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        char buffer[65536];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result.timedOut = true;
                kill(-pid, SIGKILL);
                break;
            }
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) continue;
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            result.out.append(buffer, size_t(n));
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // Helpers that kept running after the child ended.
        kill(-pid, SIGKILL);
        if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        return result;
    }

    // The full path of a program found on PATH; empty when there is none.
    static std::string find(const std::string& name) { return testsupport::findOnPath(name); }
};
