// Giving malloc's free pages back in steps: the free blocks' pages leave
// memory, the top keeps its first part for the driver, and no live byte
// changes, with another thread allocating all along. Pages are read with
// mincore, which looks at an address without touching it.

#include "engine/script-engine/TrimInSteps.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerMalloc = true;
#else
constexpr bool kSanitizerMalloc = false;
#endif

const uintptr_t kPage = uintptr_t(sysconf(_SC_PAGESIZE));

// game-runtime's heap setting (app/HeapSetting.h); each test runs in a
// process of its own.
void useGameRuntimeHeap() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
}

struct Pages {
    size_t resident = 0;
    size_t all = 0;
};

// The whole pages inside [from, to).
Pages residentPages(uintptr_t from, uintptr_t to) {
    Pages pages;
    from = (from + kPage - 1) & ~(kPage - 1);
    to &= ~(kPage - 1);
    if (to <= from) return pages;
    std::vector<unsigned char> in((to - from) / kPage);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return pages;
    for (unsigned char page : in) pages.resident += page & 1;
    pages.all = in.size();
    return pages;
}

void fill(void* block, size_t size, unsigned char seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7);
}

bool intact(const void* block, size_t size, unsigned char seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<unsigned char>(seed + i * 7)) return false;
    return true;
}

TEST(TrimInSteps, FreeBlocksOfEverySizeLeaveMemoryAndLiveBlocksKeepEveryByte) {
    if (kSanitizerMalloc) GTEST_SKIP() << "a sanitizer owns malloc: the trim is malloc_trim";
    useGameRuntimeHeap();
    // Holes of each size between live blocks, so none merges with another
    // or with the top.
    const size_t kinds[] = {(8 << 10) + 100, 20 << 10, 100 << 10, 300 << 10, (1536 << 10) + 24, 5 << 20};
    struct Hole {
        uintptr_t start;
        size_t size;
    };
    std::vector<Hole> holes;
    std::vector<void*> live;
    for (int round = 0; round < 16; ++round) {
        for (size_t size : kinds) {
            void* hole = malloc(size);
            std::memset(hole, 0x5a, size);
            holes.push_back({uintptr_t(hole), size});
            void* kept = malloc(4096);
            fill(kept, 4096, static_cast<unsigned char>(live.size()));
            live.push_back(kept);
        }
    }
    for (const Hole& hole : holes) free(reinterpret_cast<void*>(hole.start));
    auto residentInHoles = [&](size_t kind) {
        Pages sum;
        for (const Hole& hole : holes) {
            if (kind != 0 && hole.size != kind) continue;
            // Past the first page, which free writes its links into.
            const Pages pages = residentPages(hole.start + kPage, hole.start + hole.size);
            sum.resident += pages.resident;
            sum.all += pages.all;
        }
        return sum;
    };
    const Pages before = residentInHoles(0);
    ASSERT_GT(before.resident, before.all * 9 / 10) << "the fixture's holes were not resident to begin with";

    const se::detail::TrimInStepsResult result = se::detail::trimInSteps(size_t(64) << 20);
    EXPECT_FALSE(result.usedMallocTrim);
    EXPECT_GE(result.blocksTaken, holes.size());
    for (size_t kind : kinds) {
        const Pages after = residentInHoles(kind);
        if (after.all == 0) continue;
        EXPECT_LE(after.resident, after.all / 10) << "holes of " << kind << " bytes: " << after.resident << " of "
                                                  << after.all << " pages still resident";
    }
    for (size_t i = 0; i < live.size(); ++i)
        EXPECT_TRUE(intact(live[i], 4096, static_cast<unsigned char>(i))) << "live block " << i << " changed";
    // malloc's lists are whole: every hole serves again.
    std::vector<void*> again;
    for (const Hole& hole : holes) {
        void* block = malloc(hole.size);
        ASSERT_NE(block, nullptr);
        fill(block, hole.size, 3);
        again.push_back(block);
    }
    for (size_t i = 0; i < again.size(); ++i) EXPECT_TRUE(intact(again[i], holes[i].size, 3));
    for (void* block : again) free(block);
    for (void* block : live) free(block);
}

TEST(TrimInSteps, TheTopKeepsItsFirstPartResidentAndGivesBackTheRest) {
    if (kSanitizerMalloc) GTEST_SKIP() << "a sanitizer owns malloc: the trim is malloc_trim";
    useGameRuntimeHeap();
    const size_t keep = size_t(64) << 20;
    const size_t block = size_t(1) << 20;
    // A run of 200 blocks, each right after the one before, at the heap's
    // end: blocks that landed in holes a test before left stay held aside.
    std::vector<void*> aside;
    std::vector<void*> blocks;
    aside.reserve(4096);
    blocks.reserve(200);
    while (blocks.size() < 200) {
        void* b = malloc(block);
        ASSERT_NE(b, nullptr);
        if (!blocks.empty() && uintptr_t(b) != uintptr_t(blocks.back()) + block + 16) {
            aside.insert(aside.end(), blocks.begin(), blocks.end());
            blocks.clear();
        }
        blocks.push_back(b);
        ASSERT_LT(aside.size(), 4096u) << "no run of 200 blocks of 1 MiB at the heap's end";
    }
    for (void* b : blocks) std::memset(b, 0x33, block);
    const uintptr_t start = uintptr_t(blocks.front());
    const uintptr_t end = uintptr_t(blocks.back()) + block;
    // Freed last to first, they become the top: 200 MiB, under the trim
    // threshold, so free keeps it.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) free(*it);
    ASSERT_GE(mallinfo2().keepcost, blocks.size() * block) << "the run did not become the heap's top";

    const se::detail::TrimInStepsResult result = se::detail::trimInSteps(keep);
    EXPECT_FALSE(result.usedMallocTrim);
    const Pages kept = residentPages(start + kPage, start + keep);
    EXPECT_GE(kept.resident, kept.all * 9 / 10) << "the top's first 64 MiB were given back: " << kept.resident << " of "
                                                << kept.all << " pages resident";
    // Past the kept part and the one step of 16 MiB that may straddle it.
    const Pages rest = residentPages(start + keep + (size_t(16) << 20) + kPage, end);
    EXPECT_LE(rest.resident, rest.all / 10) << "the top past 80 MiB kept " << rest.resident << " of " << rest.all
                                            << " pages";
    for (void* b : aside) free(b);
}

TEST(TrimInSteps, AnotherThreadAllocatingAllAlongKeepsItsBytes) {
    useGameRuntimeHeap();
    std::vector<void*> fragments;
    for (int i = 0; i < 2000; ++i) {
        void* b = malloc((i % 7 + 1) * (24 << 10));
        std::memset(b, 1, (i % 7 + 1) * (24 << 10));
        fragments.push_back(b);
    }
    for (size_t i = 0; i < fragments.size(); i += 2) free(fragments[i]);

    std::atomic<bool> stop{false};
    std::atomic<size_t> changed{0};
    std::atomic<size_t> rounds{0};
    std::thread other([&] {
        std::mt19937 random(7);
        std::vector<std::pair<void*, size_t>> mine;
        while (!stop.load()) {
            const size_t size = 16 + random() % (300 << 10);
            void* b = malloc(size);
            fill(b, size, static_cast<unsigned char>(size));
            mine.emplace_back(b, size);
            if (mine.size() > 64) {
                const size_t at = random() % mine.size();
                if (!intact(mine[at].first, mine[at].second, static_cast<unsigned char>(mine[at].second))) ++changed;
                free(mine[at].first);
                mine.erase(mine.begin() + long(at));
            }
            ++rounds;
        }
        for (auto& [b, size] : mine) {
            if (!intact(b, size, static_cast<unsigned char>(size))) ++changed;
            free(b);
        }
    });
    while (rounds.load() < 1000) std::this_thread::yield();
    for (int trim = 0; trim < 5; ++trim) se::detail::trimInSteps(size_t(1) << 20);
    stop = true;
    other.join();
    EXPECT_EQ(changed.load(), 0u) << "blocks of the other thread changed under the trim";
    EXPECT_GT(rounds.load(), 1000u);
    for (size_t i = 1; i < fragments.size(); i += 2) free(fragments[i]);
}

} // namespace
