#pragma once
// Which script objects tied to native ones the collector has not found dead:
// the engine's own WeakMap (EngineWeakMap.h), in which setPrivateData enters
// the object. The collector takes an object out in the collection that finds
// it dead, before its finalizer runs, and an entry never keeps its object
// alive: an object made and dropped within a turn can be collected in that
// turn. (The script's WeakRef would keep every object it refers to, and
// every one whose reference was read, alive until the turn ends; the
// collections of that turn then move them all to the old generation, which
// only rare full collections sweep.) Nothing of this is reachable from a
// script. Object::isAlive asks here.
// Main thread only; not inside finalizers.

#include <JavaScriptCore/JavaScript.h>

namespace se::detail {

// At every engine start; false (one line) without WeakMap, and then no
// object counts as alive unless rooted.
bool initLiveObjects(JSContextRef ctx);
// Once the context is released.
void forgetLiveObjects();

// Enters obj, which the caller holds (so it is alive).
bool trackLiveObject(JSContextRef ctx, JSObjectRef obj);
// Whether obj, entered before, has not been found dead. obj may be dead and
// not finalized yet, never finalized.
bool isLiveObject(JSContextRef ctx, JSObjectRef obj);

} // namespace se::detail
