// A steady frame of playing and mixing animation nodes allocates nothing:
// 20 nodes, 1000 manager frames without upload (render, advance, apply; no
// script, no GL upload), every allocation on this thread counted around each
// frame after the first 10.

#include "SpineAdaptorFixture.h"
#include "engine/spine-adaptor/SpineAnimation.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define STEADY_FRAME_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STEADY_FRAME_ASAN 1
#endif
#endif

namespace {
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
} // namespace

#ifdef STEADY_FRAME_ASAN
// Declared here: the compiler's sanitizer headers are not always installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void countMalloc(const volatile void*, size_t) {
    if (t_counting) {
        ++t_allocations;
    }
}
void ignoreFree(const volatile void*) {}
} // namespace
#else
// Every operator new of this test program goes through here; only the
// counting thread's calls inside a counted frame are counted.
void* operator new(size_t size) {
    if (t_counting) {
        ++t_allocations;
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

using namespace spinetest;
using ::engine::middleware::MiddlewareManager;
using spine::SpineAnimation;

class SpineSteadyFrameTest : public mwtest::MiddlewareTest {};

TEST_F(SpineSteadyFrameTest, PlayingAndMixingNodesAllocateNothingPerFrame) {
#ifdef STEADY_FRAME_ASAN
    __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
#endif
    Textures textures;
    textures.add("mini.png", 1, 64, 64);
    textures.add("mini2.png", 2, 32, 32);
    constexpr int kNodes = 20;
    std::vector<SpineAnimation*> nodes;
    long events = 0;
    for (int i = 0; i < kNodes; ++i) {
        auto* node = new SpineAnimation();
        ASSERT_TRUE(node->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
        node->setMix("idle", "run", 0.2f);
        node->setMix("run", "idle", 0.2f);
        node->setAnimation(0, i % 2 ? "idle" : "run", true);
        node->setAnimation(1, "idle", true);
        node->setEventListener([&events](spTrackEntry*, spEvent*) { ++events; });
        nodes.push_back(node);
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    size_t vbCapacity = 0, ibCapacity = 0;
    long allocatedFrames = 0, runtimeAllocations = 0, firstAllocatingFrame = -1, warmupAllocations = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        unsigned long runtimeBefore = spAllocationCount();
        t_allocations = 0;
        t_counting = true;
        // Every node switches its first track every 30 frames, mixing (a mix
        // takes 12 frames), and at frame 1 too: the release pool's two
        // alternating lists both see a switching frame's count early.
        for (int i = 0; i < kNodes; ++i) {
            if (frame % 30 == 0 || frame == 1) {
                spTrackEntry* current = nodes[size_t(i)]->getCurrent(0);
                bool idle = current && std::string(current->animation->name) == "idle";
                nodes[size_t(i)]->setAnimation(0, idle ? "run" : "idle", true);
            }
        }
        manager->updateWithoutUpload(1.0f / 60);
        drain();
        t_counting = false;
        if (frame <= 10) {
            warmupAllocations += t_allocations;
        }
        if (frame == 10) {
            vbCapacity = manager->getVB().getCapacity();
            ibCapacity = manager->getIB().getCapacity();
        }
        if (frame > 10) {
            allocatedFrames += t_allocations != 0;
            if (t_allocations && firstAllocatingFrame < 0) {
                firstAllocatingFrame = frame;
            }
            runtimeAllocations += long(spAllocationCount() - runtimeBefore);
            EXPECT_EQ(manager->getVB().getCapacity(), vbCapacity);
            EXPECT_EQ(manager->getIB().getCapacity(), ibCapacity);
        }
    }
#ifdef STEADY_FRAME_ASAN
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
#endif
    EXPECT_GT(warmupAllocations, 0) << "the count sees allocations at all";
    EXPECT_EQ(allocatedFrames, 0) << "first at frame " << firstAllocatingFrame;
    EXPECT_EQ(runtimeAllocations, 0);
    EXPECT_GT(events, 0) << "the nodes played";
    EXPECT_GT(manager->getVB().length(), 0u) << "the nodes rendered";
    for (SpineAnimation* node : nodes) {
        node->release();
    }
}

} // namespace
