#pragma once
// References from one script object to others that the collector traces as
// it would properties, where no script can see or change them: the engine's
// own WeakMap (EngineWeakMap.h) maps the owner to a holder without prototype
// whose numbered slots hold the targets. A target lives at least as long as its owner; a cycle back from
// a target to its owner is collected with both.
// Main thread only; not inside finalizers.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

namespace se::detail {

// At every engine start, before any script runs. False (one line) when
// there is no WeakMap.
bool initTracedReferences(JSContextRef ctx);
// At engine cleanup, once the context is released (it frees the table).
void forgetTracedReferences();

// owner's slot holds target; null target empties the slot.
bool setTracedReference(JSContextRef ctx, JSObjectRef owner, uint32_t slot, JSObjectRef target);

} // namespace se::detail
