// Without DATASDK_TEST_FLOWS the "0" channel signs nothing: initialisation,
// login and payment answer error 1 and logout 0, each after the line "test
// channel not built"; no charge is sent, the reports still are, and the
// test-account rules on channel 1200 still apply.

#include "tests/sdk-channel/ChannelFixture.h"

#include "sdk/channel/DataSDK.h"
#include "sdk/channel/DataSDKTestFlow.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"

using channeltest::ChannelFixture;

TEST_F(ChannelFixture, TestChannelNotBuilt) {
    ASSERT_FALSE(sdk::testflow::built());
    startServer();
    plist({{"channelsdkname", "0"}});
    sdk::DataSDK& facade = sdk::DataSDK::defaultInstance();
    struct Case {
        const char* op;
        const char* notification;
        const char* error;
    };
    const Case cases[] = {{"init", "SDK_CALLBACK_INIT", "1"},
                          {"login", "SDK_CALLBACK_LOGIN", "1"},
                          {"logout", "SDK_CALLBACK_LOGOUT", "0"},
                          {"pay", "SDK_CALLBACK_PAY", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        posted.clear();
        testing::internal::CaptureStdout();
        const std::string op = c.op;
        if (op == "init") facade.initWithConfig(sdk::sdkInitConfigure::defaultInstance(), {});
        else if (op == "login") facade.login();
        else if (op == "logout") facade.logout();
        else facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
        std::string log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, c.notification);
        EXPECT_EQ(posted[0].error, c.error);
        const size_t line = log.find("test channel not built");
        EXPECT_NE(line, std::string::npos) << log;
        EXPECT_LT(line, log.find("DataSDk-msg result is:"));
    }
    EXPECT_EQ(waitReceived("/v2/", 2).size(), 2u); // the login's "start" and the payment's
    EXPECT_TRUE(received("/charge/").empty());

    // The test-account rules are no test flow: they hold here too.
    sdk::sdkuserinfo& user = sdk::sdkuserinfo::defaultInstance();
    user.setSdkChannelId("1200");
    user.setSdkUserNick("qxtest");
    user.setSdkChannelUID("u-qx");
    facade.QXLoginCallBack("0", "success");
    user.setSdkUserNick("htqxtest");
    user.setSdkChannelUID("u-ht");
    facade.QXLoginCallBack("0", "success");
    EXPECT_EQ(user.sdkChannelUID(), "u-qx");
    EXPECT_EQ(user.sdkChannelId(), "1400");
}
