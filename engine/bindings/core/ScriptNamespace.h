#pragma once
// The plain objects that group bound classes for scripts ("jsb", "spine",
// "middleware", "sys"). Engine thread.

#include "engine/script-engine/Object.h"
#include "engine/script-engine/Value.h"

namespace jsb {

// `global[name]`, made as a plain object when missing. `holder` keeps it
// rooted while the caller registers into it. Null, with one log line, when
// the property holds something other than an object.
se::Object* namespaceObject(se::Object* global, const char* name, se::Value& holder);

} // namespace jsb
