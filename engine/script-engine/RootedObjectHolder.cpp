/*
 * Roots the object for the holder's lifetime, then unroots it before dropping the reference, which
 * may delete it.
 */
#include "engine/script-engine/RootedObjectHolder.h"

#include "engine/script-engine/Object.h"

namespace se {

RootedObjectHolder::RootedObjectHolder(Object* object) : _object(object) {
    if (_object) {
        _object->root();
    }
}

RootedObjectHolder::~RootedObjectHolder() {
    if (_object) {
        _object->unroot();
        _object->dropReference();
    }
}

} // namespace se
