// The collector's own reading of its heap: found at engine start, it counts
// the cells a game holds and not the typed-array storage beside them, which
// no full collection marks.

#include "EngineFixture.h"

#include "engine/script-engine/CollectorHeap.h"

namespace {

class CollectorHeapTest : public EngineTest {};

TEST_F(CollectorHeapTest, ReadsTheCellsAGameHoldsAndNotItsTypedArrayStorage) {
    ASSERT_TRUE(se::detail::collectorHeapKnown()) << "the probe found no heap: the frame loop decides on time alone";
    collectGarbage();
    const size_t empty = se::detail::collectorCellBytes();

    eval("var held = new Uint8Array(24 << 20).fill(7);");
    collectGarbage();
    const size_t withStorage = se::detail::collectorCellBytes();
    EXPECT_LT(withStorage, empty + (1 << 20)) << "24 MiB of typed-array storage read as cells";

    eval("var world = []; for (var i = 0; i < 200000; i++) world.push({ id: i, name: 'entity-' + i, tags: [i] });");
    collectGarbage();
    const size_t withWorld = se::detail::collectorCellBytes();
    EXPECT_GT(withWorld, withStorage + (10 << 20)) << "200,000 live objects not read";

    eval("world = null;");
    collectGarbage();
    EXPECT_LT(se::detail::collectorCellBytes(), withStorage + (2 << 20)) << "a dropped world still read after a full collection";
}

} // namespace
