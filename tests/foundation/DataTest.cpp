/*
 * Tests the byte buffer class Data through its whole ownership cycle: copying in, adopting a
 * malloc buffer, moving, releasing and clearing. Pointer comparisons tell a copy from a transfer,
 * and empty objects are expected to report a null pointer and size 0.
 */
#include "engine/foundation/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

using engine::Data;

namespace {

const unsigned char kBytes[] = {1, 2, 3, 4, 5};

unsigned char* mallocCopy(const unsigned char* bytes, size_t size) {
    auto* p = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(p, bytes, size);
    return p;
}

TEST(Data, CopyOfNothingLeavesAnEmptyObject) {
    Data data;
    EXPECT_TRUE(data.isNull());
    data.copy(kBytes, 5);
    // The object holds five bytes at this point, so copying nothing must also discard what was
    // there.
    data.copy(kBytes, 0);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_EQ(data.getSize(), 0);
    data.copy(kBytes, -1);
    EXPECT_TRUE(data.isNull());
    data.copy(nullptr, 5); // logged, left empty
    EXPECT_TRUE(data.isNull());
}

TEST(Data, CopyOwnsItsBytes) {
    Data data;
    data.copy(kBytes, 5);
    ASSERT_FALSE(data.isNull());
    EXPECT_NE(data.getBytes(), kBytes);
    EXPECT_EQ(data.getSize(), 5);
    EXPECT_EQ(std::memcmp(data.getBytes(), kBytes, 5), 0);

    // Copying from its own buffer reads before the old one is freed.
    data.copy(data.getBytes() + 2, 3);
    ASSERT_EQ(data.getSize(), 3);
    EXPECT_EQ(std::memcmp(data.getBytes(), kBytes + 2, 3), 0);

    Data copied(data);
    EXPECT_NE(copied.getBytes(), data.getBytes());
    EXPECT_EQ(std::memcmp(copied.getBytes(), kBytes + 2, 3), 0);
}

TEST(Data, AdoptAndReleaseHandOwnershipAcross) {
    Data data;
    unsigned char* buffer = mallocCopy(kBytes, 5);
    data.adoptBuffer(buffer, 5);
    EXPECT_EQ(data.getBytes(), buffer);
    EXPECT_EQ(data.getSize(), 5);

    // Adopting again frees the previous buffer (ASan reports a leak otherwise).
    unsigned char* second = mallocCopy(kBytes, 4);
    // The second of these calls passes the buffer already held; freeing it first would leave data
    // with a dangling pointer, and the read below would touch freed memory.
    data.adoptBuffer(second, 4);
    data.adoptBuffer(second, 4); // its own buffer again: not freed
    EXPECT_EQ(data.getBytes()[3], 4);

    int64_t size = -1;
    unsigned char* released = data.releaseBuffer(&size);
    EXPECT_EQ(released, second);
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.releaseBuffer(), nullptr);
    // After releaseBuffer the object no longer owns the bytes, so freeing them falls to the
    // caller.
    std::free(released);
}

TEST(Data, MoveTakesTheBufferAndEmptiesTheSource) {
    Data source;
    source.copy(kBytes, 5);
    const unsigned char* buffer = source.getBytes();

    Data target;
    target.copy(kBytes, 2);
    // target already owns two bytes, which the assignment has to give up before it takes source's
    // pointer. The source is read afterwards on purpose: a moved-from Data must be empty.
    target = std::move(source);
    EXPECT_EQ(target.getBytes(), buffer);
    EXPECT_EQ(target.getSize(), 5);
    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(source.getSize(), 0);

    Data constructed(std::move(target));
    EXPECT_EQ(constructed.getBytes(), buffer);
    EXPECT_TRUE(target.isNull());

    constructed.clear();
    EXPECT_TRUE(constructed.isNull());
}

} // namespace
