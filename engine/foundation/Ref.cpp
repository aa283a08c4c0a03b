/*
 * Keeps a count of an object's holders, starting at one for its creator, and deletes the object
 * when release takes the last. autorelease passes a count to the current pool, whose drain calls
 * release later.
 */
#include "engine/foundation/Ref.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/ReleasePool.h"

#include <cassert>

namespace engine {

Ref::Ref() : _referenceCount(1) {}

Ref::~Ref() = default;

void Ref::retain() {
    assert(_referenceCount > 0 && "retain of a deleted object");
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0 && "release of a deleted object");
    if (--_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    ReleasePoolStack* stack = ReleasePoolStack::getInstance();
    ReleasePool* pool = stack ? stack->currentPool() : nullptr;
    FAIL_IF(!pool, this, "no release pool; the object keeps its count");
    pool->addObject(this);
    return this;
}

} // namespace engine
