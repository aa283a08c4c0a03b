#pragma once
// engine::Reachability: whether an address can be reached, from the
// machine's own interfaces (no packet is sent, no name is looked up).
// The interfaces give the flags a reachability target would report; the
// status follows from the flags alone. Main thread only (engine::Ref).

#include "engine/foundation/Ref.h"
#include "platform/device/NetworkInterfaces.h"

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class Reachability : public Ref {
public:
    enum Status : int32_t { NOT_REACHABLE = 0, REACHABLE_VIA_WIFI = 1, REACHABLE_VIA_WWAN = 2 };

    // The flag bits of a reachability target.
    enum Flags : uint32_t {
        kTransientConnection = 1u << 0,
        kReachable = 1u << 1,
        kConnectionRequired = 1u << 2,
        kConnectionOnTraffic = 1u << 3,
        kInterventionRequired = 1u << 4,
        kConnectionOnDemand = 1u << 5,
        kIsLocalAddress = 1u << 16,
        kIsDirect = 1u << 17,
        kIsWWAN = 1u << 18,
    };

    // Null for a null address or one that is neither IPv4 nor IPv6. The
    // caller owns the one count.
    static Reachability* createWithAddress(const sockaddr* address);
    // For the zero IPv4 address: any route out of this machine.
    static Reachability* createForInternetConnection();

    Status getCurrentReachabilityStatus() const;

    // The status the flags mean; flagsRead false means the flags could not be read.
    static Status statusFromFlags(uint32_t flags, bool flagsRead = true);
    // The flags of a target (loopback or not) given the interface list: an
    // interface that is up and running, not loopback, with an address makes
    // any other address reachable, over the cellular network when every such
    // interface is a cellular one (pdp_ip*, wwan*, rmnet*).
    static uint32_t flagsFromInterfaces(const std::vector<platform::InterfaceAddress>& interfaces, bool loopbackTarget);

    // Not called here; kept for the owner that watches changes.
    std::function<void(Status)> onChange;

private:
    explicit Reachability(const sockaddr_storage& address) : _address(address) {}
    bool isLoopbackTarget() const;

    sockaddr_storage _address{};
};

} // namespace engine
