#pragma once
// The channel used until the real one is built: it answers every start,
// login, logout and payment with its notification, posted on the main queue
// of the given run loop (so observers always run on the main thread), with
// the error values of its answers. Nothing leaves the machine.
// Main thread only.

#include "sdk/channel/Channel.h"

namespace platform {
class RunLoop;
}

namespace sdk {

class StandInChannel final : public Channel {
public:
    struct Answers {
        int32_t startResult = 0; // the return value of start
        int initError = 0;
        int loginError = 0;
        int logoutError = 0;
        int payError = 0;
        bool post = true;        // false: return results but post nothing
    };

    // Null run loop: the process's main run loop.
    StandInChannel();
    explicit StandInChannel(Answers answers, platform::RunLoop* runLoop = nullptr);

    Answers& answers() { return _answers; }

    int32_t start(const sdkInitConfigure& config, const LaunchOptions& options) override;
    int32_t login() override;
    int32_t logout() override;
    int32_t pay(sdkpayinfo& order, const sdkroleinfo& role) override;
    void reportRole(const sdkroleinfo& role, bool isCreate, bool levelUp) override;
    void reportChat(const sdkchatinfo& chat) override;

    std::string userToken() const override { return _loggedIn ? "standin-token" : ""; }
    std::string uid() const override { return _loggedIn ? "10001" : ""; }
    std::string userNick() const override { return _loggedIn ? "player" : ""; }

private:
    void answer(const char* notification, int error);

    Answers _answers;
    platform::RunLoop* _runLoop;
    bool _loggedIn = false;
    int _orders = 0;
};

} // namespace sdk
