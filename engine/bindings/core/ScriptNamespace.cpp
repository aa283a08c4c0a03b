/*
 * Looks up a named object on the global, making and storing it there when missing.
 */
#include "engine/bindings/core/ScriptNamespace.h"

#include "engine/foundation/Log.h"

namespace jsb {

se::Object* namespaceObject(se::Object* global, const char* name, se::Value& holder) {
    if (!global->getProperty(name, &holder)) {
        se::Object* ns = se::Object::newPlainObject();
        FAIL_IF(!ns, nullptr, "no %s object", name);
        holder.assignObject(ns, true);
        // The holder keeps the object from here; only the creation reference is dropped.
        ns->dropReference();
        global->setProperty(name, holder);
    }
    FAIL_IF(!holder.isObject(), nullptr, "the global %s is not an object", name);
    return holder.asObject();
}

} // namespace jsb
