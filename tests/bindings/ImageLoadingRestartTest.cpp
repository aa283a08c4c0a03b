// A restart while images are still decoding: the old engine's callbacks are
// never called, and the new engine's loads get their own pictures. Meant to
// run under ThreadSanitizer as well (workers must not touch script values).

#include "ImageLoadingTestSupport.h"

#include "engine/bindings/core/jsb_global.h"
#include "engine/foundation/EngineGeneration.h"
#include "engine/foundation/ThreadPool.h"

namespace {

using imagetest::ImageLoadingTest;

int s_oldCalls = 0;

JSValueRef countOldCall(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    ++s_oldCalls;
    return JSValueMakeUndefined(ctx);
}

TEST_F(ImageLoadingTest, RestartWhileDecodingCallsNoOldCallback) {
    makeFixtures(/*withBigImage=*/true);
    s_oldCalls = 0;
    global->setFunctionProperty("countOldCall", countOldCall);
    // More decodes than the three workers take at once: most are still queued
    // or running when the engine goes away.
    eval("for (var i = 0; i < 12; ++i) jsb.loadImage('big.png', function () { countOldCall(); });");
    ASSERT_EQ(jsb_pending_image_load_count(), 12u);

    // The application's restart: cleanup (the pool finishes its queue and
    // posts), next generation, start. The posted results stay queued.
    engine->cleanup();
    EXPECT_EQ(jsb_pending_image_load_count(), 0u);
    engine::EngineGeneration::advance();
    startEngine();

    eval("var fresh = []; jsb.loadImage('rgba.png', function (image) { fresh.push(image.width); });");
    ASSERT_TRUE(pumpUntilDelivered());
    for (int i = 0; i < 3; ++i) {
        scheduler->update(0.0f);
    }
    EXPECT_EQ(s_oldCalls, 0);
    EXPECT_EQ(evalText("fresh.join()"), "37");
}

TEST_F(ImageLoadingTest, ResultOfAnEarlierGenerationIsDropped) {
    makeFixtures();
    eval("var calls = 0; jsb.loadImage('rgba.png', function () { ++calls; });");
    // A result handed out before the generation moved on, with the engine
    // itself still up (as when work finishes between cleanup and restart).
    engine::EngineGeneration::advance();
    // Joining the workers makes sure the result has been posted.
    jsb_get_image_thread_pool()->stop();
    for (int i = 0; i < 3; ++i) {
        scheduler->update(0.0f);
    }
    EXPECT_EQ(eval("calls").asInt32(), 0);
}

} // namespace
