/*
 * Maps class names to factories whose type is erased with std::any, so one table can serve every
 * base class. The templates in the header wrap a typed function pointer on the way in and cast it
 * back on the way out; the functions here only store, find and list, each under the registry
 * mutex.
 */
#include "platform/runtime/ClassRegistry.h"

#include "engine/foundation/Log.h"

#include <cassert>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::any> factories;
};

// Built on first use, so registrars in any translation unit may run first.
Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

} // namespace

bool ClassRegistry::registerFactory(const std::string& name, std::any factory) {
    FAIL_IF(name.empty(), false, "empty class name");
    // registerClass() passes an empty any for a null function pointer, so that case is refused
    // here too.
    FAIL_IF(!factory.has_value(), false, "no factory for class %s", name.c_str());
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // emplace leaves an existing entry untouched, which is what makes the first registration win.
    bool added = r.factories.emplace(name, std::move(factory)).second;
    if (!added) {
        engine::log("ClassRegistry: class %s is already registered", name.c_str());
        // Debug builds stop here: no stand-in may linger beside the real class of that name.
        assert(!"a class name registered twice");
        return false;
    }
    return true;
}

std::any ClassRegistry::findFactory(const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    // Returns a copy, so lookup() can inspect and cast the factory after the lock is released. An
    // empty any means the name is unknown.
    return it == r.factories.end() ? std::any() : it->second;
}

void ClassRegistry::reportWrongBase(const std::string& name) {
    engine::log("ClassRegistry: class %s is not registered with the requested base", name.c_str());
}

std::vector<std::string> ClassRegistry::names() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> result;
    result.reserve(r.factories.size());
    for (const auto& [name, factory] : r.factories) result.push_back(name);
    return result;
}

} // namespace platform
