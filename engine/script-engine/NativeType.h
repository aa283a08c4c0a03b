#pragma once
// Fills a class record's native side: the native type T of its objects and
// every native base a pointer argument may ask for (direct or not), so that
// multiple and virtual inheritance reach the right address. Pointers tied to
// script objects are the most-derived object of a polymorphic type
// (`tiedPointerOf`); T must then be that most-derived type, which holds for
// a class looked up by the object's dynamic type.
//
//   se::setNativeHierarchy<CCFactory, BaseFactory, IMiddleware>(cls);
//   auto* factory = se::nativeThisAs<BaseFactory>(s);      // in a method body
//   auto* display = se::nativeAs<CCArmatureDisplay>(s.nativeThisObject(), cls);  // in a finalizer
//
// engine::Ref among T's bases is added by itself and makes the class
// reference-counted (a result conversion retains, the finalizer releases).
// Main thread only.

#include "engine/foundation/Ref.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/State.h"

#include <type_traits>
#include <typeinfo>

namespace se {

// The pointer every map lookup and tie uses for v.
template <typename T>
void* tiedPointerOf(T* v) {
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_polymorphic_v<Plain>) {
        return v ? dynamic_cast<void*>(const_cast<Plain*>(v)) : nullptr;
    } else {
        return const_cast<Plain*>(v);
    }
}

template <typename T, typename... Bases>
void setNativeHierarchy(Class* cls, Class::NativeOwnership ownership = std::is_base_of_v<engine::Ref, T>
                                                                           ? Class::NativeOwnership::RefCounted
                                                                           : Class::NativeOwnership::Plain) {
    if (!cls) return;
    cls->setNativeType(typeid(T), [](void* p) -> void* { return p; }, ownership);
    (cls->addNativeBase(typeid(Bases), [](void* p) -> void* { return static_cast<Bases*>(static_cast<T*>(p)); }),
     ...);
    if constexpr (std::is_base_of_v<engine::Ref, T> && !(std::is_same_v<engine::Ref, Bases> || ...)) {
        cls->addNativeBase(typeid(engine::Ref),
                           [](void* p) -> void* { return static_cast<engine::Ref*>(static_cast<T*>(p)); });
    }
}

// A tied pointer of an object of cls as T*: through cls's record when it
// has one, else taken as it is.
template <typename T>
T* nativeAs(void* tied, const Class* cls) {
    if (tied && cls && cls->getNativeType()) {
        if (void* cast = cls->castNative(tied, typeid(T))) return static_cast<T*>(cast);
    }
    return static_cast<T*>(tied);
}

// The native `this` of a bound call as T*, through the class of the `this`
// object itself (which may be a subclass of the binding's class).
template <typename T>
T* nativeThisAs(State& s) {
    void* tied = s.nativeThisObject();
    Object* self = tied ? s.thisObject() : nullptr;
    return nativeAs<T>(tied, self ? self->getClass() : nullptr);
}

} // namespace se
