// The shared script-callback holder: roots, owners, engine generations and
// holders that die inside a collection.

#include "FrameTestFixture.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/foundation/EngineGeneration.h"

#include <string>

namespace {

// The Counter behind a script value, retained for the test.
sample::Counter* retainCounter(const se::Value& v) {
    auto* counter = static_cast<sample::Counter*>(v.asObject()->getPrivateData());
    // This extra count keeps the Counter readable after its script object has been finalized, so
    // every use is paired with a release() at the end of the test.
    counter->retain();
    return counter;
}

// Garbage between collections, so that a missing root shows.
const char* kChurn = "for (var i = 0; i < 2000; ++i) { ({junk: [i, 'x' + i], f: function () { return i; }}); }";

} // namespace

TEST_F(FrameTest, ListenerClosingOverItsOwnerKeepsTheOwnerAliveAndRuns) {
    // Made in a frame of its own, so that no script value of the owner stays
    // in this frame once it returns.
    auto makeCounter = [this]() __attribute__((noinline)) {
        // Once the outer function returns, c is reachable only through the listener's closure, and
        // that closure only through the root its holder took.
        return retainCounter(eval(
            "(function () { var c = new sample.Counter(5);"
            "  c.setListener(function (n) { return c.value + n + (this === c ? 100 : 0); }); return c; })()"));
    };
    sample::Counter* counter = makeCounter();
    eval(kChurn);
    collectGarbage();
    eval(kChurn);
    collectGarbage();
    EXPECT_TRUE(counter->life.isAlive()) << "the rooted function holds its owner";
    se::Value result;
    // The counter's 5 plus the argument 2 plus 100 for a matching this gives 107; called with
    // another this, the function would return 7.
    ASSERT_TRUE(counter->listener.call({se::Value(2)}, &result));
    ASSERT_TRUE(result.isNumber());
    EXPECT_EQ(result.asInt32(), 107) << "called with the owner as this";

    counter->listener.reset();
    // Compared before the next collection, so the root must be given back by reset() itself and
    // not by a later finalizer.
    EXPECT_EQ(framespy::counts().protect, framespy::counts().unprotect);
    collectGarbage();
    // The native counter outlives its script object because of the count taken above, which is why
    // life and listener may still be read here.
    EXPECT_FALSE(counter->life.isAlive()) << "without the root the owner is collected";
    EXPECT_FALSE(counter->listener.isCallable());
    counter->release();
}

TEST_F(FrameTest, ReplacingAndCopyingListenersBringsTheRootsBack) {
    eval("var c = new sample.Counter(1);");
    // Cleared after the counter is made, so that the totals cover the three setListener calls:
    // each replacement has to give back the root of the function before it.
    framespy::reset();
    eval("c.setListener(function () { return 1; });"
         "c.setListener(function () { return 2; });"
         "c.setListener(function () { return 3; });");
    EXPECT_EQ(display("c.fireListener()"), "3");
    EXPECT_EQ(framespy::counts().protect - framespy::counts().unprotect, 1) << "only the current one is rooted";
    sample::Counter* counter = retainCounter(eval("c"));
    {
        // Both holders end with this block, before the totals are compared. A copy still alive at
        // that point could keep a root of its own and upset the balance.
        jsb::ScriptCallback copy = counter->listener;
        jsb::ScriptCallback moved = std::move(copy);
        EXPECT_FALSE(copy.isSet());
        se::Value result;
        EXPECT_TRUE(moved.call({}, &result));
        EXPECT_EQ(result.toDisplayString(), "3");
    }
    counter->listener.reset();
    EXPECT_EQ(framespy::counts().protect, framespy::counts().unprotect) << "back to the baseline";
    EXPECT_EQ(framespy::counts().inFinalizer, 0);
    counter->release();
}

TEST_F(FrameTest, NonFunctionsMakeAnEmptyHolder) {
    struct Case {
        const char* script;
    };
    // The object and the array show that being an object is not enough; the value has to be
    // callable.
    for (const Case& c : {Case{"undefined"}, Case{"null"}, Case{"42"}, Case{"'f'"}, Case{"({})"}, Case{"[]"}}) {
        se::Value v = eval(c.script);
        framespy::reset();
        jsb::ScriptCallback holder(v);
        EXPECT_FALSE(holder.isSet()) << c.script;
        // Starts as 7, so that undefined afterwards proves a refused call overwrites the result
        // instead of leaving the old value in it.
        se::Value result(7);
        EXPECT_FALSE(holder.call({}, &result)) << c.script;
        EXPECT_TRUE(result.isUndefined()) << c.script;
        EXPECT_EQ(framespy::counts().protect, 0) << c.script;
    }
}

TEST_F(FrameTest, HolderOfAnOlderEngineGenerationCallsNothing) {
    jsb::ScriptCallback oneShot(eval("(function () { globalThis.ran = true; return 1; })"));
    ASSERT_TRUE(oneShot.isCallable());

    engine->cleanup();
    // The same engine object is started again, so its address cannot tell the two runs apart.
    // Advancing the generation between cleanup and init is what dates the holder made above.
    engine::EngineGeneration::advance();
    ASSERT_TRUE(engine->init());
    // The new global object starts without the sample classes, so they have to be registered
    // again.
    ASSERT_TRUE(sample::registerSampleClasses(engine->getGlobalObject()));

    EXPECT_FALSE(oneShot.isCallable());
    se::Value result(7);
    EXPECT_FALSE(oneShot.call({}, &result));
    EXPECT_TRUE(result.isUndefined());
    EXPECT_EQ(display("typeof ran"), "undefined");
    framespy::reset();
    oneShot.reset();  // the old engine's root went with its context
    EXPECT_EQ(framespy::counts().unprotect, 0);
}

TEST_F(FrameTest, OwnerFinalizedWhileNativeCodeHoldsItMakesLaterCallsDoNothing) {
    // Unlike the listener of the first test, this function does not mention c, so rooting it does
    // not keep the owner alive.
    sample::Counter* counter = retainCounter(eval(
        "(function () { var c = new sample.Counter(3);"
        "  c.setListener(function () { globalThis.ran = (globalThis.ran || 0) + 1; }); return c; })()"));
    eval(kChurn);
    collectGarbage();
    collectGarbage();
    ASSERT_FALSE(counter->life.isAlive()) << "the owner's finalizer ran";
    // The function is still set but its owner is gone, so the call reports false and the script
    // body does not run.
    EXPECT_FALSE(counter->listener.call({}));
    EXPECT_EQ(display("typeof ran"), "undefined");
    counter->release();  // the holder goes with the counter, outside the collection
    // No collection is running when the holder dies, so its root is given back directly and
    // nothing is queued.
    EXPECT_EQ(jsb::ScriptCallback::deferredUnrootCount(), 0u);
    EXPECT_EQ(framespy::counts().protect, framespy::counts().unprotect);
}

TEST_F(FrameTest, HolderDestroyedInsideACollectionUnrootsAfterIt) {
    // No native count is taken here, so the finalizer drops the last one and the listener's holder
    // is destroyed while the collection is still running.
    eval("(function () { var c = new sample.Counter(3); c.setListener(function () {}); })();");
    eval(kChurn);
    framespy::reset();
    collectGarbage();
    collectGarbage();
    ASSERT_EQ(sample::record().liveCounters, 0) << "the counter, and its holder, died in its finalizer";
    EXPECT_EQ(framespy::counts().inFinalizer, 0) << "nothing touched the engine inside the finalizer";
    // The root is only queued at this point: one entry waits and unprotect stays at 0 until the
    // drain turns that into 0 waiting and 1 unprotected.
    EXPECT_EQ(jsb::ScriptCallback::deferredUnrootCount(), 1u);
    EXPECT_EQ(framespy::counts().unprotect, 0);
    jsb::ScriptCallback::drainDeferredUnroots();
    EXPECT_EQ(jsb::ScriptCallback::deferredUnrootCount(), 0u);
    EXPECT_EQ(framespy::counts().unprotect, 1) << "the root is given back after the collection";
}

TEST_F(FrameTest, RetainChildKeepsTheChildReachableFromItsOwner) {
    struct Case {
        const char* name;
        bool adapterFunctions;
    };
    // The order of the cases matters: the second one deletes the adapter's functions from the jsb
    // object, which the first one needs.
    for (const Case& c : {Case{"with the adapter's functions", true}, Case{"without them", false}}) {
        if (!c.adapterFunctions) {
            eval("delete jsb.registerNativeRef; delete jsb.unregisterNativeRef;");
        }
        // A WeakRef does not keep its target alive, so it can be asked later whether the child was
        // collected. The global is just a way to hand the child to native code.
        eval("var owner = {}; var weakChild;"
             "(function () { var child = {k: 1}; weakChild = new WeakRef(child); globalThis.child = child; })();");
        se::Value owner = eval("owner");
        se::Value child = eval("child");
        eval("delete globalThis.child;");
        EXPECT_EQ(owner.asObject()->retainChild(child.asObject()), c.adapterFunctions) << c.name;
        // With the global deleted and this value cleared, the link made by retainChild is all that
        // can carry the child through the collection.
        child = se::Value();
        eval(kChurn);
        collectGarbage();
        EXPECT_EQ(display("weakChild.deref() !== undefined"), c.adapterFunctions ? "true" : "false") << c.name;
        if (c.adapterFunctions) {
            se::Value again = eval("weakChild.deref()");
            EXPECT_TRUE(owner.asObject()->releaseChild(again.asObject()));
            again = se::Value();
            eval(kChurn);
            collectGarbage();
            EXPECT_EQ(display("weakChild.deref() === undefined"), "true") << "released, then collected";
        }
    }
}
