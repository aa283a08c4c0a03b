// Bounded appends of the middleware's byte buffers.

#include "engine/middleware/IOBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using engine::middleware::IOBuffer;
using engine::middleware::roundUpTo1024;

namespace {

// Pins down how IOBuffer behaves at its limits: a write that does not fit is refused whole and
// raises the out-of-range flag, leaving the length as it was. The tests build small buffers, write
// up to and past the end, then check length, capacity, flag and stored bytes. They also cover
// growth, rounding, writes at a position and index blocks.
TEST(IOBufferTest, AppendsStopAtTheEndAndSetTheFlag) {
    IOBuffer buffer(8);
    buffer.writeUint32(1);
    buffer.writeUint32(2); // exactly 4 left: fits, buffer full
    EXPECT_EQ(buffer.length(), 8u);
    EXPECT_FALSE(buffer.isOutRange());
    buffer.writeUint32(3);
    EXPECT_TRUE(buffer.isOutRange());
    EXPECT_EQ(buffer.length(), 8u);

    IOBuffer two(6);
    two.writeUint32(1);
    two.writeUint32(2); // 2 left: refused
    EXPECT_TRUE(two.isOutRange());
    // A refused write does not block later smaller ones: the length stayed at 4, so these two
    // bytes land at offset 4 and fill the buffer.
    two.writeUint16(7); // still fits
    EXPECT_EQ(two.length(), 6u);
    uint16_t last = 0;
    std::memcpy(&last, two.getBuffer() + 4, 2);
    EXPECT_EQ(last, 7u);
}

TEST(IOBufferTest, OnlyALargerResizeClearsTheFlag) {
    IOBuffer buffer(4);
    buffer.writeUint32(0xA1B2C3D4u);
    buffer.writeUint32(1);
    ASSERT_TRUE(buffer.isOutRange());
    buffer.reset();
    EXPECT_TRUE(buffer.isOutRange()) << "reset keeps the flag";
    EXPECT_EQ(buffer.length(), 0u);
    buffer.resize(4, true);
    EXPECT_TRUE(buffer.isOutRange()) << "a resize that is not larger changes nothing";
    EXPECT_EQ(buffer.getCapacity(), 4u);
    // The copy must cover bytes beyond the current length, since reset() has already set that to 0
    // and the first value is still expected below.
    buffer.resize(16, true);
    EXPECT_FALSE(buffer.isOutRange());
    EXPECT_EQ(buffer.getCapacity(), 16u);
    uint32_t kept = 0;
    std::memcpy(&kept, buffer.getBuffer(), 4);
    EXPECT_EQ(kept, 0xA1B2C3D4u) << "old content copied";
}

// Capacity grows only when written plus extra exceeds it, and then to the next multiple of 1024.
// In the last row 16777217 bytes become 16778240; a float would round the sum to 16777216 and lose
// the final byte.
TEST(IOBufferTest, EnsureSpaceRoundsUpTo1024) {
    struct Row {
        size_t capacity, written, extra, expected;
    } rows[] = {
        {1024, 1024, 1, 2048},                     // 1025 in total
        {1000, 0, 1024, 1024},                     // exactly 1024
        {1024, 0, 1024, 1024},                     // fits: unchanged
        {1024, 0, (1u << 24) + 1, (1u << 24) + 1024}, // beyond single-precision exactness
    };
    for (const Row& row : rows) {
        IOBuffer buffer(row.capacity);
        for (size_t i = 0; i < row.written; ++i) buffer.writeBytes("x", 1);
        buffer.ensureSpace(row.extra, true);
        EXPECT_EQ(buffer.getCapacity(), row.expected) << row.capacity << "+" << row.extra;
        EXPECT_FALSE(buffer.isOutRange());
    }
    size_t out = 0;
    // Rounding this up would pass SIZE_MAX, so the function reports failure through its result.
    // Zero is already a multiple and stays 0.
    EXPECT_FALSE(roundUpTo1024(SIZE_MAX - 5, &out));
    EXPECT_TRUE(roundUpTo1024(0, &out));
    EXPECT_EQ(out, 0u);
}

TEST(IOBufferTest, WriteAtTestsItsPositionWithoutWrapAround) {
    IOBuffer buffer(16);
    buffer.writeUint32At(12, 5); // capacity - 4: fits
    EXPECT_FALSE(buffer.isOutRange());
    buffer.writeUint32At(13, 5); // capacity - 3
    EXPECT_TRUE(buffer.isOutRange());
    IOBuffer wrap(16);
    // A check written as pos + 4 <= capacity would see 2 <= 16 and let the write through.
    wrap.writeUint32At(SIZE_MAX - 1, 5); // pos + 4 would wrap to 2
    EXPECT_TRUE(wrap.isOutRange());
    EXPECT_EQ(wrap.length(), 0u);
}

TEST(IOBufferTest, IndexBlocksAreOffsetWithOneCheck) {
    IOBuffer buffer(12);
    const uint16_t quad[] = {0, 1, 2, 2, 3, 0};
    // The last argument is added to each index, so 0, 1, 2 are stored as 4, 5, 6. Six 2-byte
    // indices fill the 12 bytes exactly, and even a single further index is refused.
    buffer.writeUint16Block(quad, 6, 4);
    ASSERT_EQ(buffer.length(), 12u);
    uint16_t stored[6];
    std::memcpy(stored, buffer.getBuffer(), 12);
    const uint16_t expected[] = {4, 5, 6, 6, 7, 4};
    EXPECT_EQ(0, std::memcmp(stored, expected, 12));
    buffer.writeUint16Block(quad, 1, 0);
    EXPECT_TRUE(buffer.isOutRange());
    EXPECT_EQ(buffer.length(), 12u);
}

} // namespace
