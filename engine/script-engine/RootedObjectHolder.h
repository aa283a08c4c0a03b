#pragma once
// Keeps a newly made object rooted while a binding fills it: takes over the
// caller's reference, roots the object, and gives both back when destroyed.
// Main thread only.

namespace se {

class Object;

class RootedObjectHolder {
public:
    explicit RootedObjectHolder(Object* object);
    ~RootedObjectHolder();

    RootedObjectHolder(const RootedObjectHolder&) = delete;
    RootedObjectHolder& operator=(const RootedObjectHolder&) = delete;

    Object* get() const { return _object; }
    Object* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    Object* _object;
};

} // namespace se
