#include "engine/script-engine/State.h"

#include "engine/script-engine/Object.h"

namespace se {

State::State(void* nativeThis) : _nativeThisObject(nativeThis) {}

State::State(void* nativeThis, const ValueArray& args) : _nativeThisObject(nativeThis), _args(&args) {}

State::State(Object* thisObject, const ValueArray& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject) {
        _thisObject->addReference();
    }
}

State::~State() {
    if (_thisObject) {
        _thisObject->dropReference();
    }
}

Object* State::thisObject() {
    if (!_thisObject && _nativeThisObject) {
        _thisObject = Object::findByNativePtr(_nativeThisObject);
    }
    return _thisObject;
}

} // namespace se
