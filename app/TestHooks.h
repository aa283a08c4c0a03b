#pragma once
// Script functions for script-level tests only, installed at every engine
// start when GAME_RUNTIME_TEST_HOOKS=1 is in the environment; a normal run
// has none of them:
//   __testCollectGarbage()         a synchronous full collection, then the
//                                  release pool and the callback holders' queued
//                                  unroots are drained
//   __testRefCount(obj)            the engine::Ref count behind a script object
//                                  of a reference-counted class (WebGL objects),
//                                  undefined for any other object
//   __testRetainChild(owner, child) owner.retainChild(child), rooting neither
//   __testNonRefNativeCount()      how many natives of classes without reference
//                                  counting (canvas objects) are alive
//   __testCanvasMaxWidth(ctx)      the maxWidth the canvas's last fillText or
//                                  strokeText received, undefined for non-canvases
//   __testResidentKiB()            the process's resident size (VmRSS), KiB
//   __testTiedObjects()            entries of the native-pointer map
//   __testWebGLRecords(kind)       WebGL records of a kind alive ("WebGLTexture" ...
//                                  "WebGLShader"), named or deleted
//   __testUserDefault(key[, text]) the user defaults' text of a key (null when
//                                  absent), or stores a text there and answers
//                                  whether it was stored
//   __testCollector()              what the frame loop's collector rule did since
//                                  the process started: {heapKnown,
//                                  startCollections, synchronous, concurrent,
//                                  readings, unconfirmed, longestStopMs and
//                                  longestStopOwnMs (the frame loop's rule; the
//                                  second less the thread's wait for a core)},
//                                  and of this
//                                  engine start: {estimateMs (the measured
//                                  time the next synchronous collection is
//                                  estimated from, -1 for none), framesSinceFull,
//                                  startStopMs, startStopOwnMs (its end)}
// Main thread only.

namespace se {
class Object;
}

namespace app {

bool testHooksRequested();
// Installs the functions on the global object; true.
bool installTestHooks(se::Object* global);

} // namespace app
