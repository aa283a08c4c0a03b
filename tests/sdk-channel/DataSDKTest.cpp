// The facade by mode, its reports as the fake statistics service receives
// them, the channel id remap, the role defaults, the test-account rules,
// the factory and the relays, and md5.

#include "ChannelFixture.h"

#include "sdk/channel/DataSDK.h"
#include "sdk/channel/QxSDKFactory.h"
#include "sdk/channel/StandInChannel.h"
#include "sdk/channel/qxutil.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"
#include "tests/support/Spawn.h"

#include <cmath>
#include <limits>

using channeltest::ChannelFixture;
using channeltest::commonKeys;
using channeltest::with;
using Keys = std::set<std::string>;

namespace {

sdk::DataSDK& facade() { return sdk::DataSDK::defaultInstance(); }

// Puts a role and an order into the shared records, which the pay report reads. Each optional role
// and goods field gets a value, because the report leaves out the keys of empty ones, as
// PayReportWithoutAnOrderSendsZero shows. ModeTable calls it anew for each case, after the records
// have been reset.
void fillOrder() {
    sdk::sdkroleinfo& role = sdk::sdkroleinfo::defaultInstance();
    role.setServerId("s1");
    role.setServerName("Server");
    role.setGameRoleID("r9");
    role.setGameRoleName("Hero");
    sdk::sdkpayinfo& order = sdk::sdkpayinfo::defaultInstance();
    order.setGoodsID("g1");
    order.setProductName("Gems");
    order.setCpOrderID("o7");
    order.setCount(1);
    order.setAmount(6);
    order.setExtrasParams("x");
}

// Computes the reference digest outside the program. The text travels as its own argument, so
// quotes and ampersands in it need no escaping. Empty text gives an empty string instead of the
// digest of zero bytes, since that is what qxutil::md5 is expected to return, and end='' keeps a
// newline out of the result.
std::string pythonMd5(const std::string& text) {
    auto run = testsupport::spawn({"/usr/bin/python3", "-c",
                                   "import hashlib,sys; t=sys.argv[1]; "
                                   "print(hashlib.md5(t.encode()).hexdigest() if t else '', end='')",
                                   text});
    return run.out;
}

} // namespace

// Mode x operation: the notification and its error, and the reports the
// statistics service received with their exact keys.
TEST_F(ChannelFixture, ModeTable) {
    startServer();
    // These keys join a login report once the channel has delivered a user. In the table that is
    // the second login report of StandInChannel and no other.
    const Keys user = {"user_id", "user_name", "platform_id", "platform_username"};
    const Keys pay = with(commonKeys(), {"type", "role_id", "role_name", "server_id", "server_name", "order_id",
                                         "good_id", "good_name", "amount", "count", "price"});
    struct Report {
        const char* path;
        Keys keys;
    };
    // One row holds a mode, one operation, and what must follow from it. An empty report list is a
    // check too: the case then expects that nothing was sent.
    struct Case {
        const char* mode; // nullptr: no "channelsdkname"
        const char* op;
        const char* notification; // nullptr: none
        const char* error;
        std::vector<Report> reports;
    };
    const Keys typeOnly = with(commonKeys(), {"type"});
    Keys loginSuccess = typeOnly;
    loginSuccess.insert(user.begin(), user.end());
    Keys payWithUser = pay;
    payWithUser.insert(user.begin(), user.end());
    // Without a mode, init and login fail with "1" and init sends no report. Mode "0" succeeds
    // without a channel class. An unknown class posts nothing at all, yet its login and pay
    // reports still go out, so those reports must not depend on the class being found. No logout
    // row expects a report.
    const Case cases[] = {
        {nullptr, "init", "SDK_CALLBACK_INIT", "1", {}},
        {nullptr, "login", "SDK_CALLBACK_LOGIN", "1", {{"/v2/user_login", typeOnly}}},
        {nullptr, "logout", "SDK_CALLBACK_LOGOUT", "0", {}},
        {nullptr, "pay", "SDK_CALLBACK_PAY", "0", {{"/v2/pay", pay}}},
        {"0", "init", "SDK_CALLBACK_INIT", "0", {{"/v2/sdk_init", typeOnly}}},
        {"0", "login", "SDK_CALLBACK_LOGIN", "0", {{"/v2/user_login", typeOnly}, {"/v2/user_login", typeOnly}}},
        {"0", "logout", "SDK_CALLBACK_LOGOUT", "0", {}},
        {"0", "pay", "SDK_CALLBACK_PAY", "0", {{"/v2/pay", pay}}},
        {"StandInChannel", "init", "SDK_CALLBACK_INIT", "0", {{"/v2/sdk_init", typeOnly}}},
        {"StandInChannel", "login", "SDK_CALLBACK_LOGIN", "0",
         {{"/v2/user_login", typeOnly}, {"/v2/user_login", loginSuccess}}},
        {"StandInChannel", "logout", "SDK_CALLBACK_LOGOUT", "0", {}},
        {"StandInChannel", "pay", "SDK_CALLBACK_PAY", "1", {{"/v2/pay", pay}}},
        {"NoSuchClass", "init", nullptr, "", {}},
        {"NoSuchClass", "login", nullptr, "", {{"/v2/user_login", typeOnly}}},
        {"NoSuchClass", "logout", nullptr, "", {}},
        {"NoSuchClass", "pay", nullptr, "", {{"/v2/pay", pay}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "(none)") + " " + c.op);
        std::map<std::string, std::string> info;
        // For the nullptr rows the key is absent from the Info.plist, which is a different case
        // from an empty value.
        if (c.mode) info["channelsdkname"] = c.mode;
        info["com.torvell.channel"] = "1000";
        plist(info);
        // Has to come before fillOrder, which writes the same shared records. The pay rows expect
        // no user keys, so a user left behind by an earlier login case would spoil them.
        resetRecords();
        sdk::StandInChannel::Answers answers;
        answers.payError = 1;
        sdk::StandInChannel::useAnswers(answers, &loop);
        fillOrder();
        // The server's log runs through the whole test, so each case notes how many requests were
        // there before it and later looks at what was added.
        const size_t before = received("/v2/").size();
        posted.clear();
        const std::string op = c.op;
        if (op == "init") facade().initWithConfig(sdk::sdkInitConfigure::defaultInstance(), {});
        else if (op == "login") facade().login();
        else if (op == "logout") facade().logout();
        else facade().payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
        // A row without a notification has nothing to wait for here. Its check for silence comes
        // after waitReceived, which has given a stray notification some time to turn up.
        if (c.notification) {
            ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
        }
        // The count is a total since the server started: with 5 earlier requests and 2 expected
        // reports, it waits for 7. The extra moment waitReceived stays on lets a surplus report
        // show up in the size check below.
        auto reports = waitReceived("/v2/", before + c.reports.size());
        // Drops the requests of the earlier cases, which stand at the front because the log is in
        // order of arrival.
        reports.erase(reports.begin(), reports.begin() + long(before));
        if (c.notification) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].name, c.notification);
            EXPECT_EQ(posted[0].error, c.error);
            EXPECT_TRUE(posted[0].mainThread);
        } else {
            EXPECT_TRUE(posted.empty());
        }
        ASSERT_EQ(reports.size(), c.reports.size());
        // In order of sending, except that reports race each other: match by path and keys.
        std::multiset<std::pair<std::string, Keys>> want, got;
        // A multiset is needed because mode "0" sends two login reports with the same path and the
        // same keys. A plain set would merge them and miss a lost one.
        for (const Report& r : c.reports) want.insert({r.path, r.keys});
        for (const auto& r : reports) got.insert({r.get("path").asText(), keys(r.get("params"))});
        EXPECT_EQ(got, want);
        for (const auto& r : reports) {
            // A missing mode is reported as "无", not as an empty string or a left-out key.
            EXPECT_EQ(r.get("params").get("channel_code").asText(), c.mode ? c.mode : "无");
            EXPECT_EQ(r.get("params").get("sdk_sub_v").asText(), "0");
            EXPECT_EQ(r.get("params").get("debug").asText(), "fail");
        }
        // A pay row has one report, so the first is the one to read. The values are those of
        // fillOrder except the price, which is "1" although the amount is 6.
        if (op == "pay" && !reports.empty()) {
            const platform::Value& p = reports[0].get("params");
            EXPECT_EQ(p.get("amount").asText(), "6");
            EXPECT_EQ(p.get("price").asText(), "1");
            EXPECT_EQ(p.get("order_id").asText(), "o7");
        }
    }
}

// Pays with nothing filled in, and with a class name that does not exist, so that the report is
// the sole effect to look at. Amount and order id fall back to "0", while the price stays "1".
TEST_F(ChannelFixture, PayReportWithoutAnOrderSendsZero) {
    startServer();
    plist({{"channelsdkname", "NoSuchClass"}});
    facade().payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
    auto reports = waitReceived("/v2/pay", 1);
    ASSERT_EQ(reports.size(), 1u);
    const platform::Value& p = reports[0].get("params");
    EXPECT_EQ(p.get("order_id").asText(), "0");
    EXPECT_EQ(p.get("price").asText(), "1");
    EXPECT_EQ(p.get("amount").asText(), "0");
    // No user, role or goods: those keys are left out.
    EXPECT_EQ(keys(p), with(commonKeys(), {"type", "order_id", "amount", "count", "price"}));
}

// Each threshold is tested on both sides. For 1203 the product code 20190800000 changes nothing
// and 20190800001 gives 204; for 1335 the step lies between 20210501000 and 20210501001. 1335 and
// 1310 both end at 310. The code is read as a leading number: " +20190800001x" counts as
// 20190800001, whereas "abc" has no number and leaves the id alone.
TEST_F(ChannelFixture, ChannelIdRemapAtItsBoundaries) {
    struct Case {
        const char* channel;
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"1203", "20190800000", "1203"}, {"1203", "20190800001", "204"}, {"1335", "20210501000", "1335"},
        {"1335", "20210501001", "310"},  {"1211", "20210501001", "211"}, {"1310", "20210501001", "310"},
        {"1281", "20210501001", "281"},  {"1203", "abc", "1203"},        {"1203", " +20190800001x", "204"},
        {"", "20190800001", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdk::DataSDK::remapChannelId(c.channel, c.code), c.result) << c.channel << " " << c.code;
    }
    // Through the facade's getters, with no channel id.
    sdk::sdkuserinfo::defaultInstance().setSdkChannelId("");
    // The two getters treat a missing id differently: channelcode falls back to "0", channelId
    // stays empty.
    EXPECT_EQ(facade().channelcode(), "0");
    EXPECT_EQ(facade().channelId(), "");
    sdk::sdkuserinfo::defaultInstance().setSdkChannelId("1203");
    sdk::sdkInitConfigure::defaultInstance().setProductCode("20190800001");
    // Only channelId applies the remap, using the product code from the shared configuration.
    // channelcode keeps giving the raw 1203, so the two must not be swapped for each other.
    EXPECT_EQ(facade().channelId(), "204");
    EXPECT_EQ(facade().channelcode(), "1203");
}

TEST_F(ChannelFixture, EmptyRoleUploadsTheDefaultsAndKeepsThem) {
    startServer();
    plist({{"channelsdkname", "0"}});
    // A local record, not the shared one. This lets the test see both effects: the defaults are
    // written into the caller's own object, and the result is copied to the shared record.
    sdk::sdkroleinfo role;
    testing::internal::CaptureStdout();
    facade().updateRoleInfoWith(role, true, true); // create wins over level-up
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("DataSDk-新建角色"), std::string::npos);
    EXPECT_EQ(role.serverId(), "1");
    EXPECT_EQ(role.serverName(), "0");
    EXPECT_EQ(role.gameRoleID(), "0");
    EXPECT_EQ(role.gameRoleName(), "***");
    EXPECT_EQ(role.gameUserLevel(), "1");
    EXPECT_EQ(role.vipLevel(), "1");
    EXPECT_EQ(role.gameUserBalance(), "0");
    EXPECT_EQ(role.partyName(), "无帮派");
    EXPECT_FALSE(role.gameRoleCTime().empty());
    // Creation and level-up time are filled from the same moment when both were empty.
    EXPECT_EQ(role.gameRoleCTime(), role.gameRoleLevelTime());
    EXPECT_EQ(sdk::sdkroleinfo::defaultInstance().gameRoleName(), "***"); // copied into the shared record
    auto reports = waitReceived("/v2/role", 1);
    ASSERT_EQ(reports.size(), 1u);
    const platform::Value& p = reports[0].get("params");
    EXPECT_EQ(p.get("type").asText(), "create");
    EXPECT_EQ(p.get("role_name").asText(), "***");
    EXPECT_EQ(p.get("user_id").asText(), "无");
    // Balance, party name and the two times were defaulted above but are not part of the role
    // report. The user keys are sent even with nobody logged in, with "无" as the user id.
    EXPECT_EQ(keys(p), with(commonKeys(), {"type", "role_id", "role_name", "server_id", "server_name", "level",
                                            "vip_level", "user_id", "user_name", "platform_id", "platform_username"}));

    // The stage texts.
    struct Stage {
        bool create, levelUp;
        const char* type;
        const char* line;
    };
    // The role now holds the defaults from the first upload, so these two rounds differ from it
    // just in the flags: level-up alone gives "levelup", neither flag gives "set".
    for (const Stage& s : {Stage{false, true, "levelup", "DataSDk-角色升级"}, Stage{false, false, "set", "DataSDk-角色进入"}}) {
        testing::internal::CaptureStdout();
        facade().updateRoleInfoWith(role, s.create, s.levelUp);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(s.line), std::string::npos);
    }
    // Three is the total since the server started: the "create" report from above and the two just
    // sent. They may arrive in another order, so the types are compared as a multiset.
    reports = waitReceived("/v2/role", 3);
    ASSERT_EQ(reports.size(), 3u);
    std::multiset<std::string> types;
    for (const auto& r : reports) types.insert(r.get("params").get("type").asText());
    EXPECT_EQ(types, (std::multiset<std::string>{"create", "levelup", "set"}));
}

TEST_F(ChannelFixture, ChatReportOnlyWhileTheMonitorIsOn) {
    startServer();
    plist({{"channelsdkname", "0"}});
    sdk::sdkchatinfo& chat = sdk::sdkchatinfo::defaultInstance();
    chat.setChatContent("hello");
    // The monitor is still off, so this call must send nothing. If it did, two reports would
    // arrive below instead of one.
    facade().setChatMonitor();
    chat.setIsopne(true);
    facade().setChatMonitor();
    auto reports = waitReceived("/v2/chat", 1);
    ASSERT_EQ(reports.size(), 1u);
    const platform::Value& p = reports[0].get("params");
    EXPECT_EQ(p.get("chat_content").asText(), "hello");
    EXPECT_EQ(p.get("team_id").asText(), "无");
    EXPECT_EQ(p.get("team_name").asText(), "无");
    // The test never sets a creation time, so the report has to supply one itself.
    EXPECT_FALSE(p.get("create_time").asText().empty());
}

// The results are fed straight into QXLoginCallBack, as a channel would do, so no server is
// started. The steps build on each other: the user record and its remembered test uid carry over
// from one login to the next, and their order matters.
TEST_F(ChannelFixture, TestAccountRulesOnChannel1200) {
    plist({{"channelsdkname", "StandInChannel"}});
    sdk::sdkuserinfo& user = sdk::sdkuserinfo::defaultInstance();
    // "htqxtest" before any "qxtest": the uid becomes none.
    user.setSdkChannelId("1200");
    // No "qxtest" login has happened yet, so there is no uid to take over and "u-ht" is replaced
    // by an empty one. The channel id moves from 1200 to 1400.
    user.setSdkUserNick("htqxtest");
    user.setSdkChannelUID("u-ht");
    facade().QXLoginCallBack("0", "success");
    EXPECT_EQ(user.sdkChannelUID(), "");
    EXPECT_EQ(user.sdkChannelId(), "1400");
    // "qxtest" records its uid; "htqxtest" takes it over.
    user.setSdkChannelId("1200");
    // The channel id had to be set back to 1200 first, because the login before changed it to 1400
    // and the rules apply to 1200. This nickname keeps its channel and leaves its uid in testu.
    user.setSdkUserNick("qxtest");
    user.setSdkChannelUID("u-qx");
    facade().QXLoginCallBack("0", "success");
    EXPECT_EQ(user.testu(), "u-qx");
    EXPECT_EQ(user.sdkChannelId(), "1200");
    user.setSdkUserNick("htqxtest");
    user.setSdkChannelUID("u-other");
    facade().QXLoginCallBack("0", "success");
    EXPECT_EQ(user.sdkChannelUID(), "u-qx");
    EXPECT_EQ(user.sdkChannelId(), "1400");
    // Another channel: nothing.
    user.setSdkChannelId("1201");
    // The nickname is still "htqxtest", so the channel id 1201 is the one thing that keeps the
    // rule from acting.
    user.setSdkChannelUID("u-3");
    facade().QXLoginCallBack("0", "success");
    EXPECT_EQ(user.sdkChannelUID(), "u-3");
    // One notification for each of the four logins. Nothing was pumped in between, so they must be
    // delivered during the call itself.
    ASSERT_EQ(posted.size(), 4u);
    for (const auto& p : posted) EXPECT_EQ(p.error, "0");
    // A logout result always posts 0.
    facade().QXLogoutCallBack("1", "fail");
    EXPECT_EQ(posted.back().name, "SDK_CALLBACK_LOGOUT");
    EXPECT_EQ(posted.back().error, "0");
}

TEST_F(ChannelFixture, FactoryMakesANewObjectPerCallAndRefusesUnknownNames) {
    auto a = sdk::QxSDKFactory::createSdkWithName("StandInChannel");
    auto b = sdk::QxSDKFactory::createSdkWithName("StandInChannel");
    ASSERT_TRUE(a && b);
    // Both objects are still held here, so equal addresses could only mean that the factory handed
    // out one object twice.
    EXPECT_NE(a.get(), b.get());
    // "0" is a valid mode for the facade but not a class, so the factory refuses it like an
    // unknown name. An empty name appears in the log line as "(null)".
    for (const char* name : {"NoSuchClass", "", "0"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(sdk::QxSDKFactory::createSdkWithName(name), nullptr);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(std::string("can not find class ") + (*name ? name : "(null)")), std::string::npos) << log;
    }
    // A class registered under another base is not a channel class.
    EXPECT_EQ(sdk::QxSDKFactory::createSdkWithName("NotAChannel"), nullptr);
    // The base class's defaults.
    auto base = sdk::QxSDKFactory::createSdkWithName("QxChannelSDK");
    ASSERT_TRUE(base);
    // These are the answers a channel class gives when it overrides nothing. The relay test below
    // relies on the same orientation value to show that the base class was reached.
    EXPECT_EQ(base->supportedInterfaceOrientationsForWindow(), 1u);
    EXPECT_TRUE(base->handleOpenURL("x://y"));
    EXPECT_EQ(base->SdkLogin(), 0);
}

// With "0" as the name, each relay looks for a class, finds none and answers false or 0. Five
// calls must leave five log lines, which shows that the lookup is made per call and that the void
// relay goes through it as well.
TEST_F(ChannelFixture, RelaysWithTheTestNameFindNoClass) {
    plist({{"channelsdkname", "0"}});
    sdk::sdkInitConfigure& config = sdk::sdkInitConfigure::defaultInstance();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(config.handleOpenURL("x://y"));
    EXPECT_FALSE(config.openURL("x://y", "src", ""));
    EXPECT_FALSE(config.openURL("x://y", sdk::LaunchOptions{}));
    EXPECT_EQ(config.supportedInterfaceOrientationsForWindow(), 0u);
    config.applicationDidEnterBackground();
    std::string log = testing::internal::GetCapturedStdout();
    size_t count = 0;
    // Starts each search one character after the last hit, so the loop moves on and ends at npos.
    for (size_t at = log.find("can not find class 0"); at != std::string::npos; at = log.find("can not find class 0", at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
    plist({{"channelsdkname", "QxChannelSDK"}});
    // The same configuration object now reaches the base class without a new init, so the name is
    // read from the Info.plist at the time of the call. The 1 here against the 0 above tells a
    // found class from a missing one.
    EXPECT_EQ(config.supportedInterfaceOrientationsForWindow(), 1u);
    EXPECT_TRUE(config.handleOpenURL("x://y"));
}

TEST_F(ChannelFixture, FreshRecordsAndTheOrderIdThatStays) {
    sdk::sdkchatinfo chat;
    EXPECT_FALSE(chat.isopne());
    EXPECT_EQ(chat.teamId(), "");
    sdk::sdkpayinfo order;
    EXPECT_EQ(order.count(), 0);
    EXPECT_EQ(order.sdkOrderID(), "");
    EXPECT_FALSE(sdk::sdkInitConfigure().channelcheck());
    // A failed payment must leave the channel's order id in place, so that it can still be read
    // after the result.
    sdk::sdkpayinfo::defaultInstance().setSdkOrderID("T1");
    facade().QXPayCallBack("1", "fail");
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), "T1");
    // OrderId stores "0" for a missing game order id.
    EXPECT_EQ(facade().OrderId(), "0");
    // Asking for the order id also writes to the shared order: the "0" that was returned now
    // stands there as the game's order id.
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().cpOrderID(), "0");
}

TEST_F(ChannelFixture, Md5AgainstPythonAndUnserialisableBodies) {
    // The last text holds a character of several bytes in UTF-8, so the digest has to run over
    // bytes, not characters. The empty text must give an empty string on both sides.
    for (const char* text : {"", "abc", "cbi=s1Data-S-DK&fee=600&uid=中"}) {
        EXPECT_EQ(sdk::qxutil::md5(text), pythonMd5(text)) << text;
    }
    // A fixed digest, so that one check stands even without the Python helper.
    EXPECT_EQ(sdk::qxutil::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    platform::Value body = platform::Value::dictionary();
    // JSON has no form for NaN, so this body cannot be serialised. The call must return -1 and
    // send nothing.
    body.set("x", std::numeric_limits<double>::quiet_NaN());
    startServer();
    EXPECT_EQ(sdk::qxutil::httpRequestAsyn(body, server.url("/v2/nan"), true), -1);
    // With a count of 0 there is nothing to wait for except the short extra time, in which a
    // request sent by mistake would arrive.
    EXPECT_TRUE(waitReceived("/v2/nan", 0).empty());
}

TEST_F(ChannelFixture, InitCheckEncodesItsPathAndSetsTheSwitches) {
    startServer();
    // The slash belongs to the id. Unescaped it would split the path into one more segment, so it
    // must arrive as %2F; likewise the question mark in the argument must become %3F, or the rest
    // would turn into a query.
    sdk::sdkuserinfo::defaultInstance().setSdkChannelId("12/00");
    facade().initCheck("a b?c");
    auto got = waitReceived("/init/", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].get("path").asText(), "/init/10020030040/12%2F00/a%20b%3Fc");
    // The request reaching the server does not mean that its reply has been handled. The switches
    // change only with the reply, so the test waits for the first of them before it reads the
    // others.
    ASSERT_TRUE(waitFor([] { return sdk::sdkchatinfo::defaultInstance().isopne(); }));
    EXPECT_EQ(sdk::sdkchatinfo::defaultInstance().clientIp(), "10.0.0.1");
    EXPECT_TRUE(sdk::sdkInitConfigure::defaultInstance().channelcheck());
}
