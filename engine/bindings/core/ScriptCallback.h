#pragma once
// A script function that a native object keeps past the call that handed it
// over (setters, listener registrations, one-shot completions). The function
// is rooted for as long as a holder of it exists; the `this` object is not
// rooted. A call does nothing (false, result undefined) once the script
// engine has restarted since the holder was made, or once the owner's script
// object has been found dead by the collector (finalized or not yet), so a native object that outlives its script
// object (held by a job, an event or a queued result) never calls into a
// collected object. Setters still call `retainChild` where their class does.
// Main thread only.
//
// Owner-less one-shot (the holder's life ends with the call):
//   jsb::ScriptCallback done(args[1]);
//   pool->push([done]() mutable { ... done.call({se::Value(ok)}); done.reset(); });
//
// Listener tied to its owner (a bound class with a finalizer):
//   struct Player : engine::Ref { jsb::ScriptOwnerLife life; jsb::ScriptCallback onEnd; };
//   // setter body:     p->onEnd = jsb::ScriptCallback(args[0], s.thisObject(), p->life);
//   // finalizer body:  p->life.ownerFinalized();
//   // event:           p->onEnd.call({});
//
// Listener table (several functions per event name):
//   std::multimap<std::string, jsb::ScriptCallback> listeners;
//   listeners.emplace(name, jsb::ScriptCallback(args[1], s.thisObject(), owner->life));
//   for (auto [it, end] = listeners.equal_range(name); it != end; ++it) it->second.call(eventArgs);

#include "engine/script-engine/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace se {
class Object;
}

namespace jsb {

// Shared between an owner's native object and the callbacks tied to it;
// the owner's script finalizer clears it.
class ScriptOwnerLife {
public:
    ScriptOwnerLife() : _alive(std::make_shared<bool>(true)) {}
    ScriptOwnerLife(const ScriptOwnerLife&) = delete;
    ScriptOwnerLife& operator=(const ScriptOwnerLife&) = delete;

    // Call from the owner's finalizer body.
    void ownerFinalized() { *_alive = false; }
    bool isAlive() const { return *_alive; }
    std::shared_ptr<const bool> flag() const { return _alive; }

private:
    std::shared_ptr<bool> _alive;
};

class ScriptCallback {
public:
    ScriptCallback() = default;
    // Owner-less: called with no `this`. Empty unless `function` is a function.
    explicit ScriptCallback(const se::Value& function);
    // Tied to an owner: called with `thisObject` while the owner lives.
    ScriptCallback(const se::Value& function, se::Object* thisObject, const ScriptOwnerLife& owner);
    ScriptCallback(const ScriptCallback& other);
    ScriptCallback(ScriptCallback&& other) noexcept;
    ScriptCallback& operator=(const ScriptCallback& other);
    ScriptCallback& operator=(ScriptCallback&& other) noexcept;
    ~ScriptCallback();

    // Gives the root back (queued when the collector is running).
    void reset();
    bool isSet() const { return _function != nullptr; }
    // Set, of the current engine generation, and its owner (if any) alive.
    bool isCallable() const;
    // The function's script object (no reference added), or null.
    se::Object* function() const { return _function; }

    // False, with `result` undefined, when not callable or when the script
    // throws (the exception is reported by the engine).
    bool call(const se::ValueArray& args, se::Value* result = nullptr) const;

    // Unroots what holders destroyed inside a collection queued. Runs by
    // itself after the collection (on the engine thread queue, or at the next
    // holder operation); exposed for tests and for engine cleanup.
    static void drainDeferredUnroots();
    static size_t deferredUnrootCount();

private:
    void adopt(se::Object* function);

    se::Object* _function = nullptr;  // one reference and one root of ours
    se::Object* _this = nullptr;      // one reference, no root
    uint64_t _generation = 0;
    std::shared_ptr<const bool> _ownerAlive;
};

} // namespace jsb
