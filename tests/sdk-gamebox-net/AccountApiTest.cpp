// The account API against the fake platform: what each call sends (the
// transport, the path and the parameters the server decoded), how each call
// reads every kind of reply and a closed port, the saved accounts, the
// sub-account list, and no secret in the log.

#include "AccountServer.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/gamebox/net/DecodeGzipBase64.h"
#include "sdk/gamebox/net/OVLoginAPI.h"

#include <gtest/gtest.h>

using platform::Value;
using namespace sdk::gamebox;
using Message = OVLoginAPI::Message;

namespace {

// Text that does not parse becomes a default Value instead of stopping the test, so a slip in one
// of the JSON literals below shows up only as a failed comparison.
Value json(const std::string& text) { return Value::fromJson(text).value_or(Value()); }

// What one call did: which callback ran, with what.
struct Outcome {
    // Counted, not flagged, so that a callback that runs twice, or a success followed by a
    // failure, shows in the checks.
    int successes = 0, failures = 0;
    // Both stay nullopt when no failure ran and also when the failure passed none, so they mean
    // something only beside the counts. The code is set by failedWithCodeInto alone.
    Message message, code;
    bool done() const { return successes + failures > 0; }
};

const std::string kAdid = "00000000-0000-0000-0000-000000000000";

// The fixture writes the plist but starts no server and opens no session. A test calls
// startServer, seed and gbtest::playAs for what it needs; SavedAccountsUpdateTable needs none of
// them.
class AccountApi : public gbtest::AccountServer {
protected:
    void SetUp() override {
        AccountServer::SetUp();
        writePlist();
    }
    // The calls of the open account session (none: only those that need none send).
    static OVLoginAPI api() { return OVLoginAPI(AccountSession::current()); }
};

// One call of the API, made with fixed arguments and recorded in an Outcome.
struct Call {
    // The key that call() looks up, spelled the same way in the row tables of the tests.
    const char* name;
    // The callbacks keep a reference to the Outcome, so it has to outlive the answer. That is why
    // the tests wait for done(), or let time pass, before the Outcome leaves its scope.
    std::function<void(const OVLoginAPI&, Outcome&)> make;
};

// For the calls whose failure callback carries a message only. Outcome::code stays nullopt with
// it, which the tables below expect.
OVLoginAPI::Failed failedInto(Outcome& o) {
    return [&o](const Message& m) {
        ++o.failures;
        o.message = m;
    };
}
// For the login and the notice, whose failure callback carries a code beside the message.
OVLoginAPI::FailedWithCode failedWithCodeInto(Outcome& o) {
    return [&o](const Message& m, const Message& c) {
        ++o.failures;
        o.message = m;
        o.code = c;
    };
}

// The table is built once and lives as long as the process, so the references call() hands out
// stay valid. Its arguments reappear in the expected parameters and in the seeded accounts:
// changing "secret1" here means changing the login row and the seeds as well.
const std::vector<Call>& calls() {
    static const std::vector<Call> table = {
        {"login",
         [](const OVLoginAPI& api, Outcome& o) {
             api.LonginWithUsername(Value("player01"), Value("secret1"), [&o](const LoginResult&) { ++o.successes; },
                                    failedWithCodeInto(o));
         }},
        {"register",
         [](const OVLoginAPI& api, Outcome& o) {
             api.registerNewWithUsername(Value("newuser01"), Value("pw0001"),
                                         [&o](const RegisterResult&) { ++o.successes; }, failedInto(o));
         }},
        {"sms",
         [](const OVLoginAPI& api, Outcome& o) {
             api.getAuthCodeWithPhoneNumber(Value("13800000000"), [&o](const RegisterResult&) { ++o.successes; },
                                            failedInto(o));
         }},
        {"phone register",
         [](const OVLoginAPI& api, Outcome& o) {
             api.registerNewWithPhoneNumber(Value("13800000000"), Value("123456"), Value("pw0002"),
                                            [&o](const RegisterResult&) { ++o.successes; }, failedInto(o));
         }},
        {"real name",
         [](const OVLoginAPI& api, Outcome& o) {
             // No account is passed here: the "i" that the server is expected to see, "player01",
             // comes from the session that was opened.
             api.postRealNameToServerWithRealName(Value("张三"), Value("11010519491231002X"),
                                                  [&o](const rzResult&) { ++o.successes; }, failedInto(o));
         }},
        {"notice",
         [](const OVLoginAPI& api, Outcome& o) {
             api.GetNoticeWithSuccess([&o](const GetNotice&) { ++o.successes; }, failedWithCodeInto(o));
         }},
        {"logout", [](const OVLoginAPI& api, Outcome&) { api.LonginOutSendToService(); }},
        {"role",
         [](const OVLoginAPI& api, Outcome& o) {
             // The role itself is no argument. It is read from "roleInfo" in the UserDefaults,
             // which the tests set or remove beforehand.
             api.SetRoleInfoWithInfosuccess([&o] { ++o.successes; }, failedInto(o));
         }},
        {"sub-accounts",
         [](const OVLoginAPI& api, Outcome& o) {
             api.getSubNameListWithUserName(Value("player01"),
                                            [&o](const std::vector<REZSubNameModel>&) { ++o.successes; },
                                            failedInto(o));
         }},
        {"online time", [](const OVLoginAPI& api, Outcome&) { api.doUploadUserOlineTime(); }},
    };
    return table;
}

// A name that is not in the table gives the first entry, the login, so a new row must use exactly
// a name from calls().
const Call& call(const std::string& name) {
    for (const auto& c : calls())
        if (name == c.name) return c;
    return calls().front();
}

} // namespace

// The calls run one after another against one server, and each is matched with the request of its
// own number. The same count then carries on through the role without data, the missing plist and
// the ended session, where it must stop growing.
TEST_F(AccountApi, EachCallSendsItsPathAndExactParametersThroughItsTransport) {
    ASSERT_TRUE(startServer());
    // The default login route succeeds only for an account it knows, so this pair has to equal the
    // arguments of the "login" entry.
    seed(R"({"accounts": [{"name": "player01", "password": "secret1"}]})");
    auto& share = ShareVale::sharedInstance();
    gbtest::playAs("player01", "player01_1");
    // The upload renames these entries: roleId goes out as "c", roleName as "d", roleLevel as "e",
    // zoneId as "f", zoneName as "x" and ext as "h". The "xh" beside them is the sub-account given
    // to playAs.
    platform::UserDefaults::standard().setObject(
        json(R"({"roleId": "r1", "roleName": "勇者", "roleLevel": "10", "zoneId": "z1", "zoneName": "一区", "ext": "e"})"),
        "roleInfo");

    const std::string encoded = "text/html", form = "application/x-www-form-urlencoded";
    struct Row {
        const char* call;
        const char* path;
        std::string contentType;
        std::string params; // as the server decoded them, in order
        // False for the online-time report and the logout, which take no callbacks: their Outcome
        // never changes, and waiting on it would only time out.
        bool answers;       // whether a callback comes (the default routes succeed)
    } rows[] = {
        {"login", "login/dologin", encoded,
         R"({"z":"player01","b":"secret1","c":"3","d":"g7","e":")" + kAdid + R"(","f":"ag9","x":"a3"})", true},
        {"register", "login/register", encoded,
         R"({"z":"newuser01","b":"pw0001","c":"3","d":"g7","e":")" + kAdid + R"(","f":"ag9","x":"a3","h":"16.4"})",
         true},
        {"sms", "login/yzm", encoded, R"({"z":"a3","b":"13800000000","c":4})", true},
        {"phone register", "login/phoneRegister", encoded,
         R"({"z":"13800000000","i":"123456","b":"pw0002","c":"3","d":"g7","e":")" + kAdid +
             R"(","f":"ag9","x":"a3","h":"16.4"})",
         true},
        {"real name", "login/idcheck", encoded, R"({"r":"张三","i":"player01","id":"11010519491231002X"})", true},
        {"notice", "Sdkmsg/indexios", form, R"({"z":"player01","b":"ag9","c":"g7"})", true},
        {"role", "User/setRole", encoded,
         R"({"z":"player01","b":"g7","c":"r1","d":"勇者","e":"10","f":"z1","x":"一区","h":"e","i":"a3","xh":"player01_1"})",
         true},
        {"sub-accounts", "login/iosxiaohao", encoded, R"({"z":"player01","c":"g7","e":"ag9","f":"a3"})", true},
        {"online time", "login/setTime", encoded, R"({"n":"player01","g":"g7"})", false},
        {"logout", "login/logout", encoded,
         R"({"z":"player01","b":"3","c":"g7","e":"ag9","f":"a3","h":"16.4","d":")" + kAdid + R"("})", false},
    };
    // Numbers the requests from 1: the ten rows are 1 to 10, the two further role uploads 11 and
    // 12, the last online-time report 13. The logout is the last row because it ends the session
    // the others need.
    size_t count = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        Outcome o;
        call(row.call).make(api(), o);
        // Taking the request by number also checks that each call sends just one: an extra request
        // would shift the number of those after it and spoil their comparison.
        Value seen = request(++count);
        EXPECT_EQ(seen.get("method"), Value("POST"));
        EXPECT_EQ(seen.get("path"), Value(std::string("/sdkapicoupon/") + row.path));
        EXPECT_EQ(seen.get("headers").get("Content-Type"), Value(row.contentType));
        EXPECT_EQ(seen.get("params"), json(row.params));
        if (row.answers) {
            // The wait also keeps the Outcome alive until its callback has run, since it is a
            // local of this loop turn.
            ASSERT_TRUE(waitUntil([&] { return o.done(); }));
            EXPECT_EQ(o.successes, 1) << o.message.value_or("(none)");
        }
    }
    // The logout's toast, and the account gone here.
    ASSERT_TRUE(waitUntil([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), std::vector<std::string>{"退出成功"});
    EXPECT_EQ(share.userName(), Value(""));
    // The default routes kept what the calls sent.
    Value table = accounts();
    EXPECT_EQ(table.get("player01").get("realName"), Value("张三"));
    // The online-time row ran once, so the server counted one report.
    EXPECT_EQ(table.get("player01").get("times"), Value(int64_t(1)));
    EXPECT_EQ(table.get("player01").get("role").get("d"), Value("勇者"));
    EXPECT_TRUE(table.has("newuser01"));
    EXPECT_TRUE(table.has("13800000000"));

    // No role stored: the role upload sends "" for each of its entries.
    gbtest::playAs("player01", "player01_1");
    // The logout row closed the session, so the player had to be opened again before this upload.
    platform::UserDefaults::standard().removeObjectForKey("roleInfo");
    Outcome role;
    call("role").make(api(), role);
    EXPECT_EQ(request(++count).get("params"),
              json(R"({"z":"player01","b":"g7","c":"","d":"","e":"","f":"","x":"","h":"","i":"a3","xh":"player01_1"})"));
    // Without "OV.plist" the identifiers go out as "" (the online-time
    // report leaves them out).
    std::filesystem::remove(scratch_ / "App.app/OV.plist");
    // Removing the file is not enough once the shared instance has been used; dropping it makes
    // the next use start without the plist. The player and sub-account still go out below, so they
    // do not depend on that instance.
    ShareVale::distroyInstance();
    call("role").make(api(), role);
    EXPECT_EQ(request(++count).get("params"),
              json(R"({"z":"player01","b":"","c":"","d":"","e":"","f":"","x":"","h":"","i":"","xh":"player01_1"})"));
    Outcome time;
    call("online time").make(api(), time);
    EXPECT_EQ(request(++count).get("params"), json(R"({"n":"player01"})"));
    // The calls that name the player go out only under an open account
    // session: a service of an ended one (or of none, as a default-made one
    // is) sends nothing, and its caller hears so once ("请先登录"); the
    // logout of nobody sends nothing either.
    const OVLoginAPI ended = api();
    // The service made just before keeps the session that ends here, while api() in the loop is
    // made after the end and finds none open.
    gbtest::endSession();
    for (const char* name : {"real name", "notice", "role", "sub-accounts", "online time", "logout"}) {
        SCOPED_TRACE(name);
        Outcome o;
        // Three services share one Outcome: one of the ended session, one made after its end and
        // one default-made. Each must fail once, hence the 3 expected below.
        call(name).make(ended, o);
        call(name).make(api(), o);
        call(name).make(OVLoginAPI(), o);
        settleFor(0.3);
        EXPECT_EQ(o.successes, 0);
        // These two have no failure callback to hear from, so for them the count of requests is
        // the only evidence.
        const bool answers = std::string(name) != "online time" && std::string(name) != "logout";
        EXPECT_EQ(o.failures, answers ? 3 : 0);
        if (answers) EXPECT_EQ(o.message, Message("请先登录"));
        if (std::string(name) == "notice") EXPECT_EQ(o.code, Message("1"));
    }
    // Eighteen calls were made in the loop and the count is still 13.
    EXPECT_EQ(requests().size(), count) << "nothing sent";
}

// An answer that comes after its account session ended only logs: the
// caller hears nothing of it.
TEST_F(AccountApi, AnswersAfterTheSessionEndedOnlyLog) {
    ASSERT_TRUE(startServer());
    seed(R"({"accounts": [{"name": "player01", "password": "secret1"}]})");
    // The delays hold the four answers back long enough for the session to end between the arrival
    // of a request and its answer. The settling time further down has to outlast them.
    seed(R"({"delays": {"Sdkmsg/indexios": 1, "login/iosxiaohao": 1, "login/idcheck": 1, "User/setRole": 1}})");
    platform::UserDefaults::standard().setObject(json(R"({"roleId": "r1"})"), "roleInfo");
    gbtest::playAs("player01", "player01_1");
    // Sized once and never grown: the callbacks hold references to the elements, which a
    // reallocation would leave dangling.
    std::vector<Outcome> outcomes(4);
    const char* names[] = {"real name", "notice", "role", "sub-accounts"};
    for (size_t i = 0; i < 4; ++i) call(names[i]).make(api(), outcomes[i]);
    // The session may end only when the four requests are at the server. Ended sooner, the test
    // could no longer tell a late answer from a call that was never sent.
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 4; }));
    gbtest::endSession();
    settleFor(2);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(outcomes[i].successes + outcomes[i].failures, 0);
    }
}

// Each row is one call, played against four scripted replies and then against a port where nothing
// listens. The closed-port round comes last for the whole table because the server does not come
// back.
TEST_F(AccountApi, OutcomeOfEveryReplyKindAndOfAClosedPort) {
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    // Per call: the path, the flag key, the message key and the reply's
    // encoding; then per reply kind what the caller sees.
    struct Expect {
        // An Expect left at its defaults means that neither callback runs and no toast shows.
        int successes = 0, failures = 0;
        Message message, code;
        std::vector<std::string> toasts;
    };
    auto ok = [] { return Expect{1, 0, {}, {}, {}}; };
    auto none = [] { return Expect{}; };
    // The code defaults to nullopt for the calls whose failure has none; only the login and the
    // notice rows give one.
    auto fail = [](Message m, Message c = std::nullopt, std::vector<std::string> t = {}) {
        return Expect{0, 1, std::move(m), std::move(c), std::move(t)};
    };
    const std::vector<std::string> logoutToast{"退出成功"};
    struct Row {
        const char* call;
        const char* path;
        // The reply key that decides between success and failure, "z" or "code" depending on the
        // call.
        const char* flag;
        const char* messageKey;
        const char* encoding;
        // The first three differ only in the value of the flag: the text "1", the text "0" and the
        // number 1. The text and the number are kept apart because most calls accept only the
        // text.
        Expect textOne, textZero, numberOne, undecodable, closed;
    };
    // Read the login row as an example: {"z": "1"} succeeds, while {"z": 1} fails with the reply's
    // "msg" and the code "1", the flag written as text. The registrations and the SMS call tell
    // the last two columns apart: a reply that does not decode gives no message at all, a closed
    // port gives one.
    std::vector<Row> rows = {
        // A reply that does not decode fails the login, the real-name check
        // and the role upload as a lost connection does.
        {"login", "login/dologin", "z", "x", "codec", ok(), fail("msg", "0"), fail("msg", "1"),
         fail("无法连接服务器", "501", {"无法连接服务器"}), fail("无法连接服务器", "501", {"无法连接服务器"})},
        {"register", "login/register", "z", "d", "codec", ok(), fail("msg"), fail("msg"), fail(std::nullopt),
         fail("无法链接服务器")},
        {"sms", "login/yzm", "z", "d", "codec", ok(), fail("msg"), fail("msg"), fail(std::nullopt),
         fail("无法链接服务器")},
        {"phone register", "login/phoneRegister", "z", "d", "codec", ok(), fail("msg"), fail("msg"),
         fail(std::nullopt), fail("无法链接服务器")},
        {"real name", "login/idcheck", "z", "b", "codec", ok(), fail("msg"), fail("msg"),
         fail("无法连接服务器", std::nullopt, {"无法连接服务器"}), fail("无法连接服务器", std::nullopt, {"无法连接服务器"})},
        // The notice's JSON transport fails on a reply that is no JSON.
        {"notice", "Sdkmsg/indexios", "code", "msg", "json", ok(), fail("获取失败", "0"), fail("获取失败", "1"),
         fail("无法链接服务器", "501"), fail("无法链接服务器", "501")},
        // The role upload alone counts by the integer value.
        {"role", "User/setRole", "code", "msg", "codec", ok(), fail("信息错误"), ok(), fail("无法链接服务器"),
         fail("无法链接服务器")},
        {"sub-accounts", "login/iosxiaohao", "code", "msg", "gzip", ok(), none(), none(), none(), none()},
        {"logout", "login/logout", "z", "b", "codec", none(), none(), none(), none(), none()},
    };
    // Makes one call and compares everything the caller and the player see of it. The flag
    // answered is false once the server has stopped; the requests are then left alone and only
    // time can show that nothing comes.
    auto check = [&](const Row& row, const char* kind, const Expect& expect, bool answered) {
        SCOPED_TRACE(std::string(row.call) + ", " + kind);
        if (!AccountSession::played()) gbtest::playAs("player01"); // the logout ended the last
        Outcome o;
        // Taken before the call, so that before + 1 is the number of this call's own request,
        // however many came from earlier rows.
        size_t before = answered ? requests().size() : 0;
        call(row.call).make(api(), o);
        bool logout = std::string(row.call) == "logout";
        // Three ways to wait: for the callback when one is expected, for the request and then a
        // quiet second when the server answers but the caller should hear nothing, and for a quiet
        // second alone when the port is closed. The logout skips its second because its toast is
        // awaited next.
        if (expect.successes + expect.failures > 0) {
            ASSERT_TRUE(waitUntil([&] { return o.done(); }));
        } else if (answered) {
            request(before + 1);
            settleFor(logout ? 0 : 1); // nothing is to come
        } else {
            settleFor(1);
        }
        if (logout && answered) ASSERT_TRUE(waitUntil([&] { return !toasts().empty(); }));
        settleFor(0.2); // a second callback would come now
        EXPECT_EQ(o.successes, expect.successes);
        EXPECT_EQ(o.failures, expect.failures);
        EXPECT_EQ(o.message, expect.message);
        EXPECT_EQ(o.code, expect.code);
        // The logout shows its toast for every scripted reply, even one that does not decode, but
        // not when the port is closed.
        EXPECT_EQ(toasts(), logout && answered ? logoutToast : expect.toasts);
        // Toasts pile up, and the next check compares the whole list, so it has to start empty.
        clearToasts();
    };
    for (const auto& row : rows) {
        std::string flag = row.flag, key = row.messageKey, enc = row.encoding;
        // The value is JSON source, so the caller picks its type. For the login and "1" in quotes
        // this gives [{"encoding": "codec", "body": {"z": "1", "x": "msg", "data": []}}]. The
        // empty "data" is there for the sub-account call, which reads a list from it.
        auto reply = [&](const std::string& value) {
            return R"([{"encoding": ")" + enc + R"(", "body": {")" + flag + R"(": )" + value + R"(, ")" + key +
                   R"(": "msg", "data": []}}])";
        };
        script(row.path, reply(R"("1")"));
        check(row, "text 1", row.textOne, true);
        script(row.path, reply(R"("0")"));
        check(row, "text 0", row.textZero, true);
        script(row.path, reply("1"));
        check(row, "number 1", row.numberOne, true);
        script(row.path, R"([{"mode": "garbage"}])");
        check(row, "undecodable", row.undecodable, true);
    }
    // A closed port: the server is gone.
    int port = server_.port();
    // The port number has to be noted before the stop, so that the calls below go to the very port
    // that has just closed.
    server_.stop();
    useHost("http://127.0.0.1:" + std::to_string(port));
    // The logout is the last row, so no later turn opens a session again before the user name is
    // checked.
    for (const auto& row : rows) check(row, "closed port", row.closed, false);
    // The logout failed to reach the platform: the account is gone here all
    // the same, as the game was told of the logout.
    EXPECT_EQ(ShareVale::sharedInstance().userName(), Value(""));
}

// The codec key file cannot be read (run as
// test_sdk_gamebox_net_codec_key_missing_AccountApi, which names a file the
// test removes): no encoded request leaves, each call fails once as a
// request that never reached the platform, the form-encoded notice still
// goes, and with the file back the next login is sent and read.
TEST_F(AccountApi, EveryEncodedCallWithoutTheCodecKeyFailsUnsent) {
    const std::string keyFile = removeCodecKeyFile();
    if (keyFile.empty()) GTEST_SKIP() << "runs as test_sdk_gamebox_net_codec_key_missing_AccountApi";
    // An encoding that works here would mean the key is already held in memory. Removing the file
    // would then change nothing, and the rows below would test the ordinary case.
    ASSERT_FALSE(DecodeGzipBase64::codingJSON(json(R"({"a": "1"})"))) << "the key was read before the test";
    ASSERT_TRUE(startServer());
    struct Row {
        const char* call;
        int failures;
        Message message, code;
        std::vector<std::string> toasts;
        bool sent; // the one call here that does not encode its body
    };
    const std::vector<std::string> cannotConnect{"无法连接服务器"};
    // The rows marked unsent expect the same message, code and toasts as the closed-port column of
    // the test above. The notice alone gets an answer, the scripted code "0".
    const Row rows[] = {
        {"login", 1, "无法连接服务器", "501", cannotConnect, false},
        {"register", 1, "无法链接服务器", std::nullopt, {}, false},
        {"sms", 1, "无法链接服务器", std::nullopt, {}, false},
        {"phone register", 1, "无法链接服务器", std::nullopt, {}, false},
        {"real name", 1, "无法连接服务器", std::nullopt, cannotConnect, false},
        {"role", 1, "无法链接服务器", std::nullopt, {}, false},
        // No failure to report: nothing is told, and nothing is sent.
        {"sub-accounts", 0, std::nullopt, std::nullopt, {}, false},
        {"online time", 0, std::nullopt, std::nullopt, {}, false},
        {"logout", 0, std::nullopt, std::nullopt, {}, false},
        {"notice", 1, "获取失败", "0", {}, true},
    };
    // The requests the server should have seen so far: 0 up to the notice, then 1.
    size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        // The notice comes after the logout in this table and needs an open session to be sent at
        // all.
        if (!AccountSession::played()) gbtest::playAs("player01");
        if (row.sent) script("Sdkmsg/indexios", R"([{"encoding": "json", "body": {"code": "0"}}])");
        Outcome o;
        call(row.call).make(api(), o);
        if (row.failures) ASSERT_TRUE(waitUntil([&] { return o.done(); }));
        settleFor(0.5); // a second callback would come now
        EXPECT_EQ(o.successes, 0);
        EXPECT_EQ(o.failures, row.failures);
        EXPECT_EQ(o.message, row.message);
        EXPECT_EQ(o.code, row.code);
        EXPECT_EQ(toasts(), row.toasts);
        clearToasts();
        if (row.sent) ++sent;
        EXPECT_EQ(requests().size(), sent) << "the platform received a request";
    }
    // The same process goes on with the file restored, so this also shows that the failed attempts
    // to read the key are not remembered.
    putCodecKeyBack(keyFile);
    seed(R"({"accounts": [{"name": "player01", "password": "secret1"}]})");
    Outcome login;
    call("login").make(api(), login);
    ASSERT_TRUE(waitUntil([&] { return login.done(); }));
    EXPECT_EQ(login.successes, 1);
    // The notice was request 1, so this login must be request 2.
    Value seen = request(sent + 1);
    EXPECT_EQ(seen.get("path"), Value("/sdkapicoupon/login/dologin"));
    EXPECT_EQ(seen.get("params").get("b"), Value("secret1"));
}

TEST_F(AccountApi, SavedAccountsMoveTheLoggedInAccountLastWithItsNewPassword) {
    ASSERT_TRUE(startServer());
    seed(R"({"accounts": [{"name": "accountA", "password": "newA"}]})");
    auto& defaults = platform::UserDefaults::standard();
    // Each saved entry is a [name, password] pair. Account A starts first with an old password, so
    // both its move to the end and the new password can be seen after the login.
    defaults.setObject(json(R"([["accountA", "oldA"], ["accountB", "pB"]])"), "OV_accounts");
    auto login = [&](const char* name, const char* password) {
        Outcome o;
        api().LonginWithUsername(Value(name), Value(password), [&o](const LoginResult&) { ++o.successes; },
                               failedWithCodeInto(o));
        // The callbacks write into the local Outcome, so it is returned only after the wait.
        EXPECT_TRUE(waitUntil([&] { return o.done(); }));
        return o;
    };
    EXPECT_EQ(login("accountA", "newA").successes, 1);
    EXPECT_EQ(OVLoginAPI::savedAccounts(), json(R"([["accountB", "pB"], ["accountA", "newA"]])"));

    // A failed login leaves them.
    Outcome failed = login("accountA", "wrong");
    EXPECT_EQ(failed.failures, 1);
    EXPECT_EQ(failed.message, Message("用户名或密码错误"));
    EXPECT_EQ(failed.code, Message("0"));
    EXPECT_EQ(OVLoginAPI::savedAccounts(), json(R"([["accountB", "pB"], ["accountA", "newA"]])"));

    // A reply without "c" stores the name alone; nothing stored before.
    defaults.removeObjectForKey("OV_accounts");
    script("login/dologin", R"([{"body": {"z": "1", "b": "accountA"}}])");
    EXPECT_EQ(login("accountA", "newA").successes, 1);
    EXPECT_EQ(OVLoginAPI::savedAccounts(), json(R"([["accountA"]])"));
    // The pairs live in the sealed file, never in the plain one.
    EXPECT_EQ(gbtest::fileBytes(defaults.path()).find("accountA"), std::string::npos);
}

// Feeds reply dictionaries straight to the method that saves them, without server or session; "b"
// is the name and "c" the password. With A, B, A stored, a login of A removes the first A and
// appends the new pair, giving B, the old second A, the new A. A reply without a name removes
// nothing and appends an empty entry, even if it has a password.
TEST_F(AccountApi, SavedAccountsUpdateTable) {
    struct Case {
        const char* name;
        const char* stored; // "" for nothing stored
        const char* reply;
        const char* expected;
    } cases[] = {
        {"first login", "", R"({"b": "A", "c": "p"})", R"([["A", "p"]])"},
        {"new account appended", R"([["B", "q"]])", R"({"b": "A", "c": "p"})", R"([["B", "q"], ["A", "p"]])"},
        {"only the first match goes", R"([["A", "1"], ["B", "q"], ["A", "2"]])", R"({"b": "A", "c": "p"})",
         R"([["B", "q"], ["A", "2"], ["A", "p"]])"},
        {"no name: an empty entry", R"([["B", "q"]])", R"({"c": "p"})", R"([["B", "q"], []])"},
        {"a damaged store counts as none", R"({"x": 1})", R"({"b": "A", "c": "p"})", R"([["A", "p"]])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = platform::UserDefaults::standard();
        // Each case starts from an empty store, otherwise the entries of the case before would mix
        // in.
        defaults.removeObjectForKey("OV_accounts");
        if (*c.stored) defaults.setObject(json(c.stored), "OV_accounts");
        api().userLoginInfoWriteToLocal(LoginResult::responseWithDic(json(c.reply)));
        EXPECT_EQ(OVLoginAPI::savedAccounts(), json(c.expected));
    }
}

TEST_F(AccountApi, SubAccountList) {
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    struct Got {
        // A success adds 1 and a failure 100, so one number tells them apart: 1 is a single
        // success, 100 a single failure, 101 both.
        int calls = 0;
        std::vector<REZSubNameModel> models;
    };
    auto list = [&](Got& got) {
        api().getSubNameListWithUserName(
            Value("player01"),
            [&got](const std::vector<REZSubNameModel>& models) {
                ++got.calls;
                got.models = models;
            },
            [&got](const Message&) { got.calls += 100; });
    };
    // "code" the number 1: nothing.
    script("login/iosxiaohao", R"([{"encoding": "gzip", "body": {"code": 1, "data": [{"username": "u"}]}}])");
    Got number;
    list(number);
    request(1);
    settleFor(1);
    // Neither callback runs for the number 1, so there is nothing to wait for: the test makes sure
    // of the request and then lets a second pass.
    EXPECT_EQ(number.calls, 0);

    script("login/iosxiaohao", R"([{"encoding": "gzip", "body": {"code": "1", "data": []}}])");
    Got empty;
    list(empty);
    ASSERT_TRUE(waitUntil([&] { return empty.calls > 0; }));
    EXPECT_EQ(empty.calls, 1);
    EXPECT_TRUE(empty.models.empty());

    script("login/iosxiaohao", R"([{"encoding": "gzip", "body": {"code": "1", "msg": "", "data": [
        {"nickname": "一号", "username": "u1", "sign": "ab", "login_time": "1700000000"},
        {"nickname": "二号", "username": "u2", "sign": "a", "login_time": 1700000001}]}}])");
    Got two;
    list(two);
    ASSERT_TRUE(waitUntil([&] { return two.calls > 0; }));
    // An assertion that stops the test, since the elements are indexed right after it.
    ASSERT_EQ(two.models.size(), 2u);
    EXPECT_EQ(two.models[0].nickname, Value("一号"));
    EXPECT_EQ(two.models[0].username, Value("u1"));
    // The model drops the first character of the sign: "ab" becomes "b", and the "a" of the second
    // entry becomes an empty text, not a missing one.
    EXPECT_EQ(two.models[0].sign, Value("b"));
    EXPECT_EQ(two.models[0].login_time, Value("1700000000"));
    EXPECT_EQ(two.models[1].nickname, Value("二号"));
    EXPECT_EQ(two.models[1].username, Value("u2"));
    EXPECT_EQ(two.models[1].sign, Value(""));
    // The login time keeps the type it had in the reply: text in the first entry, a number in this
    // one.
    EXPECT_EQ(two.models[1].login_time, Value(int64_t(1700000001)));

    // Elements that are no dictionaries are skipped; a "data" that is no
    // array gives an empty list.
    script("login/iosxiaohao", R"([{"encoding": "gzip", "body": {"code": "1", "data": [7, "x", {"username": "u3"}]}},
        {"encoding": "gzip", "body": {"code": "1", "data": {"username": "u4"}}}])");
    // Two replies were scripted together and are used in order, so the first list has to be
    // answered before the second is asked for.
    Got mixed, notArray;
    list(mixed);
    ASSERT_TRUE(waitUntil([&] { return mixed.calls > 0; }));
    ASSERT_EQ(mixed.models.size(), 1u);
    EXPECT_EQ(mixed.models[0].username, Value("u3"));
    list(notArray);
    ASSERT_TRUE(waitUntil([&] { return notArray.calls > 0; }));
    EXPECT_TRUE(notArray.models.empty());

    // The default route: the account's own sub-account, its sign less the "s".
    seed(R"({"accounts": [{"name": "player01", "password": "secret1"}]})");
    Got fromTable;
    list(fromTable);
    ASSERT_TRUE(waitUntil([&] { return fromTable.calls > 0; }));
    ASSERT_EQ(fromTable.models.size(), 1u);
    Value sub = accounts().get("player01").get("subs").at(0);
    EXPECT_EQ(fromTable.models[0].nickname, Value("小号1"));
    EXPECT_EQ(fromTable.models[0].username, sub.get("username"));
    // Cutting one byte is enough here because the server's signs begin with a plain "s"; the model
    // itself drops a whole character, as the test below shows.
    EXPECT_EQ(fromTable.models[0].sign, Value(sub.get("sign").asText().substr(1)));
}

TEST(REZSubNameModelTest, FieldsFromTheEntryAndTheSignLessItsFirstCharacter) {
    struct Case {
        const char* entry;
        // An empty optional means the field stays unset, which differs from a sign that was cut
        // down to an empty text.
        std::optional<Value> sign;
    } cases[] = {
        {R"({"sign": "ab"})", Value("b")},
        {R"({"sign": "a"})", Value("")},
        {R"({"sign": ""})", Value("")},
        {R"({"sign": "签名x"})", Value("名x")}, // a whole character goes, never half of one
        {R"({"sign": 17})", std::nullopt},        // no text: ignored
        {R"({"sign": null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        REZSubNameModel model;
        // A fresh model for each case, so an ignored sign is seen as unset and not as the value of
        // the case before.
        model.initWithDictionary(json(c.entry));
        EXPECT_EQ(model.sign, c.sign);
    }
    REZSubNameModel model;
    model.initWithDictionary(
        json(R"({"nickname": "n", "username": "u", "login_time": 5, "extra": "ignored", "sign": "xyz"})"));
    EXPECT_EQ(model.nickname, Value("n"));
    EXPECT_EQ(model.username, Value("u"));
    EXPECT_EQ(model.login_time, Value(int64_t(5)));
    EXPECT_EQ(model.sign, Value("yz"));
    // The setter drops the first character too, not only the dictionary reader. It therefore
    // expects the sign as the server sent it; one already shortened would lose another character.
    model.setSign(Value("q"));
    EXPECT_EQ(model.sign, Value(""));
}

TEST_F(AccountApi, NoPasswordIdentityNumberOrSignReachesTheLog) {
    ASSERT_TRUE(startServer());
    seed(R"({"accounts": [{"name": "player01", "password": "pw-Secret-77"}]})");
    gbtest::playAs("player01");
    // From here until the output is fetched nothing may leave the test early, or the capture would
    // stay open. The waits therefore store their results in done and failed, which are asserted
    // afterwards.
    testing::internal::CaptureStdout();
    Outcome login, rz, subs, garbage;
    std::optional<LoginResult> result;
    std::vector<REZSubNameModel> models;
    api().LonginWithUsername(Value("player01"), Value("pw-Secret-77"),
                           [&](const LoginResult& r) {
                               ++login.successes;
                               result = r;
                           },
                           failedWithCodeInto(login));
    api().postRealNameToServerWithRealName(Value("张三"), Value("11010519491231002X"),
                                         [&](const rzResult&) { ++rz.successes; }, failedInto(rz));
    api().getSubNameListWithUserName(Value("player01"),
                                   [&](const std::vector<REZSubNameModel>& m) {
                                       ++subs.successes;
                                       models = m;
                                   },
                                   failedInto(subs));
    // A failed call counts as done as well; whether the login and the list really succeeded is
    // settled by the checks on result and models.
    bool done = waitUntil([&] { return login.done() && rz.done() && subs.done(); });
    // A reply that does not decode logs its own line: without the request.
    script("login/register", R"([{"mode": "garbage"}])");
    api().registerNewWithUsername(Value("newuser02"), Value("pw-Secret-88"), [&](const RegisterResult&) {},
                                failedInto(garbage));
    bool failed = waitUntil([&] { return garbage.done(); });
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    ASSERT_TRUE(failed);
    // Finding this expected line proves that the log was really captured; with an empty capture
    // the search for secrets would pass without showing anything.
    EXPECT_NE(out.find("JSON序列化失败"), std::string::npos);
    ASSERT_TRUE(result && result->sign);
    ASSERT_EQ(models.size(), 1u);
    // Besides the fixed secrets, the signs the server handed out are searched for. The
    // sub-account's sign lacks its first character here, so its absence also rules out the full
    // one.
    for (const std::string& secret :
         {std::string("pw-Secret-77"), std::string("pw-Secret-88"), std::string("11010519491231002X"),
          result->sign->asText(), models[0].sign->asText()}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(out.find(secret), std::string::npos);
    }
}
