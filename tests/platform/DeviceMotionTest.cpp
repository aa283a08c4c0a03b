// The motion dispatcher over an injected source.

#include "platform/device/MotionDispatcher.h"

#include <gtest/gtest.h>

namespace {

using platform::InjectedMotionSource;
using platform::MotionDispatcher;

// The dispatcher is one shared object, so whatever a test changes would reach the next one.
// TearDown puts back the disabled state, the 1/60 s interval and the empty source.
class DeviceMotionTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Disabled while the source is still set, so that the source itself is told to stop.
        dispatcher().setMotionEnabled(false);
        dispatcher().setMotionInterval(1.0f / 60.0f);
        dispatcher().setSource(nullptr);
    }
    static MotionDispatcher& dispatcher() { return MotionDispatcher::shared(); }
};

TEST_F(DeviceMotionTest, DeviceMotionSamplesInSiUnits) {
    auto source = std::make_shared<InjectedMotionSource>(true);
    dispatcher().setSource(source);
    // Three values each of acceleration, gravity and rotation rate. The dispatcher turns g into
    // m/s² and radians into degrees, and adds gravity for the second triple: on z, 0 + -1 gives
    // -9.80665. Sampling works here without enabling.
    source->injectDeviceMotion({0.5, -1, 0, 0, 0, -1, 1, -0.5, 2});
    const platform::MotionValue& v = dispatcher().getMotionValue();
    const float expected[9] = {float(0.5 * 9.80665), float(-9.80665), 0, float(0.5 * 9.80665), float(-9.80665),
                               float(-9.80665),      float(57.29578), float(-0.5 * 57.29578), float(2 * 57.29578)};
    const float actual[9] = {v.accelerationX, v.accelerationY, v.accelerationZ,
                             v.accelerationIncludingGravityX, v.accelerationIncludingGravityY,
                             v.accelerationIncludingGravityZ, v.rotationRateAlpha, v.rotationRateBeta,
                             v.rotationRateGamma};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << i;
}

TEST_F(DeviceMotionTest, EnablingTwiceStartsOnceWithTheStoredInterval) {
    auto source = std::make_shared<InjectedMotionSource>(true);
    dispatcher().setSource(source);
    dispatcher().setMotionInterval(0.1f); // disabled: only stored
    EXPECT_EQ(source->deviceMotionInterval, 0.0);
    // Enabling passes the stored 0.1 to the source. The second call finds motion already enabled,
    // so the start count stays at 1.
    dispatcher().setMotionEnabled(true);
    dispatcher().setMotionEnabled(true);
    EXPECT_EQ(source->deviceMotionStarts, 1);
    EXPECT_TRUE(source->deviceMotionActive);
    EXPECT_FLOAT_EQ(float(source->deviceMotionInterval), 0.1f);
    // While enabled, a new interval reaches the source at once.
    dispatcher().setMotionInterval(0.05f);
    EXPECT_FLOAT_EQ(float(source->deviceMotionInterval), 0.05f);
    dispatcher().setMotionEnabled(false);
    EXPECT_FALSE(source->deviceMotionActive);
    EXPECT_EQ(source->accelerometerStarts, 0);
}

TEST_F(DeviceMotionTest, AccelerometerFallbackKeepsTheOtherSixValues) {
    auto motion = std::make_shared<InjectedMotionSource>(true);
    dispatcher().setSource(motion);
    motion->injectDeviceMotion({1, 1, 1, 0, 0, 0, 1, 1, 1});
    // Read once so that the dispatcher holds nonzero values from the first source; otherwise the
    // zeros checked below would say nothing about the reset.
    dispatcher().getMotionValue();

    // Values reset with the new source; without device motion the
    // accelerometer gives only the acceleration including gravity.
    auto accel = std::make_shared<InjectedMotionSource>(false);
    dispatcher().setSource(accel);
    dispatcher().setMotionEnabled(true);
    // This source was made without device motion, so enabling falls back to the accelerometer.
    EXPECT_EQ(accel->accelerometerStarts, 1);
    EXPECT_EQ(accel->deviceMotionStarts, 0);
    accel->injectDeviceMotion({1, 1, 1, 1, 1, 1, 1, 1, 1}); // ignored: not available
    accel->injectAccelerometer({0, 0, -1});
    const platform::MotionValue& v = dispatcher().getMotionValue();
    EXPECT_FLOAT_EQ(v.accelerationIncludingGravityZ, float(-9.80665));
    // Zero shows that neither the first source's values nor the ignored sample came through.
    EXPECT_EQ(v.accelerationX, 0.0f);
    EXPECT_EQ(v.rotationRateAlpha, 0.0f);
    dispatcher().setMotionEnabled(false);
    // Disabling also stops the accelerometer when that is what was started.
    EXPECT_FALSE(accel->accelerometerActive);
}

// A null source is allowed: reading then gives zeros.
TEST_F(DeviceMotionTest, NeutralZerosWithoutSamples) {
    dispatcher().setSource(nullptr);
    const platform::MotionValue& v = dispatcher().getMotionValue();
    EXPECT_EQ(v.accelerationIncludingGravityX, 0.0f);
    EXPECT_EQ(v.rotationRateGamma, 0.0f);
}

} // namespace
