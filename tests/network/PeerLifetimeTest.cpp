// A test's servers end with the test process, also when it ends without
// running destructors, as a sanitizer report ends it. A server left running
// keeps the test's standard error open, and ctest waits for that pipe: the
// failure would show up as a time-out instead of the report.

#include "tests/support/Peer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Run by the test below in a child process: starts a server, names its pid
// and ends at once.
TEST(PeerLifetimeChild, DISABLED_StartAndEnd) {
    testsupport::Peer server;
    ASSERT_TRUE(server.start(testsupport::httpFixture()));
    std::printf("server pid %d\n", int(server.pid()));
    std::fflush(stdout);
    _exit(3);
}

// Ended (a zombie has ended too: its reaper may not have run yet).
bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

TEST(PeerLifetime, ServersEndWithATestProcessThatDies) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    testsupport::Spawned child = testsupport::spawn(
        {self, "--gtest_filter=PeerLifetimeChild.DISABLED_StartAndEnd", "--gtest_also_run_disabled_tests"});
    ASSERT_EQ(child.status, 3) << child.out;
    size_t at = child.out.find("server pid ");
    ASSERT_NE(at, std::string::npos) << child.out;
    const pid_t server = pid_t(std::stoi(child.out.substr(at + 11)));
    ASSERT_GT(server, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended(server) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended(server)) {
        kill(server, SIGKILL);
        FAIL() << "the server of a test process that died still runs";
    }
}

} // namespace
