// The runtime's allocator: records up to 256 bytes from slabs per size
// class, larger blocks from malloc, everything freed with spFree.

#include "engine/spine-runtime/Extension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<char*> allocateMany(size_t count, size_t size) {
    std::vector<char*> out;
    for (size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<char*>(spMalloc(size)));
    }
    return out;
}

// Each record holds all its bytes: filled one after the other with their
// own value, none overwrites another's, on both sides of the class bounds
// and past the largest class.
TEST(SpineAllocator, EveryRecordHoldsItsBytes) {
    for (size_t size : {size_t(1), size_t(16), size_t(17), size_t(88), size_t(255), size_t(256), size_t(257),
                        size_t(5000)}) {
        std::vector<char*> records = allocateMany(24, size);
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_NE(records[i], nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(records[i]) % 16, 0u) << size;
            memset(records[i], int(i + 1), size);
        }
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(size_t(std::count(records[i], records[i] + size, char(i + 1))), size) << size << " #" << i;
            spFree(records[i]);
        }
    }
    spFree(nullptr);
}

// Freed in any order, a size's places come back lowest first: what is
// loaded after a scene was freed lies as close together as that scene did.
TEST(SpineAllocator, FreedPlacesReusedLowestFirst) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer allocates every record itself";
#endif
    constexpr size_t kCount = 100;
    const std::vector<char*> first = allocateMany(kCount, 232);
    for (size_t i = 0; i < kCount; ++i) {
        spFree(first[i * 37 % kCount]);
    }
    const std::vector<char*> second = allocateMany(kCount, 232);
    std::vector<char*> places = first;
    std::sort(places.begin(), places.end());
    EXPECT_EQ(second, places);
    for (char* p : second) {
        spFree(p);
    }
}

// A reused place is zeroed again by spCalloc, for one record or an array.
TEST(SpineAllocator, CallocZeroesReusedPlaces) {
    struct Case {
        size_t count, size;
    } cases[] = {{1, 40}, {5, 8}, {3, 100}};
    for (const Case& c : cases) {
        const size_t bytes = c.count * c.size;
        std::vector<char*> dirty = allocateMany(50, bytes);
        for (char* p : dirty) {
            memset(p, 0xAB, bytes);
            spFree(p);
        }
        for (int i = 0; i < 50; ++i) {
            auto* p = static_cast<char*>(spCalloc(c.count, c.size));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(size_t(std::count(p, p + bytes, 0)), bytes) << c.count << " x " << c.size;
            dirty[size_t(i)] = p;
        }
        for (char* p : dirty) {
            spFree(p);
        }
    }
}

} // namespace
