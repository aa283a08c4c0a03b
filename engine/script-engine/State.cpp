/*
 * Manages the script object behind one native call, either referenced from construction or looked
 * up on first request.
 */
#include "engine/script-engine/State.h"

#include "engine/script-engine/Object.h"

namespace se {

State::State(void* nativeThis) : _nativeThisObject(nativeThis) {}

State::State(Object* thisObject, const ValueArray& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject) {
        _thisObject->addReference();
    }
}

void State::dropThisObject() { _thisObject->dropReference(); }

Object* State::thisObject() {
    // A failed lookup leaves the field null, so the next call searches again.
    if (!_thisObject && _nativeThisObject) {
        _thisObject = Object::findByNativePtr(_nativeThisObject);
    }
    return _thisObject;
}

} // namespace se
