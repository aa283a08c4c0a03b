#include "engine/foundation/ReleasePool.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"

#include <cassert>
#include <new>
#include <utility>

namespace engine {

namespace {
constexpr size_t kPoolCapacity = 150;
constexpr size_t kStackCapacity = 10;
} // namespace

ReleasePool::ReleasePool(std::string name) noexcept
    : _name(std::move(name)), _ownerThread(std::this_thread::get_id()) {
    _managedObjectArray.reserve(kPoolCapacity);
    ReleasePoolStack::getInstance()->push(this);
}

void ReleasePool::assertOwnerThread() const {
    // Counts are not atomic: a pool used from two threads corrupts them.
    assert(std::this_thread::get_id() == _ownerThread && "release pool used off its thread");
}

void ReleasePool::addObject(Ref* object) noexcept {
    assertOwnerThread();
    _managedObjectArray.push_back(object);
}

void ReleasePool::clear() noexcept {
    assertOwnerThread();
    // Move the list out first, so that destructors which autorelease land in
    // the pool's fresh list and are released at the next drain.
    std::vector<Ref*> releasing = std::move(_spareArray);
    releasing.swap(_managedObjectArray);
    for (Ref* object : releasing) {
        object->release();
    }
    releasing.clear();
    _spareArray = std::move(releasing);
}

ReleasePoolStack* ReleasePoolStack::s_singleInstance = nullptr;

ReleasePoolStack::ReleasePoolStack() noexcept {
    _releasePoolStack.reserve(kStackCapacity);
}

ReleasePoolStack* ReleasePoolStack::getInstance() {
    if (!s_singleInstance) {
        auto* stack = new (std::nothrow) ReleasePoolStack();
        FAIL_IF(!stack, nullptr, "cannot allocate the release pool stack");
        // Published before the pool is made: its constructor looks the stack up.
        s_singleInstance = stack;
        auto* pool = new (std::nothrow) ReleasePool("autorelease pool");
        FAIL_IF(!pool, stack, "cannot allocate the autorelease pool");
    }
    return s_singleInstance;
}

ReleasePool* ReleasePoolStack::currentPool() const {
    return _releasePoolStack.empty() ? nullptr : _releasePoolStack.back();
}

void ReleasePoolStack::push(ReleasePool* pool) noexcept {
    _releasePoolStack.push_back(pool);
}

} // namespace engine
