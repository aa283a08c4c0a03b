#include "engine/dragonbones-runtime/BaseObject.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace dragonBones {

namespace {

// Used when the limit is on and no count was set for the type.
constexpr unsigned kDefaultMaxCount = 3000;

struct PoolState {
    std::unordered_map<std::size_t, std::vector<BaseObject*>> pools;
    std::unordered_map<std::size_t, unsigned> maxCounts;
    unsigned defaultMaxCount = kDefaultMaxCount;
    bool maxCountEnabled = false;
    std::vector<BaseObject*> live;
    BaseObject::RecycleOrDestroyCallback callback;
    unsigned nextHashCode = 0;
};

PoolState& state() {
    static PoolState* s = new PoolState();  // outlives every static object
    return *s;
}

unsigned maxCountOf(std::size_t index) {
    auto& s = state();
    auto found = s.maxCounts.find(index);
    return found != s.maxCounts.end() ? found->second : s.defaultMaxCount;
}

void destroy(BaseObject* object) {
    auto& s = state();
    if (s.callback) {
        s.callback(object, 1);
    }
    delete object;
}

}  // namespace

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

BaseObject::BaseObject() : hashCode(state().nextHashCode++) {
    auto& live = state().live;
    _liveIndex = live.size();
    live.push_back(this);
}

BaseObject::~BaseObject() {
    auto& live = state().live;
    if (_liveIndex < live.size() && live[_liveIndex] == this) {
        live[_liveIndex] = live.back();
        live[_liveIndex]->_liveIndex = _liveIndex;
        live.pop_back();
    }
}

BaseObject* BaseObject::takeFromPool(std::size_t classTypeIndex) {
    auto& pools = state().pools;
    auto found = pools.find(classTypeIndex);
    if (found == pools.end() || found->second.empty()) {
        return nullptr;
    }
    BaseObject* object = found->second.back();
    found->second.pop_back();
    object->_isInPool = false;
    return object;
}

bool BaseObject::setHolder(BaseObject* holder) {
    if (_isInPool || (_holder && _holder != holder)) {
        return false;
    }
    _holder = holder;
    return true;
}

void BaseObject::returnToPool() {
    if (_isInPool) {
        return;
    }
    if (_holder && !_holder->_isInPool) {
        logLine("DragonBones: returnToPool refused, the object is still held by a %s",
                typeid(*_holder).name());
        return;
    }
    if (_isInUse()) {
        logLine("DragonBones: returnToPool refused, live armatures still use the %s", typeid(*this).name());
        return;
    }
    returnToPoolUnchecked();
}

void BaseObject::returnToPoolUnchecked() {
    if (_isInPool) {
        return;
    }
    _holder = nullptr;
    _onClear();
    auto& s = state();
    const std::size_t index = getClassTypeIndex();
    auto& pool = s.pools[index];
    if (s.maxCountEnabled && pool.size() >= maxCountOf(index)) {
        destroy(this);
        return;
    }
    _isInPool = true;
    pool.push_back(this);
    if (s.callback) {
        s.callback(this, 0);
    }
}

void BaseObject::setMaxCount(std::size_t classTypeIndex, unsigned maxCount) {
    auto& s = state();
    if (classTypeIndex == 0) {
        s.defaultMaxCount = maxCount;
        for (auto& entry : s.maxCounts) {
            entry.second = maxCount;
        }
    } else {
        s.maxCounts[classTypeIndex] = maxCount;
    }
}

void BaseObject::clearPool(std::size_t classTypeIndex) {
    auto& pools = state().pools;
    auto drain = [](std::vector<BaseObject*>& pool) {
        // The hook may pool or borrow; take the list first.
        std::vector<BaseObject*> taken;
        taken.swap(pool);
        for (BaseObject* object : taken) {
            destroy(object);
        }
    };
    if (classTypeIndex == 0) {
        for (auto& entry : pools) {
            drain(entry.second);
        }
    } else {
        auto found = pools.find(classTypeIndex);
        if (found != pools.end()) {
            drain(found->second);
        }
    }
}

void BaseObject::setObjectRecycleOrDestroyCallback(RecycleOrDestroyCallback callback) {
    state().callback = std::move(callback);
}

void BaseObject::enableMaxCount(bool enabled) { state().maxCountEnabled = enabled; }

bool BaseObject::isMaxCountEnabled() { return state().maxCountEnabled; }

const std::vector<BaseObject*>& BaseObject::getAllObjects() { return state().live; }

void BaseObject::clearAllObjects() {
    for (BaseObject* object : state().live) {
        object->_liveIndex = static_cast<std::size_t>(-1);
    }
    state().live.clear();
}

std::size_t BaseObject::getPoolSize(std::size_t classTypeIndex) {
    auto& pools = state().pools;
    auto found = pools.find(classTypeIndex);
    return found == pools.end() ? 0 : found->second.size();
}

}  // namespace dragonBones
