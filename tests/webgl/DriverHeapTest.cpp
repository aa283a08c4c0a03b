// The GL heap policy against glibc's own allocator: a frame's worth of
// driver-sized blocks, freed from the heap top, stays with the process.

#include "engine/webgl/DriverHeap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(DriverHeapTest, FreedFrameBlocksStayInTheHeap) {
    // Sanitizer runtimes bring allocators of their own that take no such setting.
    if (!webglKeepDriverHeap()) GTEST_SKIP() << "the allocator in use takes no trim threshold";
    // Mesa's per-frame block size; 32 MiB of them, well past glibc's default 128 KiB trim threshold.
    constexpr size_t kBlock = 65552;
    constexpr size_t kBlocks = (size_t(32) << 20) / kBlock;
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
        void* block = malloc(kBlock);
        ASSERT_NE(block, nullptr);
        static_cast<volatile char*>(block)[0] = 1;
        blocks.push_back(block);
    }
    const size_t grown = mallinfo2().arena;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) free(*it);
    const size_t after = mallinfo2().arena;
    if (grown < kBlocks * kBlock) GTEST_SKIP() << "the blocks did not come from glibc's main heap";
    EXPECT_GE(after, grown) << "the heap top went back to the kernel";
}

} // namespace
