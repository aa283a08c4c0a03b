#pragma once
// The first registration callback of every script-engine start: the module
// functions "require" and "requireModule", the `jsb` namespace object with
// the engine's utility functions, the WebGL context object `__gl`,
// "performance.now", the platform queries, restart and close, the image
// thread pool, and the two cleanup hooks that undo it all.
// Main thread only.

namespace engine {
class ThreadPool;
}
namespace se {
class Object;
}

// Always returns true.
bool jsb_register_global_variables(se::Object* global);

// Gives the script class `cls` of the global namespace object `ns` the
// script framework's cc.Class.extend. False, changing nothing, when a link
// is missing or of the wrong type.
bool jsb_copy_cc_class_extend(const char* ns, const char* cls);

// Held from registration to the next cleanup; null outside that time. No
// reference is added: native code uses them only during registration.
se::Object* jsb_get_jsb_object();
se::Object* jsb_get_gl_object();

// The image decoding pool (3 threads), from registration until the
// before-cleanup hook joins it; null outside that time.
engine::ThreadPool* jsb_get_image_thread_pool();

// The two-letter code of a language number: 0 "en" .. 18 "bg" (6 is "du",
// 13 "no"), "unknown" otherwise.
const char* jsb_language_code(int language);
