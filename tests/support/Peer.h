#pragma once
// A server a test talks to on 127.0.0.1: a Python or Node program that
// listens on port 0 and prints the port it got as its first line of standard
// output. Peer starts it (posix_spawn, see Spawn.h), reads that port, keeps
// every later output line (the peers log one line per request or message)
// and stops it by its pid (SIGTERM, then SIGKILL) when stopped or destroyed.
//
//   testsupport::Peer server;
//   ASSERT_TRUE(server.start(testsupport::httpFixture()));
//   ... "http://127.0.0.1:" + std::to_string(server.port()) + "/echo" ...
//   server.waitForLines(1);  server.lines()

#include "tests/support/Spawn.h"

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A file of the source tree: sourceFile("tests/servers/http_fixture.py").
inline std::string sourceFile(const std::string& relative) { return std::string(ENGINE_SOURCE_DIR) + "/" + relative; }

// The command lines of the shared peers.
inline std::vector<std::string> httpFixture(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{"/usr/bin/python3", sourceFile("tests/servers/http_fixture.py")};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}
// A Node script of tests/peers/ (its packages in tests/peers/node_modules).
inline std::vector<std::string> nodePeer(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{"node", sourceFile("tests/peers/" + script)};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class Peer {
public:
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() { stop(); }

    // Starts argv[0] (searched in PATH) with the test's environment (less
    // the variables in `unset`, such as LD_PRELOAD) plus env ("NAME=value"
    // each) and waits up to timeoutMs for the port line.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               int timeoutMs = 20000, const std::vector<std::string>& unset = {}) {
        stop();
        pid_t pid = 0;
        int out = -1;
        if (!startPiped(argv, env, &pid, &out, unset)) return false;
        pid_ = pid;
        fd_ = out;
        port_ = 0;
        ended_ = false;
        lines_.clear();
        reader_ = std::thread([this] { readLoop(); });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return port_ != 0 || ended_; });
        if (port_ > 0) return true;
        lock.unlock();
        stop();
        return false;
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // "http://127.0.0.1:<port>" (or https).
    std::string url(const std::string& path = "", bool tls = false) const {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The output lines after the port line, so far.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Waits until at least n lines are there.
    bool waitForLines(size_t n, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return lines_.size() >= n || ended_; }) &&
               lines_.size() >= n;
    }

    // SIGTERM, up to 5 s to end, then SIGKILL. Does nothing when not running.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            bool gone = false;
            for (int i = 0; i < 500 && !gone; ++i) {
                pid_t r = waitpid(pid_, &status, WNOHANG);
                if (r == pid_ || (r < 0 && errno != EINTR)) gone = true;
                else std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!gone) {
                kill(pid_, SIGKILL);
                while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
            }
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    void readLoop() {
        std::string pending;
        char buffer[65536];
        for (;;) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
            size_t end;
            std::lock_guard<std::mutex> lock(mutex_);
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (port_ == 0) port_ = std::atoi(line.c_str()) > 0 ? std::atoi(line.c_str()) : -1;
                else lines_.push_back(line);
            }
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::atomic<int> port_{0};
    bool ended_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// The test certificates of tests/servers/make_certs.py, made once per
// process: the folder, ending in '/' (ca.pem, server.pem/.key, expired,
// other, self with self.der); empty when openssl failed.
inline const std::string& testCertificates() {
    static const std::string dir = [] {
        std::string path = tempPath("certs");
        Spawned made = spawn({"/usr/bin/python3", sourceFile("tests/servers/make_certs.py"), path});
        return made.status == 0 ? path + "/" : std::string();
    }();
    return dir;
}

} // namespace testsupport
