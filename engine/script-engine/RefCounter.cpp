/*
 * Counts references from an initial 1 held by the creator, and deletes the object when the last is
 * dropped.
 */
#include "engine/script-engine/RefCounter.h"

#include <cassert>

namespace se {

void RefCounter::addReference() {
    assert(_refCount > 0 && "reference to a deleted handle");
    ++_refCount;
}

void RefCounter::dropReference() {
    assert(_refCount > 0 && "reference dropped from a deleted handle");
    if (--_refCount == 0) {
        delete this;
    }
}

} // namespace se
