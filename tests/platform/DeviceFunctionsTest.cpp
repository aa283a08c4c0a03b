// engine::Device answers from the device profile: density, rotation, safe area.

#include "platform/device/DeviceFunctions.h"
#include "platform/device/DeviceProfile.h"

#include <gtest/gtest.h>

namespace {

// The rows fit a base per idiom multiplied by the scale: 163 for a phone (3 x 163 = 489), 132 for
// a pad and 160 for a tv. An empty idiom gives the phone's base.
TEST(DeviceFunctionsTest, DpiTable) {
    struct Case {
        float scale;
        const char* idiom;
        int dpi;
    } cases[] = {
        {3.0f, "phone", 489}, {2.0f, "pad", 264}, {2.5f, "phone", 407}, // 407.5 truncated
        {1.0f, "", 163},      {2.0f, "tv", 320},  {0.0f, "phone", 163},  // no scale: 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::Device::dpiFor(c.scale, c.idiom), c.dpi) << c.scale << " " << c.idiom;
    }
}

// The orientation value is the index into the array. Undetermined (0) and face up (5) give the
// same 0 as portrait.
TEST(DeviceFunctionsTest, RotationTable) {
    // not determined, portrait, upside down, landscape left, landscape right, face up
    const int expected[] = {0, 0, 2, 1, 3, 0};
    for (int orientation = 0; orientation <= 5; ++orientation) {
        EXPECT_EQ(engine::Device::rotationFor(orientation), expected[orientation]) << orientation;
    }
}

TEST(DeviceFunctionsTest, SafeAreaInPixelsFromSystemEleven) {
    EXPECT_EQ(engine::Device::safeAreaFor(11.0f, 44, 0, 34, 0, 3), engine::Vector4(132, 0, 102, 0));
    EXPECT_EQ(engine::Device::safeAreaFor(10.3f, 44, 0, 34, 0, 3), engine::Vector4(0, 0, 0, 0));
    EXPECT_EQ(engine::Device::safeAreaFor(14.0f, 20, 0, 0, 0, 2.5f), engine::Vector4(50, 0, 0, 0));
}

TEST(DeviceFunctionsTest, ProfileGivesOrientationInsetsAndTheRest) {
    // The current profile is shared by the process, so it is kept here and put back before the
    // end.
    platform::DeviceProfile saved = platform::DeviceProfile::current();
    platform::DeviceProfile p = platform::DeviceProfile::defaults();
    ASSERT_TRUE(platform::DeviceProfile::parse(
        R"({"scale": 3, "systemVersion": "14.5.1", "statusBarOrientation": "landscapeRight",
            "safeAreaInsets": [44, 0, 34, 0], "carrierName": "O'Net \"5G\"", "carrierCountryCode": "cn",
            "radioAccessTechnology": "CTRadioAccessTechnologyLTE", "hostReachability": "cellular",
            "ipInterfaces": ["eth9"]})",
        &p));
    // Only the first two parts of "14.5.1" make the number.
    EXPECT_FLOAT_EQ(p.systemVersionNumber(), 14.5f);
    EXPECT_EQ(p.carrierName, "O'Net \"5G\"");
    // "cellular" is stored as 2, the number Reachability also uses for a cellular status.
    EXPECT_EQ(p.hostReachability, 2);
    EXPECT_EQ(p.ipInterfaces, std::vector<std::string>{"eth9"});
    platform::DeviceProfile::setCurrent(p);
    EXPECT_EQ(engine::Device::getDeviceRotation(), 3);
    EXPECT_EQ(engine::Device::getSafeAreaEdge(), engine::Vector4(132, 0, 102, 0));
    platform::DeviceProfile::setCurrent(saved);
    // Device follows the switch of profile at once, so no earlier insets are held.
    EXPECT_EQ(engine::Device::getSafeAreaEdge(), engine::Vector4(0, 0, 0, 0)) << "no insets by default";

    platform::DeviceProfile bad = platform::DeviceProfile::defaults();
    // An unknown word or a list of three insets fails the parse instead of falling back to a
    // default.
    EXPECT_FALSE(platform::DeviceProfile::parse(R"({"statusBarOrientation": "sideways"})", &bad));
    EXPECT_FALSE(platform::DeviceProfile::parse(R"({"safeAreaInsets": [1, 2, 3]})", &bad));
    EXPECT_FALSE(platform::DeviceProfile::parse(R"({"hostReachability": "maybe"})", &bad));
}

} // namespace
