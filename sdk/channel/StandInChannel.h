#pragma once
// A channel class that answers on this machine only, registered as
// "StandInChannel": initialisation, login, logout and payment are answered
// through the DataSDK callbacks, posted on the main queue of its run loop
// (so they always come on the main thread and after the call). What it
// answers comes from "standin-channel.json" in the bundle:
//
//   {"init": "0", "login": "0", "pay": "1", "uid": "10001", "nick": "player",
//    "token": "standin-token", "orderId": "standin-order"}
//
// (every key optional; these are the defaults: init and login succeed,
// payment fails). Tests set Answers and their own run loop for every object
// the factory makes (useAnswers). Its channel id is the setting
// SDK_CHANNEL_ID, stored at initialisation (unset: an id already stored
// stays, else "1000"); a product key
// or code of the wrong shape makes the initialisation fail.
// Main thread only.

#include "sdk/channel/QxChannelSDK.h"

#include <functional>

namespace platform {
class RunLoop;
}

namespace sdk {

class StandInChannel final : public QxChannelSDK {
public:
    struct Answers {
        int32_t startResult = 0; // what SdkInit returns (the facade does not read it)
        int initError = 0;
        int loginError = 0;
        int logoutError = 0;
        int payError = 0;
        bool post = true; // false: answer nothing
        std::string uid = "10001";
        std::string nick = "player";
        std::string token = "standin-token";
        std::string orderId = "standin-order";
    };

    // From the bundle's file, or the answers set by useAnswers.
    StandInChannel();
    explicit StandInChannel(Answers answers, platform::RunLoop* runLoop = nullptr);

    // Every object made afterwards (by the factory too) answers these on
    // `runLoop` (null: the process's main loop), until clearAnswers.
    static void useAnswers(Answers answers, platform::RunLoop* runLoop = nullptr);
    static void clearAnswers();
    // The bundle's answers ("standin-channel.json"; missing keys: defaults).
    static Answers fromBundle();

    const Answers& answers() const { return _answers; }

    int32_t SdkInit(sdkInitConfigure& config, const LaunchOptions& options) override;
    int32_t SdkLogin() override;
    int32_t SdkLogout() override;
    int32_t SdkPay(sdkpayinfo& order, sdkroleinfo& role) override;
    void SdkSetdata(const std::string& roleJson, bool isCreate, bool levelUp) override {}

private:
    void later(std::function<void()> task);

    Answers _answers;
    platform::RunLoop* _runLoop;
};

} // namespace sdk
