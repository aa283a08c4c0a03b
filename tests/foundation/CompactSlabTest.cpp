#include "engine/foundation/CompactSlab.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Freed places come back lowest address first, whatever order they were
// given back in and however gives and takes interleave; the chunk's unused
// places follow only when none is free.
TEST(CompactSlab, HandsOutTheLowestFreedPlaceFirst) {
    alignas(16) static char chunk[16 * 8];
    engine::CompactSlab slab;
    slab.size = 16;
    slab.useChunk(chunk, sizeof chunk);
    std::vector<void*> places;
    for (int i = 0; i < 6; ++i) places.push_back(slab.take());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(places[i], chunk + 16 * i);

    for (int i : {4, 1, 5, 3}) slab.give(places[i]);
    EXPECT_EQ(slab.take(), places[1]);
    slab.give(places[0]);
    EXPECT_EQ(slab.take(), places[0]);
    EXPECT_EQ(slab.take(), places[3]);
    slab.give(places[2]);
    EXPECT_EQ(slab.take(), places[2]);
    EXPECT_EQ(slab.take(), places[4]);
    EXPECT_EQ(slab.take(), places[5]);
    // Nothing freed left: the rest of the chunk, then null.
    EXPECT_EQ(slab.take(), chunk + 16 * 6);
    EXPECT_EQ(slab.take(), chunk + 16 * 7);
    EXPECT_EQ(slab.take(), nullptr);
}

} // namespace
