#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <typeinfo>
#include <vector>

namespace dragonBones {

// Writes one line to standard error; the runtime's only log.
void logLine(const char* format, ...);

// Base of every pooled runtime object. Objects come only from
// borrowObject and go back with returnToPool; the pool keeps one
// last-in-first-out free list per class type index.
class BaseObject {
public:
    // kind 0: the object was just pooled; kind 1: it is about to be deleted.
    using RecycleOrDestroyCallback = std::function<void(BaseObject*, int)>;

    template <class T>
    static T* borrowObject() {
        const std::size_t index = T::getTypeIndex();
        if (BaseObject* pooled = takeFromPool(index)) {
            return static_cast<T*>(pooled);
        }
        T* made = new (std::nothrow) T();
        if (!made) {
            logLine("DragonBones: out of memory for a %s", typeid(T).name());
        }
        return made;
    }

    // Index 0 stands for every type.
    static void setMaxCount(std::size_t classTypeIndex, unsigned maxCount);
    static void clearPool(std::size_t classTypeIndex = 0);
    static void setObjectRecycleOrDestroyCallback(RecycleOrDestroyCallback callback);
    // When on, a returned object whose pool is full is deleted; starts off.
    static void enableMaxCount(bool enabled);
    static bool isMaxCountEnabled();
    static const std::vector<BaseObject*>& getAllObjects();
    // Forgets every listed object without deleting it (the engine's cleanup
    // does this last, for the leaks it reports).
    static void clearAllObjects();
    static std::size_t getPoolSize(std::size_t classTypeIndex);

    // Runtime objects come from slabs, one per size and alignment, and go
    // back to them: the objects of a scene built after others were freed
    // lie as close together as a first scene's, not scattered over the
    // heap's freed chunks. A slab keeps its memory.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t align);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept;

    // The same slabs for arrays the objects own (a slot's mesh vertices):
    // null when out of memory; freed with the size and alignment asked.
    static void* allocateBytes(std::size_t size, std::size_t align) noexcept;
    static void freeBytes(void* p, std::size_t size, std::size_t align) noexcept;

    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;
    virtual ~BaseObject();

    virtual std::size_t getClassTypeIndex() const = 0;

    // The path scripts reach: refused (one log line) while a live holder
    // still points at the object; an object already pooled is left alone.
    void returnToPool();
    // The path of holders and of the engine's cleanup: forgets the holder,
    // clears the object and pools (or deletes) it.
    void returnToPoolUnchecked();

    bool isInPool() const { return _isInPool; }
    BaseObject* getHolder() const { return _holder; }
    // A holder may be set only on a free object; false otherwise.
    bool setHolder(BaseObject* holder);
    void releaseHolder() { _holder = nullptr; }

    const unsigned hashCode;

protected:
    BaseObject();
    // Returns what the object owns and reads nothing of objects it does not
    // own, so objects may be returned in any order.
    virtual void _onClear() = 0;
    // True while live objects built from this one still use it; the script
    // path then refuses to pool it.
    virtual bool _isInUse() const { return false; }

private:
    static BaseObject* takeFromPool(std::size_t classTypeIndex);

    bool _isInPool = false;
    BaseObject* _holder = nullptr;
    std::size_t _liveIndex = 0;
};

}  // namespace dragonBones

// The type index: the standard type hash, computed once per class.
#define DRAGONBONES_BIND_CLASS_TYPE(CLASS)                                   \
public:                                                                       \
    static std::size_t getTypeIndex() {                                      \
        static const std::size_t index = typeid(CLASS).hash_code();          \
        return index;                                                         \
    }                                                                         \
    std::size_t getClassTypeIndex() const override { return getTypeIndex(); } \
                                                                              \
private:
