#include "engine/network/ResponseBytes.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using engine::network::kMappedBodyMin;
using engine::network::kSpareBodyBytes;
namespace detail = engine::network::detail;

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// Whether every page of [p, p + bytes) is still mapped.
bool mapped(const void* p, size_t bytes) {
    const uintptr_t begin = uintptr_t(p) / 4096 * 4096;
    return msync(reinterpret_cast<void*>(begin), uintptr_t(p) + bytes - begin, MS_ASYNC) == 0;
}

class ResponseBytesTest : public testing::Test {
protected:
    void SetUp() override { detail::releaseSpareBodyMappings(); }
    void TearDown() override { detail::releaseSpareBodyMappings(); }
};

} // namespace

// A freed large body's mapping serves the next body of about its size,
// which gets all of its bytes.
TEST_F(ResponseBytesTest, AFreedBodysMappingServesABodyOfAboutItsSize) {
    struct Case {
        size_t first, second;
        bool reused;
    } cases[] = {
        {10 * kMiB, 10 * kMiB, true},
        {10 * kMiB, 6 * kMiB, true},       // at least half of the kept mapping
        {10 * kMiB, 4 * kMiB, false},      // less than half: a fresh mapping
        {10 * kMiB, 10 * kMiB + 8192, false}, // longer than the kept mapping
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        void* a = detail::allocateBodyBytes(c.first);
        std::memset(a, 0x5a, c.first);
        detail::freeBodyBytes(a, c.first);
        EXPECT_TRUE(mapped(a, c.first)) << "kept for the next body";
        void* b = detail::allocateBodyBytes(c.second);
        EXPECT_EQ(b == a, c.reused);
        std::memset(b, 0xa5, c.second);
        EXPECT_EQ(static_cast<unsigned char*>(b)[c.second - 1], 0xa5);
        detail::freeBodyBytes(b, c.second);
        detail::releaseSpareBodyMappings();
        EXPECT_FALSE(mapped(a, 4096));
        EXPECT_FALSE(mapped(b, 4096));
    }
}

// A body placed in a longer kept mapping gives the whole mapping back, and
// no more than kSpareBodyBytes stay mapped once freed.
TEST_F(ResponseBytesTest, KeptMappingsAreBoundedAndUnmappedWhole) {
    void* big = detail::allocateBodyBytes(10 * kMiB);
    detail::freeBodyBytes(big, 10 * kMiB);
    void* inside = detail::allocateBodyBytes(6 * kMiB);
    ASSERT_EQ(inside, big);
    detail::freeBodyBytes(inside, 6 * kMiB);
    detail::releaseSpareBodyMappings();
    EXPECT_FALSE(mapped(static_cast<char*>(big) + 9 * kMiB, 4096)) << "the mapping's tail was left behind";

    const size_t body = 20 * kMiB;
    const size_t count = kSpareBodyBytes / body + 2;
    std::vector<void*> bodies;
    for (size_t i = 0; i < count; ++i) bodies.push_back(detail::allocateBodyBytes(body));
    for (void* p : bodies) detail::freeBodyBytes(p, body);
    size_t stillMapped = 0;
    for (void* p : bodies) stillMapped += mapped(p, body) ? body : 0;
    EXPECT_GT(stillMapped, 0u);
    EXPECT_LE(stillMapped, kSpareBodyBytes);
}

// The body type the client fills: a small body in the heap, a large one's
// storage reused by the next large body.
TEST_F(ResponseBytesTest, TheBodyTypeReusesALargeBodysStorage) {
    engine::network::ResponseBytes small;
    engine::network::appendBody(small, "abc", 3);
    EXPECT_EQ(std::string(small.data(), small.size()), "abc");
    engine::network::ResponseBytes large;
    large.reserve(kMappedBodyMin);
    std::string text(kMappedBodyMin, 'x');
    engine::network::appendBody(large, text.data(), text.size());
    const char* where = large.data();
    engine::network::ResponseBytes().swap(large);
    engine::network::ResponseBytes next;
    next.reserve(kMappedBodyMin);
    EXPECT_EQ(next.data(), where);
}
