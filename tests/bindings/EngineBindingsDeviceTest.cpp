// jsb.Device and Device.getDeviceMotionValue.

#include "EngineBindingsFixture.h"

#include "platform/device/DeviceFunctions.h"
#include "platform/device/DeviceProfile.h"

#include <sys/utsname.h>

namespace {

using DeviceBindingTest = EngineBindingsTest;

// Most answers depend on the machine, so the expected values are worked out from the same device
// profile and from uname, or allow either network value. The battery is the exception: its level
// is read from a directory tree that the test builds itself.
TEST_F(DeviceBindingTest, Queries) {
    const platform::DeviceProfile& profile = platform::DeviceProfile::current();
    // The product is cut to a whole number. A scale of 2 gives 264 for "pad" and 326 for any other
    // idiom.
    EXPECT_EQ(display("jsb.Device.getDPI()"),
              std::to_string(int(profile.scale * (profile.idiom == "pad" ? 132.0f : 163.0f))));
    utsname info{};
    uname(&info);
    EXPECT_EQ(display("jsb.Device.getDeviceModel()"), info.machine);
    EXPECT_EQ(json("jsb.Device.getSafeAreaEdge()"), "{\"x\":0,\"y\":0,\"z\":0,\"w\":0}");
    EXPECT_EQ(display("jsb.Device.getDeviceRotation()"), "0");
    std::string network = display("jsb.Device.getNetworkType()");
    EXPECT_TRUE(network == "0" || network == "1") << network;

    std::filesystem::create_directories(dir + "/ps/AC");
    writeFile(dir + "/ps/AC/type", "Mains\n");
    EXPECT_EQ(display("jsb.Device.getBatteryLevel()"), display("-1")) << "no battery before";
    engine::Device::setPowerSupplyRoot(dir + "/ps");
    EXPECT_EQ(display("jsb.Device.getBatteryLevel()"), "-1");
    // The battery is added under a root that is already set, so the level has to be read again at
    // each call and not remembered from the -1 before.
    std::filesystem::create_directories(dir + "/ps/BAT0");
    writeFile(dir + "/ps/BAT0/type", "Battery\n");
    writeFile(dir + "/ps/BAT0/capacity", "57\n");
    // 57 percent is held as a float, and fround gives script the same rounded number; a plain 0.57
    // would not be equal.
    EXPECT_EQ(display("jsb.Device.getBatteryLevel()"), display("Math.fround(0.57)"));
    // The root is shared by the whole process, so it is put back for the tests that follow.
    engine::Device::setPowerSupplyRoot("/sys/class/power_supply");
}

TEST_F(DeviceBindingTest, SettersConvertTheirArguments) {
    // Boolean conversion: 0, "", undefined and null are false, objects true.
    for (const char* off : {"0", "''", "undefined", "null"}) {
        // Switching on first makes each false value cause a real change, and the {} itself covers
        // the rule for objects.
        eval("jsb.Device.setAccelerometerEnabled({})");
        EXPECT_TRUE(platform::MotionDispatcher::shared().isEnabled());
        eval(std::string("jsb.Device.setAccelerometerEnabled(") + off + ")");
        EXPECT_FALSE(platform::MotionDispatcher::shared().isEnabled()) << off;
    }
    eval("jsb.Device.setAccelerometerInterval(0.5)");
    EXPECT_FLOAT_EQ(platform::MotionDispatcher::shared().interval(), 0.5f);
    eval("jsb.Device.setKeepScreenOn(true)");
    EXPECT_TRUE(engine::Device::isKeepScreenOn());
    eval("jsb.Device.setKeepScreenOn(false)");
    // The counter is shared and earlier tests may have raised it, so only the difference is
    // checked.
    int vibrations = engine::Device::vibrationCount();
    eval("jsb.Device.vibrate(0.2)");
    EXPECT_EQ(engine::Device::vibrationCount(), vibrations + 1);

    std::string err = stderrOf("jsb.Device.vibrate()");
    EXPECT_NE(err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << err;
    err = stderrOf("jsb.Device.vibrate('x')");
    EXPECT_NE(err.find("js_engine_Device_vibrate : Error processing arguments"), std::string::npos) << err;
    err = stderrOf("jsb.Device.setAccelerometerInterval(NaN)");
    EXPECT_NE(err.find("js_engine_Device_setAccelerometerInterval : Error processing arguments"), std::string::npos);
    err = stderrOf("jsb.Device.getDPI(1)");
    EXPECT_NE(err.find("wrong number of arguments: 1, was expecting 0"), std::string::npos) << err;
    // Still one more than at the start: the two rejected vibrate calls reported their errors
    // without vibrating.
    EXPECT_EQ(engine::Device::vibrationCount(), vibrations + 1);
}

TEST_F(DeviceBindingTest, MotionArrayIsUpdatedInPlace) {
    // The dispatcher outlives a single test, so a zero sample clears whatever was injected before.
    platform::MotionDispatcher::shared().injectSample({});
    eval("var first = jsb.Device.getDeviceMotionValue();");
    EXPECT_EQ(json("first"), "[0,0,0,0,0,0,0,0,0]");
    platform::MotionSample sample;
    sample.userX = 1;
    sample.gravityZ = -1;
    sample.rateY = 1;
    platform::MotionDispatcher::shared().injectSample(sample);
    // The second call returns the same array object with new contents, so script that kept `first`
    // sees the new sample. The checks below depend on this call coming first.
    EXPECT_EQ(display("jsb.Device.getDeviceMotionValue() === first"), "true");
    EXPECT_EQ(display("first[0]"), display("Math.fround(9.80665)"));
    EXPECT_EQ(display("first[5]"), display("Math.fround(-9.80665)"));
    EXPECT_EQ(display("first[7]"), display("Math.fround(57.29578)"));
    // The sample is zeroed before the restart, because the dispatcher is not part of the engine
    // and the new array is expected to hold only zeros.
    platform::MotionDispatcher::shared().injectSample({});
    // A new array after a restart.
    restartEngine();
    EXPECT_EQ(json("jsb.Device.getDeviceMotionValue()"), "[0,0,0,0,0,0,0,0,0]");
}

} // namespace
