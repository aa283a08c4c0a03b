/*
 * Starts a node child process for a test, turns its standard output into whole lines, and
 * separately generates TLS files through a shell script. The constructor spawns the child and
 * blocks until its port line arrives or the wait runs out. A second thread fills the line list and
 * the port, which the accessors copy out under a mutex. The destructor stops the child first,
 * because the reader thread ends only when the pipe does. A test with TLS makes the certificates
 * first, since their paths go in as constructor arguments.
 */
#pragma once
// The ws@8 peer of tests/peers/ws_server.js, run with node on 127.0.0.1 at a
// port of its choosing, and a test CA with a server certificate for it
// (made with the openssl command). The peer's log lines are collected on a
// reader thread.

#include "tests/support/Spawn.h"

#include <signal.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class WsPeer {
public:
    // extraArgs: e.g. {"--tls", cert, key}.
    explicit WsPeer(const std::vector<std::string>& extraArgs = {}) {
        // After a failed pipe or spawn the object stays usable but inert: port() returns 0 and
        // lines() is empty, so a caller checks port() before connecting.
        int pipefd[2];
        if (pipe2(pipefd, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The copy on descriptor 1 loses the close-on-exec flag, so the child keeps only that end
        // of the pipe.
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
        std::vector<std::string> argv = {"node", std::string(ENGINE_SOURCE_DIR) + "/tests/peers/ws_server.js"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> args;
        // These pointers refer into argv's strings, so argv must not change from here until the
        // spawn returns.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("NODE_PATH=" + std::string(ENGINE_SOURCE_DIR) + "/tests/peers/node_modules");
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end still open, the reader would never see end of file, and the
        // destructor's join would hang.
        close(pipefd[1]);
        if (rc != 0) {
            pid_ = 0;
            close(pipefd[0]);
            return;
        }
        fd_ = pipefd[0];
        reader_ = std::thread([this] { readLines(); });
        waitFor([&] { return port_ != 0; });
    }

    ~WsPeer() {
        if (pid_) {
            kill(pid_, SIGTERM);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // Joined before the descriptor is closed, so the thread never reads from a closed or
        // reused one.
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
    }

    int port() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return port_;
    }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    // The log lines holding the text.
    std::vector<std::string> linesWith(const std::string& text) const {
        std::vector<std::string> found;
        // Walks a copy, so the mutex is already free while the search runs.
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }

    template <class Pred>
    static bool waitFor(Pred pred, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline, so it runs at least once even with zero
        // seconds.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    void readLines() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
            size_t nl;
            // A read can end in mid-line: "ab\ncd" stores "ab" and keeps "cd" for the next read to
            // complete.
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                std::lock_guard<std::mutex> lock(mutex_);
                // The prefix is 8 characters long, so {"port":40123} gives 40123, atoi stopping at
                // the brace. Only the first such line sets the port.
                if (port_ == 0 && line.rfind("{\"port\":", 0) == 0) port_ = std::atoi(line.c_str() + 8);
                lines_.push_back(std::move(line));
            }
        }
    }

    pid_t pid_ = 0;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    int port_ = 0;
    std::vector<std::string> lines_;
};

// A test CA and a certificate for localhost (the name only) signed by it, in a
// fresh folder. Empty paths when openssl failed.
struct TestCertificates {
    std::string caFile, certFile, keyFile;

    static TestCertificates make(const std::string& folder) {
        TestCertificates c;
        const std::string d = folder;
        const std::string script =
            "set -e; mkdir -p '" + d + "'; cd '" + d + "';"
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=game-runtime-test-ca"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null;"
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null;"
            "printf 'subjectAltName=DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext.cnf;"
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile ext.cnf 2>/dev/null";
        // set -e ends the script at the first failing command, so the paths are filled in only
        // when every step succeeded.
        if (shell(script).status != 0) return c;
        c.caFile = d + "/ca.pem";
        c.certFile = d + "/server.pem";
        c.keyFile = d + "/server.key";
        return c;
    }
};

} // namespace testsupport
