#pragma once
// The state of one call from a script into a bound native function (or of a
// finalizer): native this, this object, arguments and return value.
// Lives on the stack of that call. Main thread only.

#include "engine/script-engine/Value.h"

namespace se {

class Object;

class State {
public:
    // Finalizers: native this only.
    explicit State(void* nativeThis);
    // Bound functions, getters and setters (inline: every bound call makes one).
    State(void* nativeThis, const ValueArray& args) : _nativeThisObject(nativeThis), _args(&args) {}
    // Constructors: takes one reference on thisObject.
    State(Object* thisObject, const ValueArray& args);
    ~State() {
        if (_thisObject) {
            dropThisObject();
        }
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void* nativeThisObject() const { return _nativeThisObject; }
    // Looked up once through the native pointer; null when it has no handle.
    Object* thisObject();
    const ValueArray& args() const { return _args ? *_args : EmptyValueArray; }
    Value& rval() { return _retVal; }

private:
    void dropThisObject();

    void* _nativeThisObject = nullptr;
    Object* _thisObject = nullptr;
    const ValueArray* _args = nullptr;
    Value _retVal;
};

} // namespace se
