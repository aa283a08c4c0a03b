#include "engine/bindings/core/ScriptCallback.h"

#include "engine/foundation/EngineGeneration.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <utility>
#include <vector>

namespace jsb {

namespace {

// Functions whose holder went away while the collector ran: JavaScriptCore
// may not be called then, so their unroot waits here, each with the
// reference the holder had.
std::vector<se::Object*>& deferred() {
    static std::vector<se::Object*> list;
    return list;
}
// The generation in which a drain was last posted (0: none pending).
uint64_t s_drainPostedIn = 0;

bool collecting() { return se::ScriptEngine::getInstance()->isGarbageCollecting(); }

void giveBack(se::Object* function) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // A handle of an older engine lost its roots with that engine's context.
    if (!function->isCleaned() && function->getVMId() == engine->getVMId()) {
        function->unroot();
    }
    function->dropReference();
}

void release(se::Object* function) {
    if (!function) {
        return;
    }
    if (!collecting()) {
        giveBack(function);
        return;
    }
    deferred().push_back(function);
    const uint64_t generation = engine::EngineGeneration::current();
    if (s_drainPostedIn == generation) {
        return;
    }
    // Posting touches no script value; the drain runs after the collection.
    if (std::shared_ptr<engine::Scheduler> scheduler = engine::getEngineScheduler()) {
        s_drainPostedIn = generation;
        scheduler->performFunctionInEngineThread([] { ScriptCallback::drainDeferredUnroots(); });
    }
}

void drainIfIdle() {
    if (!deferred().empty() && !collecting()) {
        ScriptCallback::drainDeferredUnroots();
    }
}

} // namespace

ScriptCallback::ScriptCallback(const se::Value& function) {
    drainIfIdle();
    if (function.isObject() && function.asObject()->isFunction()) {
        adopt(function.asObject());
    }
}

ScriptCallback::ScriptCallback(const se::Value& function, se::Object* thisObject, const ScriptOwnerLife& owner)
    : ScriptCallback(function) {
    if (!_function) {
        return;
    }
    _ownerAlive = owner.flag();
    if (thisObject) {
        thisObject->addReference();
        _this = thisObject;
    }
}

ScriptCallback::ScriptCallback(const ScriptCallback& other)
    : _generation(other._generation), _ownerAlive(other._ownerAlive) {
    if (other._function) {
        other._function->addReference();
        other._function->root();
        _function = other._function;
    }
    if (other._this) {
        other._this->addReference();
        _this = other._this;
    }
}

ScriptCallback::ScriptCallback(ScriptCallback&& other) noexcept
    : _function(std::exchange(other._function, nullptr)),
      _this(std::exchange(other._this, nullptr)),
      _generation(other._generation),
      _ownerAlive(std::move(other._ownerAlive)) {}

ScriptCallback& ScriptCallback::operator=(const ScriptCallback& other) {
    if (this != &other) {
        ScriptCallback copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ScriptCallback& ScriptCallback::operator=(ScriptCallback&& other) noexcept {
    if (this != &other) {
        reset();
        _function = std::exchange(other._function, nullptr);
        _this = std::exchange(other._this, nullptr);
        _generation = other._generation;
        _ownerAlive = std::move(other._ownerAlive);
    }
    return *this;
}

ScriptCallback::~ScriptCallback() { reset(); }

void ScriptCallback::adopt(se::Object* function) {
    function->addReference();
    function->root();
    _function = function;
    _generation = engine::EngineGeneration::current();
}

void ScriptCallback::reset() {
    release(std::exchange(_function, nullptr));
    if (se::Object* self = std::exchange(_this, nullptr)) {
        // Only a handle reference: dropping it makes no script call.
        self->dropReference();
    }
    _ownerAlive.reset();
}

bool ScriptCallback::isCallable() const {
    return _function && engine::EngineGeneration::isCurrent(_generation) && (!_ownerAlive || *_ownerAlive);
}

bool ScriptCallback::call(const se::ValueArray& args, se::Value* result) const {
    if (result) {
        result->assignUndefined();
    }
    if (!isCallable() || collecting()) {
        return false;
    }
    // An owner the collector found dead is not finalized yet: its object
    // must not reach the script as `this`.
    if (_this && !_this->isAlive()) {
        return false;
    }
    return _function->call(args, _this, result);
}

void ScriptCallback::drainDeferredUnroots() {
    s_drainPostedIn = 0;
    if (collecting()) {
        return;
    }
    std::vector<se::Object*> pending;
    pending.swap(deferred());
    for (se::Object* function : pending) {
        giveBack(function);
    }
}

size_t ScriptCallback::deferredUnrootCount() { return deferred().size(); }

} // namespace jsb
