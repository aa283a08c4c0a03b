#pragma once
// The release pool: objects handed over with autorelease are released once
// each, in the order they came, when the pool is drained (end of every frame
// and after every script-engine cleanup).
// Main thread only; debug builds assert that the pool stays on the thread
// that first used it.

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Ref;

class ReleasePool {
public:
    ReleasePool(const ReleasePool&) = delete;
    ReleasePool& operator=(const ReleasePool&) = delete;

    // Takes over one count that the caller holds. An object added twice is
    // released twice.
    void addObject(Ref* object) noexcept;
    // Releases every object added so far, first added first. Objects added
    // while this runs (by destructors) wait for the next drain.
    void clear() noexcept;

    const std::string& getName() const { return _name; }
    size_t getObjectCount() const { return _managedObjectArray.size(); }

private:
    friend class ReleasePoolStack;

    // Appends itself to the stack; only the stack creates pools, and never
    // destroys them.
    explicit ReleasePool(std::string name) noexcept;
    ~ReleasePool() = default;

    void assertOwnerThread() const;

    std::vector<Ref*> _managedObjectArray;
    // Drained storage kept for reuse so that a frame's drain does not cost an
    // allocation on the next autorelease.
    std::vector<Ref*> _spareArray;
    std::string _name;
    std::thread::id _ownerThread;
};

// The process-wide stack of pools; it holds exactly one, "autorelease pool".
// Created on first use, never destroyed.
class ReleasePoolStack {
public:
    // Null only when the stack cannot be allocated (logged).
    static ReleasePoolStack* getInstance();

    // The last pool of the stack; null when the pool could not be allocated.
    ReleasePool* currentPool() const;
    size_t getPoolCount() const { return _releasePoolStack.size(); }

    ReleasePoolStack(const ReleasePoolStack&) = delete;
    ReleasePoolStack& operator=(const ReleasePoolStack&) = delete;

private:
    friend class ReleasePool;

    ReleasePoolStack() noexcept;
    ~ReleasePoolStack() = default;

    void push(ReleasePool* pool) noexcept;

    std::vector<ReleasePool*> _releasePoolStack;
    static ReleasePoolStack* s_singleInstance;
};

} // namespace engine
