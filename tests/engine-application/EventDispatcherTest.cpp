// Event dispatch against the real JavaScriptCore.

#include "engine/foundation/ReleasePool.h"
#include "engine/application/EventDispatcher.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

using engine::EventDispatcher;
using engine::TouchEvent;

namespace {

// Sends events through the static EventDispatcher into a live script engine and reads back what
// the scripts received. SetUp() starts the engine and installs handlers that push text into a
// script array; calls() joins that array and empties it, so each check sees only what came since
// the last one. Engine and dispatcher are shared by the whole process, so TearDown() removes the
// test clock and cleans the engine up. fakeNow() lies 2,500,123 microseconds after the engine's
// start, which the tick test expects as 2500.123 milliseconds.
std::chrono::nanoseconds fakeNow() {
    return se::ScriptEngine::getInstance()->getStartTime() + std::chrono::microseconds(2500123);
}

class EventDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        se = se::ScriptEngine::getInstance();
        EventDispatcher::init();
        se->start(); // no callbacks: answers false, but the engine is valid
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs its
        // scripts on a dead engine.
        ASSERT_TRUE(se->isValid());
        // Each call becomes name:count:touches, with touches separated by semicolons and their
        // five fields by commas. A handler called without an argument leaves just its name and a
        // colon, as in "hide:". Borrowing map from Array.prototype lets the recorder accept any
        // array-like list.
        eval("var jsb = {}; var calls = [];"
             "function record(name) { return function(t) {"
             "  calls.push(name + ':' + (t ? t.length + ':' + Array.prototype.map.call(t, function(x) {"
             "    return [x.identifier, x.clientX, x.clientY, x.pageX, x.pageY].join(','); }).join(';') : '')); }; }"
             "jsb.onTouchStart = record('start'); jsb.onTouchMove = record('move');"
             "jsb.onTouchEnd = record('end'); jsb.onTouchCancel = record('cancel');"
             "jsb.onHide = record('hide'); jsb.onShow = record('show');");
    }
    // Also runs after the test that has already called cleanup() itself, so cleanup() has to bear
    // a second call.
    void TearDown() override {
        EventDispatcher::setClockForTesting(nullptr);
        se->cleanup();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    }
    // Uses EXPECT because GoogleTest's ASSERT macros need a void function; a failing script is
    // reported with its source and the test goes on.
    se::Value eval(const std::string& script) {
        se::Value result;
        EXPECT_TRUE(se->evalString(script.c_str(), -1, &result)) << script;
        return result;
    }
    std::string calls() {
        se::Value v = eval("var c = calls.join('|'); calls = []; c");
        return v.isString() ? v.asString() : "";
    }
    // Touch i gets x = i, y = 10 * i and index i, so the second touch of a batch is recorded as
    // 1,1,10,1,10.
    static TouchEvent batch(TouchEvent::Type type, int n) {
        TouchEvent event;
        event.type = type;
        for (int i = 0; i < n; ++i) event.touches.push_back({float(i), float(10 * i), i});
        return event;
    }
    se::ScriptEngine* se = nullptr;
};

} // namespace

TEST_F(EventDispatcherTest, ReusesThePooledTouchObjects) {
    EventDispatcher::dispatchTouchEvent(batch(TouchEvent::Type::BEGAN, 5));
    eval("var kept = null; jsb.onTouchMove = function(t) { kept = t[0]; calls.push('len:' + t.length); };");
    EventDispatcher::dispatchTouchEvent(batch(TouchEvent::Type::BEGAN, 5));
    EventDispatcher::dispatchTouchEvent(batch(TouchEvent::Type::MOVED, 3));
    // The pool grows to the largest batch and not to the sum: batches of 5, 5 and 3 touches leave
    // 5 objects, not 13.
    EXPECT_EQ(EventDispatcher::touchPoolSize(), 5u);
    std::string seen = calls();
    EXPECT_NE(seen.find("start:5:0,0,0,0,0;1,1,10,1,10;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("len:3"), std::string::npos) << seen;
    // The object handed to the script is the pooled one: the next batch rewrites it.
    EventDispatcher::dispatchTouchEvent({{{42.0f, 43.0f, 9}}, TouchEvent::Type::MOVED});
    EXPECT_EQ(eval("kept.identifier").asInt32(), 9);
}

TEST_F(EventDispatcherTest, FillsEveryFieldOfATouch) {
    // The braces hold x, y and index. The index comes out first, as identifier, and x and y each
    // appear twice, as client and as page coordinates. 10.5 is exact in a float, so the text shows
    // no rounding.
    EventDispatcher::dispatchTouchEvent({{{10.5f, 20.0f, 7}}, TouchEvent::Type::ENDED});
    EXPECT_EQ(calls(), "end:1:7,10.5,20,10.5,20");
    EventDispatcher::dispatchTouchEvent({{{1, 2, 0}}, TouchEvent::Type::CANCELLED});
    EXPECT_EQ(calls(), "cancel:1:0,1,2,1,2");
}

TEST_F(EventDispatcherTest, MissingOrNullHandlersCallNothing) {
    // Three ways of having no handler: null, a missing property, and a value that is not a
    // function. Further down jsb itself goes; the calls array is a separate global and can still
    // be read.
    eval("jsb.onTouchStart = null; delete jsb.onTouchMove; jsb.onHide = 5;");
    EventDispatcher::dispatchTouchEvent(batch(TouchEvent::Type::BEGAN, 1));
    EventDispatcher::dispatchTouchEvent(batch(TouchEvent::Type::MOVED, 1));
    EventDispatcher::dispatchOnHideEvent();
    EXPECT_EQ(calls(), "");
    eval("jsb = undefined;");
    EventDispatcher::dispatchTouchEvent(batch(TouchEvent::Type::ENDED, 1));
    EventDispatcher::dispatchOnShowEvent();
    EXPECT_EQ(eval("calls.length").asInt32(), 0);
}

TEST_F(EventDispatcherTest, HideAndShowSendTheCustomEventThenCallTheScript) {
    std::vector<std::string> order;
    uint32_t id = EventDispatcher::addCustomEventListener(
        "event_come_to_background", [&](const engine::CustomEvent& e) { order.push_back(e.name); });
    EventDispatcher::dispatchOnHideEvent();
    EventDispatcher::dispatchOnShowEvent();
    // Across the hide and the show exactly one event of this name arrives.
    EXPECT_EQ(order, std::vector<std::string>{"event_come_to_background"});
    EXPECT_EQ(calls(), "hide:|show:");
    // The listener holds a reference to the local vector, and the dispatcher outlives this test,
    // so it has to be removed before the vector goes.
    EventDispatcher::removeCustomEventListener("event_come_to_background", id);
}

TEST_F(EventDispatcherTest, TickPassesMillisecondsSinceTheEngineStarted) {
    EventDispatcher::setClockForTesting(fakeNow);
    eval("var ticks = []; function gameTick(ms) { ticks.push(ms); }");
    // The script gets the time since the engine started, not this frame delta, so 0.016 must not
    // show up in the result.
    EventDispatcher::dispatchTickEvent(0.016f);
    EXPECT_DOUBLE_EQ(eval("ticks[0]").asDouble(), 2500.123);
    // A reassigned gameTick is not looked up again until the next cleanup.
    eval("gameTick = function() { ticks.push(-1); }");
    EventDispatcher::dispatchTickEvent(0);
    EXPECT_EQ(eval("ticks.join(',')").asString(), "2500.123,2500.123");
}

TEST_F(EventDispatcherTest, TickLooksGameTickUpAgainAfterARestart) {
    eval("var ticked = 0; function gameTick() { ticked++; }");
    EventDispatcher::dispatchTickEvent(0);
    EXPECT_EQ(eval("ticked").asInt32(), 1);
    // The same order as in SetUp(): init() first, then start().
    EventDispatcher::init();
    se->start(); // cleans the old engine: its hook forgets the cached function
    eval("var ticked = 100; function gameTick() { ticked += 2; }");
    EventDispatcher::dispatchTickEvent(0);
    // Only the new function gives 102, from 100 + 2. A call to the cached old one would leave the
    // new counter at 100.
    EXPECT_EQ(eval("ticked").asInt32(), 102);
}

TEST_F(EventDispatcherTest, NothingIsDispatchedWhileTheEngineIsInvalid) {
    se->cleanup();
    ASSERT_FALSE(se->isValid());
    EventDispatcher::dispatchTouchEvent(batch(TouchEvent::Type::BEGAN, 2));
    EventDispatcher::dispatchTickEvent(0);
    EventDispatcher::dispatchOnHideEvent();
    EventDispatcher::callJsbFunction("onShow");
    // The batch held two touches, so an empty pool shows that no script objects were made for it.
    EXPECT_EQ(EventDispatcher::touchPoolSize(), 0u);
}
