// References, roots and releases around the frames: stored callbacks
// survive collection, arguments are rooted only when they escape, and
// every native object is released exactly once.

#include "FrameTestFixture.h"

#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/ValueBridge.h"

#include <string>

// The callback is a closure made inside a function that has already returned, so no script
// variable refers to it; only what the counter stored can keep it and its tag alive.
TEST_F(FrameTest, StoredCallbackSurvivesCollection) {
    eval("var c = new sample.Counter(1);"
         "(function () { var tag = 'kept'; c.setCallback(function (n) { return tag + ':' + n; }); })();");
    // Garbage that the collection must sweep, so that a missing root shows.
    eval("for (var i = 0; i < 2000; ++i) { ({junk: [i, 'x' + i]}); }");
    collectGarbage();
    // Allocating functions after the first collection gives freed memory a chance to be reused, so
    // a callback that was wrongly swept would be less likely to still answer "kept:7".
    eval("for (var i = 0; i < 2000; ++i) { ({junk: function () { return i; }}); }");
    collectGarbage();
    EXPECT_EQ(display("c.fire(7)"), "kept:7");
}

TEST_F(FrameTest, ArgumentsAreRootedOnlyWhenTheyEscape) {
    eval("var c = new sample.Counter(1); var f = function () {};");
    // Setting up c and f may protect values too; clearing the counts here leaves just the calls
    // below to be measured.
    framespy::reset();
    eval("for (var i = 0; i < 10; ++i) { c.valueOfCounter(c); c.add3(1, 2, 3); c.add(f === f ? 1 : 0); }");
    EXPECT_EQ(framespy::counts().protect, 0);
    EXPECT_EQ(framespy::counts().unprotect, 0);
    eval("c.setCallback(f);");
    EXPECT_EQ(framespy::counts().protect, 1) << "the copy stored by the binding takes its root";
    EXPECT_EQ(framespy::counts().unprotect, 0);
    // Storing a second function must release the first one's root. The protect count is not
    // checked again, since the new callback takes a root of its own.
    eval("c.setCallback(function () {});");
    EXPECT_EQ(framespy::counts().unprotect, 1) << "the replaced callback gives its root back";
}

// An argument value holds a reference but no root until it is copied or moved. The root counts go
// 0 for arg alone, 1 after the copy and 2 after the move: arg had no root to hand over, so moved
// has to take one.
TEST_F(FrameTest, DeferredRootIsTakenByTheFirstCopyOrMove) {
    se::Object* obj = se::Object::newPlainObject();
    {
        se::Value arg;
        arg.assignArgumentObject(obj);
        EXPECT_TRUE(arg.isAutoRooted());
        EXPECT_EQ(obj->getRootCount(), 0u);
        se::Value copy = arg;
        EXPECT_EQ(obj->getRootCount(), 1u);
        se::Value moved = std::move(arg);
        EXPECT_EQ(obj->getRootCount(), 2u);
        EXPECT_TRUE(moved.isAutoRooted());
        EXPECT_FALSE(moved.isRootDeferred());
        EXPECT_TRUE(arg.isUndefined());
        // The three references are the one from newPlainObject, copy and moved; arg is empty after
        // the move. Leaving the block drops two of them and both roots, and the last reference is
        // dropped by hand.
        EXPECT_EQ(obj->getReferenceCount(), 3u);
    }
    EXPECT_EQ(obj->getRootCount(), 0u);
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    obj->dropReference();
}

TEST_F(FrameTest, ObjectsAreReleasedExactlyOnceAfterCollection) {
    eval("(function () {"
         "  for (var i = 0; i < 20; ++i) { new sample.Counter(i); new sample.Point(i, i); new sample.LimitedCounter(i); }"
         "  function Sub() { this.ctor(1); } Sub.prototype = Object.create(sample.Counter.prototype);"
         "  function SubPoint() { this.ctor(1, 2); } SubPoint.prototype = Object.create(sample.Point.prototype);"
         "  for (var i = 0; i < 20; ++i) { new Sub(); new SubPoint(); }"
         "  sample.Point.origin();"
         "})();");
    // The 60 counters are 20 Counter, 20 LimitedCounter and 20 Sub objects, since both subclasses
    // create a native counter as well. The 40 points expected below are 20 Point and 20 SubPoint
    // objects.
    EXPECT_EQ(sample::record().liveCounters, 60);
    collectGarbage();
    collectGarbage();
    const sample::Record& rec = sample::record();
    EXPECT_EQ(rec.liveCounters, 0);
    ASSERT_EQ(rec.counterDestroyed.size(), 60u);
    for (auto [id, runs] : rec.counterDestroyed) {
        EXPECT_EQ(runs, 1) << "counter " << id;
    }
    ASSERT_EQ(rec.pointsDeleted.size(), 40u);
    for (auto [point, runs] : rec.pointsDeleted) {
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(rec.pointsDeleted.count(sample::origin()), 0u) << "the script did not construct the origin";
    EXPECT_TRUE(rec.collectingSeenInFinalizer);
    EXPECT_EQ(se::NativePtrToSeObjectMap::size(), 0u);
    EXPECT_EQ(se::NonRefNativePtrMap::size(), 0u);
}

// Two script objects share one native counter here. It starts at 5, add(1) through the second
// object makes 6, and a.add(1) after that object is collected makes 7, which shows that a still
// reaches the same live counter.
TEST_F(FrameTest, FinalizerTouchesOnlyItsOwnHandle) {
    eval("var a = new sample.Counter(5); (function () { sample.Counter.wrapAgain(a).add(1); })();");
    collectGarbage();
    collectGarbage();
    // The second object's finalizer released its retain and left a's handle alone.
    EXPECT_EQ(sample::record().finalizersRun, 1);
    EXPECT_EQ(sample::record().liveCounters, 1);
    EXPECT_EQ(display("a.add(1) + ',' + a.valueOfCounter(a)"), "7,7");
    EXPECT_EQ(se::NativePtrToSeObjectMap::size(), 1u);
    // Clearing the variable removes the last script reference, so only now may the counter itself
    // be destroyed, and just once.
    eval("a = null;");
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(sample::record().liveCounters, 0);
    EXPECT_EQ(sample::record().counterDestroyed[1], 1);
}

TEST_F(FrameTest, FinalizerNeverUnprotects) {
    // A collected counter drops its stored callback inside the finalizer:
    // the root reaches 0 there, and JavaScriptCore must not be called.
    eval("(function () { for (var i = 0; i < 10; ++i) { new sample.Counter(i).setCallback(function () {}); } })();");
    // setCallback protects outside finalizers, so the counts restart here and inFinalizer covers
    // only the two collections.
    framespy::reset();
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(sample::record().liveCounters, 0);
    EXPECT_EQ(framespy::counts().inFinalizer, 0);
    EXPECT_TRUE(sample::record().collectingSeenInFinalizer);
    EXPECT_FALSE(engine->isGarbageCollecting());
}

TEST_F(FrameTest, EngineCleanupReleasesEverythingOnce) {
    eval("var keep = [new sample.Counter(1), new sample.Point(1, 2), new sample.LimitedCounter(3)];"
         "function Sub() { this.ctor(1); } Sub.prototype = Object.create(sample.Counter.prototype);"
         "keep.push(new Sub());");
    // The objects are still reachable through keep, so cleanup has to release them without a prior
    // collection. TearDown calls cleanup again on the same engine, which must not release anything
    // twice.
    engine->cleanup();
    EXPECT_EQ(sample::record().liveCounters, 0);
    for (auto [id, runs] : sample::record().counterDestroyed) {
        EXPECT_EQ(runs, 1) << "counter " << id;
    }
    EXPECT_EQ(sample::record().pointsDeleted.size(), 1u);
}
