// The shared state: the channel id from the bundle's channel folder or
// "OV.plist" (written by Python's plistlib), values that survive dropping
// the instance and reloading the defaults file, and fresh-install readings.

#include "PrivateHome.h"
#include "platform/device/DeviceProfile.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

using platform::Value;
using sdk::gamebox::NSStringURLEncode;
using sdk::gamebox::ShareVale;

namespace {

// Points two process-wide settings, the bundle path and the defaults store, into the test's own
// scratch directory. The shared instance is dropped after both are set, so the first
// sharedInstance() of a test starts from them, and again in TearDown, so none outlives the
// directory.
class ShareValeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(bundle());
        NSStringURLEncode::setApplicationBundlePath(bundle());
        gbtest::useDefaultsIn(scratch_);
        ShareVale::distroyInstance();
    }
    void TearDown() override {
        ShareVale::distroyInstance();
        NSStringURLEncode::setApplicationBundlePath("");
    }
    std::string bundle() const { return scratch_ / "App.app"; }
    // The path and the agent travel as arguments, never spliced into the Python text, so they need
    // no quoting. ORVIK_AGENT is what chanelid() falls back to; the three fixed values are read
    // back in AbsentConfigurationIsReadAgainLater.
    void writePlist(const std::string& agent) {
        auto made = testsupport::spawn(
            {"/usr/bin/python3", "-c",
             "import plistlib,sys; plistlib.dump({'ORVIK_APPKEY':'key1','ORVIK_GAMEID':'g7','ORVIK_APPID':'a3',"
             "'ORVIK_AGENT':sys.argv[2]}, open(sys.argv[1],'wb'))",
             bundle() + "/OV.plist", agent});
        ASSERT_EQ(made.status, 0);
    }
    // The entry is an empty file: its name alone is the channel id.
    void channelEntry(const std::string& name) {
        std::filesystem::create_directories(bundle() + "/OVAppInfo/Channel");
        std::ofstream(bundle() + "/OVAppInfo/Channel/" + name) << "";
    }
    gbtest::Scratch scratch_;
};

} // namespace

// The plist names agent9 in each row, so "1086" or "A1" proves that the folder wins over the
// plist, and "agent9" proves the fallback, for a missing folder as for an empty one. In byte order
// capitals precede small letters: A1 comes before a0.
TEST_F(ShareValeTest, ChannelIdTable) {
    struct Case {
        const char* name;
        std::vector<std::string> entries; // empty with folder: "<folder>"
        bool folder;
        std::string expected;
    } cases[] = {
        {"blank removed", {"10 86"}, true, "1086"},
        {"tab kept", {"10\t86"}, true, "10\t86"},
        {"no folder", {}, false, "agent9"},
        {"empty folder", {}, true, "agent9"},
        {"first in byte order", {"B2", "x1", "a0", "M7", "k3", "A1", "z", "c9", "Q", "p"}, true, "A1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one bundle; without this the entry "10 86" would still lie there for the
        // rows after it.
        std::filesystem::remove_all(bundle() + "/OVAppInfo");
        if (c.folder) std::filesystem::create_directories(bundle() + "/OVAppInfo/Channel");
        for (const auto& e : c.entries) channelEntry(e);
        writePlist("agent9");
        ShareVale::distroyInstance();
        auto id = ShareVale::sharedInstance().chanelid();
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, Value(c.expected));
    }
}

// A failed reading is not remembered: the same instance that found nothing finds the values once
// the plist exists.
TEST_F(ShareValeTest, AbsentConfigurationIsReadAgainLater) {
    auto& share = ShareVale::sharedInstance();
    EXPECT_FALSE(share.chanelid());
    EXPECT_FALSE(share.appID());
    EXPECT_FALSE(ShareVale::getOVPlist());
    writePlist("agent9");
    EXPECT_EQ(share.chanelid(), Value("agent9"));
    EXPECT_EQ(share.appID(), Value("a3"));
    EXPECT_EQ(share.gameID(), Value("g7"));
    EXPECT_EQ(share.appKey(), Value("key1"));
    std::filesystem::remove(bundle() + "/OV.plist");
    EXPECT_EQ(share.appID(), Value("a3")); // kept once read
    EXPECT_EQ(share.phoneType(), "3");
    EXPECT_EQ(share.version(), platform::DeviceProfile::current().systemVersion);
}

TEST_F(ShareValeTest, StoredValuesSurviveARestart) {
    auto& share = ShareVale::sharedInstance();
    EXPECT_EQ(share.loginStyle(), 0u);
    EXPECT_EQ(share.suHomeCount(), 0);
    EXPECT_EQ(share.suGiftCount(), 0);
    EXPECT_EQ(share.suCouponCount(), 0);
    EXPECT_FALSE(share.userName());

    share.setLoginStyle(1);
    // An empty text is a stored value, not an absent one: after the reload it must come back as
    // "", while isRz, set and then removed, comes back as nothing.
    share.setUserName(Value(""));
    share.setPassWord(Value("pw-1"));
    share.setSid(Value("sid-1"));
    share.setPtbValue(Value(int64_t(25)));
    share.setSuGiftCount(4);
    share.setIsRz(Value("1"));
    share.setIsRz(std::nullopt); // removed

    // Both steps are needed: a new instance alone could still read the values from the defaults in
    // memory, so the store is configured again on its directory and loads the file.
    ShareVale::distroyInstance();
    platform::UserDefaults::standard().configure(scratch_ / "writable", gbtest::atomicWriter());
    auto& again = ShareVale::sharedInstance();
    EXPECT_EQ(again.loginStyle(), 1u);
    EXPECT_EQ(again.userName(), Value(""));
    EXPECT_EQ(again.passWord(), Value("pw-1"));
    EXPECT_EQ(again.sid(), Value("sid-1"));
    EXPECT_EQ(again.ptbValue(), Value(int64_t(25)));
    EXPECT_EQ(again.suGiftCount(), 4);
    EXPECT_FALSE(again.isRz());

    // Written past the setter, under the key the getter reads. The same instance answered 1 just
    // before, so the style is read from the store at each call, and a text without a number counts
    // as 0.
    platform::UserDefaults::standard().setObject(Value("abc"), "OV_LoginStyle");
    EXPECT_EQ(again.loginStyle(), 0u);
}
