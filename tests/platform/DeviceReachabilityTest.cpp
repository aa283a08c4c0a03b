// engine::Reachability: flags -> status, and interfaces -> flags.

#include "platform/device/Reachability.h"

#include <net/if.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

using engine::Reachability;

// Status 0 is unreachable, 2 is cellular and 1 is any other network. Unread flags or a missing
// kReachable give 0 first. Then kIsWWAN gives 2, even with a connection required. Otherwise a
// required connection gives 0, unless it can start on traffic or on demand without intervention.
TEST(DeviceReachabilityTest, StatusFromFlags) {
    const uint32_t R = Reachability::kReachable, REQ = Reachability::kConnectionRequired,
                   TRAFFIC = Reachability::kConnectionOnTraffic, DEMAND = Reachability::kConnectionOnDemand,
                   INTERVENE = Reachability::kInterventionRequired, WWAN = Reachability::kIsWWAN;
    struct Case {
        uint32_t flags;
        bool read;
        int status;
    } cases[] = {
        {0, true, 0},
        {R, false, 0},                       // flags could not be read
        {WWAN, true, 0},                     // not reachable wins
        {R, true, 1},
        {R | WWAN, true, 2},                 // cellular
        {R | WWAN | REQ, true, 2},
        {R | REQ, true, 0},
        {R | REQ | TRAFFIC, true, 1},
        {R | REQ | DEMAND, true, 1},
        {R | REQ | DEMAND | INTERVENE, true, 0},
        {R | TRAFFIC | INTERVENE, true, 1},  // no connection required
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reachability::statusFromFlags(c.flags, c.read), c.status) << std::hex << c.flags;
    }
}

TEST(DeviceReachabilityTest, FlagsFromInterfaces) {
    // An interface needs both bits to count, as well as an IP address: ethDown lacks IFF_RUNNING
    // and bare has no address family, so neither makes the network reachable.
    const unsigned UP = IFF_UP | IFF_RUNNING;
    platform::InterfaceAddress lo{"lo", UP | IFF_LOOPBACK, AF_INET, "127.0.0.1"};
    platform::InterfaceAddress eth{"eth0", UP, AF_INET, "10.0.0.2"};
    platform::InterfaceAddress ethDown{"eth0", IFF_UP, AF_INET, "10.0.0.2"}; // no carrier
    platform::InterfaceAddress wwan{"wwan0", UP, AF_INET, "10.64.0.9"};
    platform::InterfaceAddress bare{"eth1", UP, 0, ""};

    // With loopback set, the loopback interface is the one that counts, and eth0 alone gives 0.
    auto status = [](std::vector<platform::InterfaceAddress> list, bool loopback = false) {
        return Reachability::statusFromFlags(Reachability::flagsFromInterfaces(list, loopback));
    };
    EXPECT_EQ(status({lo}), 0);
    EXPECT_EQ(status({lo, ethDown, bare}), 0);
    EXPECT_EQ(status({lo, eth}), 1);
    EXPECT_EQ(status({lo, wwan}), 2);
    // wwan0 comes first in the list, yet eth0 decides: the result is 1, not 2.
    EXPECT_EQ(status({lo, wwan, eth}), 1);
    EXPECT_EQ(status({lo}, true), 1);
    EXPECT_EQ(status({eth}, true), 0);
}

TEST(DeviceReachabilityTest, CreateTakesIpAddressesOnly) {
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    EXPECT_EQ(Reachability::createWithAddress(&unix), nullptr);
    EXPECT_EQ(Reachability::createWithAddress(nullptr), nullptr);
    Reachability* internet = Reachability::createForInternetConnection();
    ASSERT_NE(internet, nullptr);
    // The caller owns the one reference from the create call and gives it back with release()
    // below.
    EXPECT_EQ(internet->getReferenceCount(), 1u);
    int status = internet->getCurrentReachabilityStatus();
    // The value depends on the network of the machine running the test, so only its range is
    // checked.
    EXPECT_TRUE(status >= 0 && status <= 2);
    internet->release();
}

} // namespace
