// Engine restarts with animations playing, in a test process that creates no
// GL surface (frames without upload): leak tracking stops for the GL thread
// once a process makes one, so only here does LeakSanitizer see what the old
// generation's nodes, listeners and track-entry objects left behind.

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/middleware/jsb_engine_editor_support_auto.h"
#include "engine/bindings/spine/jsb_engine_spine_auto.h"
#include "engine/bindings/spine/jsb_spine_manual.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;

std::string source(const std::string& path) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void drain() { engine::ReleasePoolStack::getInstance()->currentPool()->clear(); }

// After a cleanup: the pool, and the listener functions whose holders went
// while the context's collection ran (the engine thread's queue drains them
// in the application; this process runs no queue).
void drainAfterCleanup() {
    drain();
    jsb::ScriptCallback::drainDeferredUnroots();
}

void startEngine(se::ScriptEngine* engine) {
    NativeClassRegistry::destroy();
    ASSERT_TRUE(NativeClassRegistry::init());
    engine->addRegistrationCallback(register_all_editor_support_auto);
    engine->addRegistrationCallback(register_all_spine_auto);
    engine->addRegistrationCallback(js_register_spine_TrackEntry);
    ASSERT_TRUE(engine->start());
    se::Object* global = engine->getGlobalObject();
    global->setProperty("ATLAS", se::Value(source("tests/data/spine/mini.atlas")));
    global->setProperty("JSON_PATH", se::Value(std::string(ENGINE_SOURCE_DIR) + "/tests/data/spine/mini.json"));
}

// Three nodes playing with all six listeners, entry objects held by script;
// the page texture is handed back to the test, which keeps one reference.
Texture2D* playScene(se::ScriptEngine* engine, int frames) {
    se::Value page;
    EXPECT_TRUE(engine->evalString(R"(
        var page = new middleware.Texture2D();
        page.setPixelsWide(64);
        page.setPixelsHigh(64);
        var calls = 0, entries = [];
        var nodes = [0, 1, 2].map(function () {
            var node = new spine.SpineAnimation();
            spine._initSkeletonRenderer(node, JSON_PATH, ATLAS, { 'mini.png': page, 'mini2.png': page }, 1);
            ['setStartListener', 'setInterruptListener', 'setEndListener', 'setDisposeListener',
             'setCompleteListenerNative', 'setEventListener'].forEach(function (setter) {
                node[setter](function (entry) { calls++; entries.push(entry); });
            });
            entries.push(node.setAnimation(0, 'idle', true), node.addAnimation(1, 'run', true, 0.1));
            middleware.MiddlewareManager.getInstance().addTimer(node);
            return node;
        });
        page;
    )", -1, &page));
    Texture2D* texture = nullptr;
    EXPECT_TRUE(jsb_value_to_native_ptr(page, &texture) && texture);
    if (texture) texture->retain();
    for (int i = 0; i < frames; ++i) {
        MiddlewareManager::getInstance()->updateWithoutUpload(1.0f / 60);
        drain();
    }
    se::Value calls;
    EXPECT_TRUE(engine->evalString("calls", -1, &calls));
    EXPECT_GT(calls.isNumber() ? calls.asDouble() : 0, 10) << "the listeners ran";
    return texture;
}

TEST(SpineBindingsWithoutGL, RestartsWithAnimationsPlayingLeaveNothingBehind) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    startEngine(engine);
    Texture2D* first = playScene(engine, 45);
    ASSERT_TRUE(first);
    EXPECT_GT(first->getReferenceCount(), 2u) << "pages of three nodes hold the texture";

    engine->cleanup();
    drainAfterCleanup();
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the old generation's nodes are gone with their pages";
    // Frames between generations reach no old node.
    MiddlewareManager::getInstance()->updateWithoutUpload(1.0f / 60);
    first->release();

    startEngine(engine);
    Texture2D* second = playScene(engine, 45);
    ASSERT_TRUE(second);
    engine->cleanup();
    drainAfterCleanup();
    EXPECT_EQ(second->getReferenceCount(), 1u);
    second->release();
    MiddlewareManager::destroyInstance();
    NativeClassRegistry::destroy();
    se::ScriptEngine::destroyInstance();
}

} // namespace

namespace {

// The registration copies `cc.Class.extend` when the script side defines it.
TEST(SpineBindingsWithoutGL, SpineAnimationTakesTheClassExtendOfCc) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    startEngine(engine);
    se::Value copied;
    ASSERT_TRUE(engine->evalString("spine.SpineAnimation.extend === undefined", -1, &copied));
    EXPECT_TRUE(copied.isBoolean() && copied.asBool()) << "no cc: nothing copied";
    ASSERT_TRUE(engine->evalString("var cc = { Class: { extend: function () { return 1; } } }; true"));
    register_all_spine_auto(engine->getGlobalObject());
    ASSERT_TRUE(engine->evalString("spine.SpineAnimation.extend === cc.Class.extend && "
                                   "spine.Skeleton.extend === undefined", -1, &copied));
    EXPECT_TRUE(copied.isBoolean() && copied.asBool());
    engine->cleanup();
    drainAfterCleanup();
    MiddlewareManager::destroyInstance();
    NativeClassRegistry::destroy();
    se::ScriptEngine::destroyInstance();
}

} // namespace
