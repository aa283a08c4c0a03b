// The script-facing shell methods, called as the scripts call them: through
// the class-method registry (and, for getSysInfo, through the real bridge
// and JavaScriptCore), against the channel SDK stand-in and recording slots.

#include "app/ShellMethods.h"
#include "app/ShellMethodsAnalytics.h"
#include "app/ShellMethodsDeviceInfo.h"
#include "app/ShellMethodsHost.h"
#include "app/ShellMethodsNumbers.h"
#include "engine/bindings/engine-classes/JavaScriptObjCBridge.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/Reachability.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runtime/ClassMethodRegistry.h"
#include "sdk/channel/CallRecorder.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/StandInChannel.h"
#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {

// Run inside a network namespace by the IP address test: prints what the
// shell sees there and ends before any test runs.
const bool s_probe = [] {
    // This lambda initialises a namespace-scope constant, so it runs before main. In a normal run
    // the variable is not set and the tests go on; in the copy started by the namespace test the
    // process ends here.
    if (!getenv("SHELL_METHODS_NETNS_PROBE")) return false;
    engine::Reachability* internet = engine::Reachability::createForInternetConnection();
    printf("ipv4=%s\nipv6=%s\nstatus=%d\n", app::ShellMethods::getIPAddress(true).c_str(),
           app::ShellMethods::getIPAddress(false).c_str(), int(internet->getCurrentReachabilityStatus()));
    // _exit does not flush stdio, and output to a pipe is buffered, so without this flush the
    // parent would read nothing.
    fflush(stdout);
    _exit(0);
}();

using platform::BridgeObject;
using platform::BridgeValue;

// Wraps a string as the bridge passes it: "@" is the Objective-C type code of an object, and the
// string object is put into that value.
BridgeValue text(const std::string& s) {
    BridgeValue v = BridgeValue::zero("@");
    v.object = BridgeObject::string(s);
    return v;
}

// Runs shell methods with the process-wide host's slots replaced by ones that record into this
// object. Work posted to the main queue is held in `queued` until a test calls runQueued(), so a
// test can look at the state before and after it.
class ShellMethodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy has to be taken before the first slot is replaced, because TearDown restores
        // the host from it.
        saved = std::make_unique<app::ShellMethodsHost>(host());
        // The host now points into this object, as the lambdas below do through `this`; all of
        // them are valid just until TearDown puts the saved host back.
        host().flags = &flags;
        host().showToast = [this](const std::string& t, const std::string& where, double seconds) {
            // std::to_string writes a double with six decimals, so 3 seconds are recorded as
            // "3.000000".
            toasts.push_back(t + "|" + where + "|" + std::to_string(seconds));
        };
        host().postToMain = [this](app::ShellMethodsHost::Task task) { queued.push_back(std::move(task)); };
        host().restartChannelInit = [this] {
            ++initRestarts;
            return true;
        };
        host().openURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        sdk::StandInChannel::Answers answers;
        answers.post = false;
        // The channel keeps the address of this object's loop, so TearDown takes it out of the
        // shared DataSDK before the loop is destroyed.
        sdk::DataSDK::defaultInstance().setChannel(std::make_unique<sdk::StandInChannel>(answers, &loop));
        sdk::CallRecorder::instance().clear();
        platform::AnalyticsClient::instance().clear();
        savedProfile = platform::DeviceProfile::current();
    }
    void TearDown() override {
        host() = *saved;
        sdk::DataSDK::defaultInstance().setChannel(nullptr);
        platform::DeviceProfile::setCurrent(savedProfile);
    }

    static app::ShellMethodsHost& host() { return app::ShellMethodsHost::current(); }
    // Finds the method by class and selector text, as a script's call does. An unknown selector
    // fails the test through EXPECT, since ASSERT cannot be used in a function that returns a
    // value, and gives an empty result instead of going through a null pointer.
    static platform::BridgeResult call(const char* cls, const char* selector, std::vector<BridgeValue> args = {}) {
        const platform::ClassMethod* method = platform::ClassMethodRegistry::findMethod(cls, selector);
        EXPECT_NE(method, nullptr) << cls << "." << selector;
        return method ? method->invoke(args) : platform::BridgeResult::none();
    }
    // The same for plain strings. The default argument belongs to the overload above alone, so a
    // call without arguments is not ambiguous.
    static platform::BridgeResult call(const char* cls, const char* selector, std::vector<std::string> args) {
        std::vector<BridgeValue> values;
        for (const std::string& a : args) values.push_back(text(a));
        return call(cls, selector, values);
    }
    void runQueued() {
        // The tasks are moved out before they run: one that posts another adds to the fresh queue,
        // to be run by the next runQueued(), and cannot disturb this loop.
        auto tasks = std::move(queued);
        queued.clear();
        for (auto& task : tasks) task();
    }
    static int recorded(const std::string& op) {
        auto lines = sdk::CallRecorder::instance().lines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            // The closing quote is part of the search text, so counting "login" does not count an
            // operation whose name merely begins that way.
            return l.find("\"op\":\"" + op + "\"") != std::string::npos;
        }));
    }

    platform::RunLoop loop{std::make_shared<platform::ManualClock>()};
    std::unique_ptr<app::ShellMethodsHost> saved;
    platform::DeviceProfile savedProfile;
    app::ShellMethodsHost::LaunchFlags flags;
    std::vector<std::string> toasts;
    std::vector<std::string> opened;
    std::vector<app::ShellMethodsHost::Task> queued;
    int initRestarts = 0;
};

TEST_F(ShellMethodsTest, ModelNamesAndSystemVersionText) {
    EXPECT_EQ(app::ShellMethodsDeviceInfo::modelTableSize(), 101u);
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone12,1", "iPhone 11"}, {"iPad6,11", "iPad 5 (WiFi)"}, {"x86_64", "Simulator x64"},
        {"AppleTV6,2", "Apple TV 4K"}, {"iPhone99,9", "iPhone99,9"}, {"", ""},
    };
    // The last two rows are the fallback: an identifier that is not in the table comes back
    // unchanged, and so does an empty one.
    for (auto [id, name] : cases) EXPECT_EQ(app::ShellMethodsDeviceInfo::modelNameFor(id), name) << id;
    // The version is a number written with two decimals, which is why 9.3 turns into "IOS9.30".
    EXPECT_EQ(app::ShellMethodsDeviceInfo::systemVersionText(9.3f), "IOS9.30");
    EXPECT_EQ(app::ShellMethodsDeviceInfo::systemVersionText(14.5f), "IOS14.50");
}

TEST_F(ShellMethodsTest, NetconnTypeFromTheProfile) {
    using D = app::ShellMethodsDeviceInfo;
    // The first argument decides first: 0 is no network and 1 is WiFi, whatever the radio
    // technology says. With 2, cellular, the technology picks the text, and one that is not known
    // gives an empty string.
    EXPECT_EQ(D::netconnTypeFor(0, "CTRadioAccessTechnologyLTE"), "NONE");
    EXPECT_EQ(D::netconnTypeFor(1, ""), "WIFI");
    EXPECT_EQ(D::netconnTypeFor(2, "CTRadioAccessTechnologyLTE"), "4G");
    EXPECT_EQ(D::netconnTypeFor(2, "CTRadioAccessTechnologyEdge"), "2.75G EDGE");
    EXPECT_EQ(D::netconnTypeFor(2, "CTRadioAccessTechnologyCDMAEVDORevB"), "3G");
    EXPECT_EQ(D::netconnTypeFor(2, "CTRadioAccessTechnologyNR"), "");
}

TEST_F(ShellMethodsTest, SecondLoginWhileOneRunsOnlyShowsTheToast) {
    // Without this flag the first login would be held back as pending and no second one could meet
    // it.
    flags.channelInitialised = true;
    call("AppController", "login");
    EXPECT_TRUE(flags.loginRunning);
    EXPECT_EQ(recorded("login"), 1);
    EXPECT_TRUE(toasts.empty());
    call("AppController", "login");
    // Still 1 after the second call: the channel was not asked again, and the toast is the only
    // effect.
    EXPECT_EQ(recorded("login"), 1);
    EXPECT_EQ(toasts, std::vector<std::string>{"正在登录中稍后尝试|bottom|3.000000"});
}

TEST_F(ShellMethodsTest, LoginBeforeInitialisationIsPending) {
    // The flags are fresh, so the channel counts as not initialised. The call is remembered in
    // loginPending, reaches no channel, and asks once for the channel's start to be repeated.
    call("AppController", "login");
    EXPECT_TRUE(flags.loginPending);
    EXPECT_FALSE(flags.loginRunning);
    EXPECT_EQ(recorded("login"), 0);
    EXPECT_EQ(initRestarts, 1) << "a failed start is tried again";
}

TEST_F(ShellMethodsTest, PayReadsCountAndAmount) {
    struct Case {
        const char* count;
        const char* amount;
        int32_t expectedCount, expectedAmount;
        // In the second row "abc" is read as 0 and a line is logged. In the third, " 2" is read
        // past its space, and 99999999999 is held at INT_MAX without a log line, since it is a
        // number, just too large.
        bool logged;
    } cases[] = {{"3", "600", 3, 600, false}, {"3", "abc", 3, 0, true}, {" 2", "99999999999", 2, INT_MAX, false}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        call("AppController", "pay:productName:cpOrderID:count:amount:extrasParams:",
             std::vector<std::string>{"goods.1", "Gems", "cp-1", c.count, c.amount, "extra"});
        std::string out = testing::internal::GetCapturedStdout();
        // One shared order object is filled again by each payment, so it has to be checked inside
        // the loop, before the next row overwrites it.
        const sdk::sdkpayinfo& order = sdk::sdkpayinfo::defaultInstance();
        EXPECT_EQ(order.count(), c.expectedCount) << c.count;
        EXPECT_EQ(order.amount(), c.expectedAmount) << c.amount;
        EXPECT_EQ(order.goodsID(), "goods.1");
        EXPECT_EQ(order.callbackUrl(), "");
        EXPECT_EQ(out.find("the amount is not a number") != std::string::npos, c.logged) << out;
    }
    // One payment for each of the three rows, the one with the unreadable amount included.
    EXPECT_EQ(recorded("payOrderInfo"), 3) << "the payment still goes out";
}

TEST_F(ShellMethodsTest, NumbersAsThePlatformReadsThem) {
    using N = app::ShellMethodsNumbers;
    // Reading skips leading spaces, takes the sign and digits, and stops at the first other
    // character: " -3x" gives -3, and "abc" gives 0 because nothing was read.
    EXPECT_EQ(N::intValue(" -3x"), -3);
    EXPECT_EQ(N::intValue("abc"), 0);
    // A value out of range stops at the limit of int instead of wrapping around.
    EXPECT_EQ(N::intValue("-99999999999"), INT_MIN);
    EXPECT_FLOAT_EQ(N::floatValue("2e3"), 2000.0f);
    EXPECT_FLOAT_EQ(N::floatValue(" .5kg"), 0.5f);
    // Text that strtof would accept as not-a-number gives 0 here, and so does 1e99 below, which is
    // too large for a float and would otherwise become infinity.
    EXPECT_EQ(N::floatValue("nan"), 0.0f);
    EXPECT_EQ(N::floatValue("1e99"), 0.0f);
    EXPECT_TRUE(N::isInteger(" 42 "));
    // Spaces around the digits are allowed, but not between them.
    EXPECT_FALSE(N::isInteger("4 2"));
}

TEST_F(ShellMethodsTest, RoleReportFillsTheRoleInOrder) {
    // The values are matched by position, so the sample texts all differ: two swapped arguments
    // would show in the checks below.
    call("AppController", "lvUpInfo:serverName:roleId:roleName:roleLevel:roleCTime:vip:gold:",
         std::vector<std::string>{"s1", "Server", "r9", "Hero", "12", "1700000000", "3", "500"});
    const sdk::sdkroleinfo& role = sdk::sdkroleinfo::defaultInstance();
    EXPECT_EQ(role.gameRoleID(), "r9");
    EXPECT_EQ(role.gameRoleName(), "Hero");
    EXPECT_EQ(role.vipLevel(), "3");
    EXPECT_EQ(role.gameRoleCTime(), "1700000000");
    // The party name is not among the eight arguments; the method fills in this fixed text itself.
    EXPECT_EQ(role.partyName(), "无帮派");
    auto lines = sdk::CallRecorder::instance().lines();
    ASSERT_FALSE(lines.empty());
    // The newest line must be marked as a level-up and not as the creation of a role.
    EXPECT_NE(lines.back().find("\"isCreate\":false,\"levelUp\":true"), std::string::npos) << lines.back();
}

TEST_F(ShellMethodsTest, ChatReportIsMadeOnTheMainQueue) {
    // Resets the client address first, as the one in the report is compared with a new lookup at
    // the end.
    app::ShellMethods::resetClientIp();
    call("AppController", "reportChat:mapId:mapName:groupId:groupName:chatRoleId:chatRoleName:content:",
         std::vector<std::string>{"world", "m1", "Map", "g1", "Guild", "r9", "Hero", "hello"});
    // Nothing has reached the channel yet: the report is a queued task, and it is made when
    // runQueued() runs it.
    EXPECT_EQ(recorded("setChatMonitor"), 0);
    runQueued();
    EXPECT_EQ(recorded("setChatMonitor"), 1);
    const sdk::sdkchatinfo& chat = sdk::sdkchatinfo::defaultInstance();
    EXPECT_EQ(chat.chatContent(), "hello");
    EXPECT_EQ(chat.chatRoleName(), "Hero");
    EXPECT_EQ(chat.clientIp(), app::ShellMethods::getIPAddress(true));
}

TEST_F(ShellMethodsTest, AnalyticsReports) {
    auto& analytics = platform::AnalyticsClient::instance();
    // Status "3" produces no report, so the first line expected below is that of q2, whose status
    // is 2.
    call("RootViewController", "setQuest:questStatus:questType:", std::vector<std::string>{"q1", "3", "main"});
    call("RootViewController", "setQuest:questStatus:questType:", std::vector<std::string>{"q2", "2", "main"});
    EXPECT_TRUE(analytics.lines().empty()) << "reports wait for the main queue";
    // Capturing starts before the role report and ends after the queue has run, so it covers both
    // what the call prints and what its queued task prints.
    testing::internal::CaptureStdout();
    call("RootViewController", "submitRoleInfo:serverName:roleId:roleName:roleLevel:roleCTime:age:",
         std::vector<std::string>{"s1", "Server", "r9", "Hero", "12", "1700000000", "18"});
    call("RootViewController", "diyEvent:data:", std::vector<std::string>{"open", "{\"a\":[1,2]}"});
    call("RootViewController", "diyEvent:data:", std::vector<std::string>{"bad", "{nope"});
    runQueued();
    std::string out = testing::internal::GetCapturedStdout();
    // The lines follow the order of the calls. The level is turned into the number 12 while the
    // age stays text, and data that is not valid JSON becomes null without holding the event back.
    EXPECT_EQ(analytics.lines(),
              (std::vector<std::string>{
                  R"({"op":"quest","quest":"q2","status":2,"type":"main"})",
                  R"({"op":"login","accountId":"r9","age":"18","serverId":"s1","level":12,"role":"Hero"})",
                  R"({"op":"event","name":"open","data":{"a":[1,2]}})",
                  R"({"op":"event","name":"bad","data":null})"}));
    EXPECT_EQ(out.find("r9"), std::string::npos) << "the account id is not logged: " << out;
}

TEST_F(ShellMethodsTest, IpAddressLookupOrder) {
    using S = app::ShellMethods;
    // Keys are an interface name and an address family. The flag asks for IPv4 when true and IPv6
    // when false.
    std::map<std::string, std::string> both = {{"en0/ipv4", "192.168.1.5"}, {"pdp_ip0/ipv4", "10.64.0.9"},
                                               {"en0/ipv6", "fe80::1"}};
    const std::vector<std::string> linux = {"wwan*", "eth*"};
    // en0 and pdp_ip0 are found although the given patterns name neither, so they are known
    // without them, and pdp_ip0 is tried before en0. For IPv6 pdp_ip0 has no entry, so en0's
    // address is the answer.
    EXPECT_EQ(S::pickIPAddress(both, true, linux), "10.64.0.9");
    EXPECT_EQ(S::pickIPAddress(both, false, linux), "fe80::1");
    EXPECT_EQ(S::pickIPAddress({{"en1/ipv6", "fe80::2"}}, true, linux), "0.0.0.0");
    std::map<std::string, std::string> wired = {{"eth0/ipv4", "10.0.0.2"}, {"wwan0/ipv4", "10.64.0.1"}};
    // The map itself sorts eth0 before wwan0, so this result can come just from the order of the
    // patterns, where "wwan*" is first. Without patterns, in the next line, neither interface is
    // considered.
    EXPECT_EQ(S::pickIPAddress(wired, true, linux), "10.64.0.1") << "the configured order";
    EXPECT_EQ(S::pickIPAddress(wired, true, {}), "0.0.0.0");
}

// Inside a new network namespace the kernel's interface list is ours to make.
TEST_F(ShellMethodsTest, IpAddressFromRealInterfacesInANamespace) {
    char self[PATH_MAX] = {};
    // readlink adds no terminating zero. One byte is held back, and the zeroed array supplies the
    // end of the string.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // Runs the setup commands in a new network namespace and then this same program as the probe,
    // appending what it prints to `out`. The result is true just when the process was started,
    // waited for and ended with 0.
    auto run = [&](const std::string& setup, std::string* out) {
        // "$0" is the argument after the script, the path of this program. "set -e" ends the shell
        // at the first setup command that fails, and exec puts the probe in the shell's place, so
        // either one's exit status is what the parent sees.
        std::string script = "set -e\n" + setup + "\nexec \"$0\"\n";
        // A user other than root first maps itself to root in a new user
        // namespace, where it may make the network namespace and its links.
        const char* flags = geteuid() == 0 ? "-n" : "-rn";
        const char* argv[] = {"unshare", flags, "/bin/sh", "-c", script.c_str(), self, nullptr};
        int pipefd[2];
        if (pipe(pipefd) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipefd[0]);
        // This is the child's whole environment: the first entry makes the program act as the
        // probe, and PATH lets the shell find the ip command.
        std::vector<std::string> env = {"SHELL_METHODS_NETNS_PROBE=1", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        std::vector<char*> envp;
        // The pointers lead into the strings of `env`, which must therefore not be changed or
        // destroyed before the spawn.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, "unshare", &actions, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent's writing end has to be closed before reading: while it is open, read would
        // wait forever instead of reporting the end of the output.
        close(pipefd[1]);
        char buffer[512];
        ssize_t n;
        while (rc == 0 && (n = read(pipefd[0], buffer, sizeof buffer)) > 0) out->append(buffer, size_t(n));
        close(pipefd[0]);
        // Every process of the shell starts with the speed overlay's load line.
        const std::string loaded = "***** cocods2D Game *****\n";
        if (out->compare(0, loaded.size(), loaded) == 0) out->erase(0, loaded.size());
        int status = 0;
        // Waited for after the output has been read to its end, so a child that fills the pipe
        // cannot block while the parent waits for it.
        if (rc != 0 || waitpid(pid, &status, 0) != pid) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // Dummy links where the kernel has them, else a veth pair; no automatic
    // link-local addresses, so that only the addresses given here exist.
    const std::string links =
        "if ! ip link add en0 type dummy 2>/dev/null; then ip link add en0 type veth peer name pdp_ip0;"
        " else ip link add pdp_ip0 type dummy; fi\n"
        "ip link set en0 addrgenmode none\nip link set pdp_ip0 addrgenmode none\n";
    std::string out;
    // This first run also finds out whether namespaces may be made at all. Its failure skips the
    // test; after it has passed, a failure of the later runs counts as an error.
    if (!run("ip link set lo up", &out)) GTEST_SKIP() << "no network namespace here (unshare " << (geteuid() == 0 ? "-n" : "-rn") << " not permitted)";
    EXPECT_EQ(out, "ipv4=0.0.0.0\nipv6=0.0.0.0\nstatus=0\n") << "only loopback";

    // run() appends, so the text of the previous run has to go first.
    out.clear();
    ASSERT_TRUE(run(links + "ip addr add 192.168.7.2/24 dev en0\nip addr add 10.64.0.9/24 dev pdp_ip0\n"
                            "ip addr add fd00::7/64 dev en0 nodad\nip link set en0 up\nip link set pdp_ip0 up",
                    &out));
    // Both links have an IPv4 address, and pdp_ip0 wins over en0. The IPv6 answer comes from en0,
    // the link that was given such an address. "nodad" skips the duplicate check, so that the
    // address can be used at once.
    EXPECT_EQ(out, "ipv4=10.64.0.9\nipv6=fd00::7\nstatus=1\n") << "the cellular name comes first";

    out.clear();
    ASSERT_TRUE(run(links + "ip addr add fd00::7/64 dev en0 nodad\nip link set en0 up\nip link set pdp_ip0 up", &out));
    // Just the first line is compared; this case makes no statement about the other two.
    EXPECT_EQ(out.substr(0, out.find('\n')), "ipv4=0.0.0.0") << "IPv6 only: never an IPv6 answer for IPv4";
}

TEST_F(ShellMethodsTest, UrlDialogAndClipboard) {
    call("AppController", "openUrl:", std::vector<std::string>{"https://example.com/a"});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a"});

    std::vector<std::string> shown;
    app::ShellMethodsHost::Task press;
    host().showAlert = [&](const std::string& title, const std::string& message, const std::string& button,
                           app::ShellMethodsHost::Task onPress) {
        shown = {title, message, button};
        press = std::move(onPress);
    };
    call("AppController", "showDownLoadNewVersionDialog:content:btnName:appUrl:",
         std::vector<std::string>{"New", "Version 2", "Update", "https://example.com/app"});
    EXPECT_EQ(shown, (std::vector<std::string>{"New", "Version 2", "Update"}));
    ASSERT_TRUE(press);
    // The one address is still that of the first openUrl call; the dialog's own is added by
    // press().
    EXPECT_EQ(opened.size(), 1u) << "opened only when pressed";
    press();
    EXPECT_EQ(opened.back(), "https://example.com/app");

    call("AppController", "setClipText:", std::vector<std::string>{"copied ✓"});
    // Read back through the registry as well, with a character outside ASCII to show that the
    // UTF-8 text survives both ways.
    EXPECT_EQ(call("AppController", "getClipText").value.object.text, "copied ✓");
}

// getSysInfo's string reaches the script intact, whatever the carrier is called.
TEST_F(ShellMethodsTest, SysInfoWithQuotesParsesInJavaScriptCore) {
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    // The hooks and the bridge's registration have to be in place before start(), which runs them;
    // the script below needs the bridge class it registers.
    se->addBeforeInitHook([] { NativeClassRegistry::init(); });
    se->addAfterCleanupHook([] { NativeClassRegistry::destroy(); });
    se->addRegistrationCallback(js_register_JavaScriptObjCBridge);
    ASSERT_TRUE(se->start());
    // The shell method answers by evaluating a script through this slot, so it is pointed at the
    // engine that made the call.
    host().evalScript = [se](const std::string& script) { return se->evalString(script.c_str(), -1, nullptr, nullptr); };
    host().bundleIdentifier = [] { return std::string("com.example.game"); };

    platform::DeviceProfile p = savedProfile;
    // Holds each character that could break a quoted script string: both kinds of quotes, a
    // backslash, a line feed and U+2028, a line separator.
    p.carrierName = "O'Net \"5G\" \\ line\nnext\xE2\x80\xA8";
    p.carrierCountryCode = "cn";
    p.hostReachability = 2;
    p.radioAccessTechnology = "CTRadioAccessTechnologyLTE";
    p.systemVersion = "9.3";
    platform::DeviceProfile::setCurrent(p);

    // The callback parses the text and stores it as a global. It runs inside this call, as the
    // next script reads `info` with no queue run in between, and JSON.parse would throw on damaged
    // text.
    ASSERT_TRUE(se->evalString("var cc = {NativeCallGetSysInfoSucess: function (s) { globalThis.info = JSON.parse(s); }};"
                               "new JavaScriptObjCBridge().callStaticMethod('RootViewController', 'getSysInfo');"));
    se::Value result;
    // Compares inside the engine, so the carrier's name has made the whole way. Reachability 2
    // with LTE gives "4G", and version 9.3 gives "IOS9.30", as in the tests above.
    ASSERT_TRUE(se->evalString("info.op === 'O\\'Net \"5G\" \\\\ line\\nnext\\u2028' && info.network === '4G' && "
                               "info.osversion === 'IOS9.30' && info.packageName === 'com.example.game' && "
                               "info.idfa === '00000000-0000-0000-0000-000000000000'",
                               -1, &result));
    EXPECT_TRUE(result.isBoolean() && result.asBool()) << app::ShellMethodsDeviceInfo::sysInfoJson();

    // The text pasted in unescaped would not even parse.
    std::string raw = "cc.NativeCallGetSysInfoSucess('" + app::ShellMethodsDeviceInfo::sysInfoJson() + "');";
    // The error is expected, so both output streams are captured and thrown away to keep it out of
    // the test's log.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    bool rawOk = se->evalString(raw.c_str());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // The apostrophe in "O'Net" already ends the string literal, which leaves a syntax error. This
    // shows that the escaping did the work in the first half.
    EXPECT_FALSE(rawOk);

    // The engine is a shared instance and is shut down here for the next test; the release pool is
    // emptied after it, once the scripts' objects have been let go.
    se->cleanup();
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
}

} // namespace
