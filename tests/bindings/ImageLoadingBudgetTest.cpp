// The memory budget of the decodes in flight: loads that do not fit wait,
// one larger than the whole budget runs alone, and every load is delivered.

#include "ImageLoadingTestSupport.h"

#include "engine/foundation/EngineGeneration.h"

namespace {

using imagetest::ImageLoadingTest;

class ImageLoadingBudgetTest : public ImageLoadingTest {
protected:
    void TearDown() override {
        jsb_set_image_decode_budget(kDefaultDecodeBudget);
        ImageLoadingTest::TearDown();
    }
};

// Each load of rgba.png (37 × 23) is charged 37 × 23 × 4 bytes. Charges are
// held until the engine thread delivers, and nothing is delivered until the
// scheduler runs: so the loads settle into the ones the budget admits and
// the ones that wait.
TEST_F(ImageLoadingBudgetTest, DecodesBeyondTheBudgetWaitTheirTurn) {
    makeFixtures();
    constexpr uint64_t kCost = 37 * 23 * 4;
    constexpr int kLoads = 6;
    struct Case {
        uint64_t budget;
        size_t admitted;
    } cases[] = {
        {kCost / 2, 1}, // larger than the whole budget: one at a time
        {kCost, 1},
        {kCost * 5 / 2, 2},
        {kCost * 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        jsb_set_image_decode_budget(c.budget);
        eval("var widths = [];");
        for (int i = 0; i < kLoads; ++i) {
            eval("jsb.loadImage('rgba.png', function (image) { widths.push(image.width); })");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        JsbImageDecodeBudgetState state = jsb_image_decode_budget_state();
        while (state.inFlight + state.waiting < size_t(kLoads) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state = jsb_image_decode_budget_state();
        }
        EXPECT_EQ(state.inFlight, c.admitted);
        EXPECT_EQ(state.waiting, kLoads - c.admitted);
        EXPECT_EQ(state.inFlightBytes, c.admitted * kCost);

        ASSERT_TRUE(pumpUntilDelivered());
        EXPECT_EQ(evalText("widths.join()"), "37,37,37,37,37,37");
        state = jsb_image_decode_budget_state();
        EXPECT_EQ(state.peakInFlightBytes, c.admitted * kCost);
        EXPECT_EQ(state.inFlight, 0u);
        EXPECT_EQ(state.waiting, 0u);
        EXPECT_EQ(state.inFlightBytes, 0u);
    }
}

// Loads still waiting at a restart are forgotten with their callbacks, and
// leave nothing charged; the next engine loads as usual.
TEST_F(ImageLoadingBudgetTest, WaitingLoadsAreDroppedAtARestart) {
    makeFixtures();
    jsb_set_image_decode_budget(1);
    eval("var late = 0;");
    for (int i = 0; i < 4; ++i) {
        eval("jsb.loadImage('rgba.png', function () { ++late; })");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (jsb_image_decode_budget_state().waiting < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(jsb_image_decode_budget_state().waiting, 3u);
    engine->cleanup();
    engine::EngineGeneration::advance();
    startEngine();
    EXPECT_EQ(jsb_image_decode_budget_state().waiting, 0u);
    for (int i = 0; i < 3; ++i) {
        scheduler->update(0.0f); // the old engine's one result is dropped, its charge returned
    }
    EXPECT_EQ(jsb_image_decode_budget_state().inFlight, 0u);
    eval("var fresh = 0; jsb.loadImage('rgba.png', function (image) { fresh = image.width; })");
    ASSERT_TRUE(pumpUntilDelivered());
    EXPECT_EQ(eval("fresh").asInt32(), 37);
}

} // namespace
