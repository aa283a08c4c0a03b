// Steady DragonBones frames allocate nothing: 20 armatures of "hero"
// playing, fading and raising events, each frame run as the middleware
// manager's frame without upload (advance and render only; no script runs
// and nothing reaches GL). Allocations are counted on this thread around
// each frame: by a replaced global operator new, or, in the AddressSanitizer
// build (whose runtime supplies operator new), by its allocator's hooks,
// which also see malloc.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/dragonbones-adaptor/CCFactory.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/ScriptEngine.h"
#include "tests/dragonbones-runtime/Fixtures.h"

#if defined(__SANITIZE_ADDRESS__)
#define COUNT_BY_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COUNT_BY_SANITIZER_HOOKS 1
#endif
#endif

namespace {

thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;
thread_local bool t_trap = false;

void count() {
    if (!t_counting) return;
    ++t_allocations;
    if (t_trap) __builtin_trap();
}

}  // namespace

#ifdef COUNT_BY_SANITIZER_HOOKS

// GCC ships no <sanitizer/allocator_interface.h>; its runtime has the call.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace {

void onMalloc(const volatile void*, std::size_t) { count(); }
void onFree(const volatile void*) {}

// Before main, while only this thread runs.
const int kHooks = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);

}  // namespace

#else

namespace {

void* allocate(std::size_t size) {
    count();
    return std::malloc(size ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    count();
    const std::size_t a = std::size_t(align);
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = allocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#endif

namespace {

using namespace dragonBones;
using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;

const char* const kAllTypes[] = {"start",   "loopComplete",    "complete",   "fadeIn",    "fadeInComplete",
                                 "fadeOut", "fadeOutComplete", "frameEvent", "soundEvent"};

TEST(DragonBonesFrames, SteadyFramesOfPlayingAndFadingArmaturesAllocateNothing) {
#ifdef COUNT_BY_SANITIZER_HOOKS
    ASSERT_GT(kHooks, 0) << "allocator hooks not installed";
#endif
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) engine->init();
    CCFactory* factory = CCFactory::getFactory();
    auto* page = new Texture2D();
    page->setPixelsWide(128);
    page->setPixelsHigh(128);
    const std::string hero = readFixture("hero.json"), atlas = readFixture("hero_tex.json");
    ASSERT_NE(factory->parseDragonBonesData(hero.data(), hero.size()), nullptr);
    ASSERT_NE(factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), page, "hero_tex"), nullptr);

    std::size_t events = 0, sounds = 0;
    CCArmatureDisplay* soundManager = factory->getSoundEventManager();
    ASSERT_NE(soundManager, nullptr);
    soundManager->addDBEventListener("soundEvent", nullptr);
    soundManager->setDBEventCallback([&sounds](EventObject*) { ++sounds; });
    std::vector<CCArmatureDisplay*> displays;
    for (int i = 0; i < 20; ++i) {
        CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
        ASSERT_NE(display, nullptr);
        display->retain();
        for (const char* type : kAllTypes) display->addDBEventListener(type, nullptr);
        display->setDBEventCallback([&events](EventObject*) { ++events; });
        // Odd ones run four times as fast: walk reaches its play action.
        display->getAnimation()->timeScale = i % 2 ? 4.0f : 1.0f;
        display->getAnimation()->play(i % 2 ? "walk" : "idle");
        displays.push_back(display);
    }

    MiddlewareManager* manager = MiddlewareManager::getInstance();
    std::size_t vbCapacity = 0, ibCapacity = 0;
    std::vector<std::size_t> perFrame;
    for (int frame = 0; frame < 1000; ++frame) {
        t_allocations = 0;
        t_trap = frame >= 10 && std::getenv("TRAP_ALLOC");
        t_counting = true;
        // Every armature fades to the other animation every 4 frames (even
        // ones) or to walk every 8 (odd ones), so fades overlap.
        for (std::size_t i = 0; i < displays.size(); ++i) {
            Animation* animation = displays[i]->getAnimation();
            if (i % 2 == 0 && (frame + int(i)) % 4 == 0) {
                animation->fadeIn(animation->getLastAnimationName() == "walk" ? "idle" : "walk", 0.05f);
            } else if (i % 2 == 1 && frame % 8 == 7) {
                animation->fadeIn("walk", 0.1f);
            }
        }
        manager->updateWithoutUpload(1.0f / 60);
        t_counting = false;
        perFrame.push_back(t_allocations);
        if (frame == 9) {
            vbCapacity = manager->getVB().getCapacity();
            ibCapacity = manager->getIB().getCapacity();
        }
    }
    // The first frame fills the pools and buffers: the count sees it.
    EXPECT_GT(perFrame[0], 0u);
    for (std::size_t frame = 10; frame < perFrame.size(); ++frame) {
        EXPECT_EQ(perFrame[frame], 0u) << "frame " << frame;
        if (perFrame[frame] != 0) break;
    }
    EXPECT_EQ(manager->getVB().getCapacity(), vbCapacity);
    EXPECT_EQ(manager->getIB().getCapacity(), ibCapacity);
    // Everything the frames should do happened.
    EXPECT_GT(events, 1000u);
    EXPECT_GT(sounds, 100u);
    EXPECT_GT(manager->getVB().length(), 0u);

    for (CCArmatureDisplay* display : displays) {
        display->dispose();
        display->release();
    }
    CCFactory::destroyFactory();
    BaseObject::clearPool(0);
    page->release();
    MiddlewareManager::destroyInstance();
    engine->cleanup();
}

}  // namespace
