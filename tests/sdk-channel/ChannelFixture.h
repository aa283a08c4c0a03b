#pragma once
// The publisher SDK against the fake platform server's publisher routes:
// a bundle folder with an Info.plist written per test, the service bases
// pointed at the server (or left unconfigured), the engine queue and a
// manual run loop pumped until something arrives, the four notifications
// observed with the thread they came on, and the server's request log.

#include "engine/foundation/Scheduler.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace channeltest {

struct Posted {
    std::string name;
    std::string error;
    bool mainThread = false;
};

class ChannelFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Info.plist of the bundle: "channelsdkname" and the other keys given.
    void plist(const std::map<std::string, std::string>& keys);
    // Starts the fake server and points the three publisher bases at it.
    void startServer();
    // Every base at its default (empty).
    void unconfigured();
    // Pumps the engine queue and the run loop until `done` or 10 s.
    bool waitFor(const std::function<bool()>& done, double seconds = 10);
    void pump();
    // Scripts the server's next replies on `path` (a JSON array of replies).
    void script(const std::string& path, const std::string& replies);
    // The requests the server received on `pathPrefix`, each {"path", "params", ...}.
    std::vector<platform::Value> received(const std::string& pathPrefix);
    // Waits until `count` requests under the prefix arrived, then a little
    // longer, and returns them.
    std::vector<platform::Value> waitReceived(const std::string& pathPrefix, size_t count);
    static std::set<std::string> keys(const platform::Value& dictionary);
    // The names looked up so far (the lookup guard's record).
    static std::vector<std::string> lookedUpNames();
    static void resetRecords();

    std::shared_ptr<engine::Scheduler> scheduler = std::make_shared<engine::Scheduler>();
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::RunLoop loop{clock};
    testsupport::Peer server;
    std::string bundle;
    std::vector<Posted> posted;
    std::vector<platform::NotificationCenter::ObserverToken> observers;
};

// The common fields of every report (a channel id is always set here).
std::set<std::string> commonKeys();
std::set<std::string> with(std::set<std::string> base, std::initializer_list<const char*> more);

} // namespace channeltest
