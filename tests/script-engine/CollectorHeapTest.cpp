// The collector's own reading of its heap: found at engine start, it counts
// the cells a game holds and not the typed-array storage beside them, which
// no full collection marks. While a full collection marks, the cells read
// low; the frame loop's rule uses no such reading, and never collects a
// heap that holds many blocks synchronously.

#include "EngineFixture.h"

#include "engine/script-engine/CollectorHeap.h"
#include "engine/script-engine/CollectorTimers.h"

#include <algorithm>
#include <chrono>

namespace {

class CollectorHeapTest : public EngineTest {};

TEST_F(CollectorHeapTest, ReadsTheCellsAGameHoldsAndNotItsTypedArrayStorage) {
    ASSERT_TRUE(se::detail::collectorHeapKnown()) << "the probe found no heap: the frame loop decides on time alone";
    collectGarbage();
    const se::detail::HeapReading empty = se::detail::readCollectorHeap();
    EXPECT_GE(empty.blocks, empty.cells);

    eval("var held = new Uint8Array(24 << 20).fill(7);");
    collectGarbage();
    const size_t withStorage = se::detail::readCollectorHeap().cells;
    EXPECT_LT(withStorage, empty.cells + (1 << 20)) << "24 MiB of typed-array storage read as cells";

    eval("var world = []; for (var i = 0; i < 200000; i++) world.push({ id: i, name: 'entity-' + i, tags: [i] });");
    collectGarbage();
    const se::detail::HeapReading withWorld = se::detail::readCollectorHeap();
    EXPECT_GT(withWorld.cells, withStorage + (10 << 20)) << "200,000 live objects not read";
    EXPECT_GE(withWorld.blocks, withWorld.cells);

    eval("world = null;");
    collectGarbage();
    EXPECT_LT(se::detail::readCollectorHeap().cells, withStorage + (2 << 20))
        << "a dropped world still read after a full collection";
}

// A concurrent full collection is asked for over a heap of some 100 MB and
// the rule runs a period of frames at once, while it marks: the readings it
// takes then read low (some are held back; up to five tries, so that one
// falls while marking), and none makes it collect that heap synchronously,
// which would stop a frame for its whole marking.
TEST_F(CollectorHeapTest, AReadingTakenWhileACollectionMarksIsNotUsed) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer the collector marks on the main thread (JSC_useConcurrentGC=0): "
                    "nothing marks beside the readings";
#endif
    ASSERT_TRUE(se::detail::collectorHeapKnown());
    eval("var world = []; for (var i = 0; i < 500000; i++) world.push({ id: i, name: 'entity-' + i, tags: [i] });");
    collectGarbage();
    JSContextRef ctx = engine->getContext();
    se::detail::collectAtStartEnd(ctx);
    collectGarbage();
    const se::detail::CollectorTimerCounts before = se::detail::collectorTimerCounts();
    double longest = 0;
    for (int attempt = 0; attempt < 5 && se::detail::collectorTimerCounts().unconfirmed == before.unconfirmed;
         ++attempt) {
        ASSERT_TRUE(se::detail::requestConcurrentFullCollection());
        for (int frame = 0; frame < se::detail::kFramesPerFullCollection + 1; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            se::detail::runFullCollectionWhenDue(ctx);
            longest =
                std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        collectGarbage();
    }
    const se::detail::CollectorTimerCounts after = se::detail::collectorTimerCounts();
    EXPECT_GT(after.unconfirmed, before.unconfirmed) << "no reading fell while a collection marked";
    EXPECT_EQ(after.synchronous, before.synchronous) << "a heap of some 100 MB collected synchronously";
    EXPECT_LT(longest, 0.05) << "a frame held " << longest * 1e3 << " ms by the rule";
    eval("world = null;");
}

} // namespace
