#pragma once
// The script engine's generation: a process-wide counter that the script
// engine advances at each start. Work handed to another thread captures the
// generation when it is handed out, and its result is dropped on the engine
// thread when the engine has restarted since. Capturing at hand-out (not when
// the result is posted) matters: a pool deleted during cleanup still finishes
// its queued tasks, and their results arrive in the next generation.
// Threads: current() and isCurrent() from any thread; advance() from the
// engine thread.

#include <cstdint>
#include <utility>

namespace engine {

class EngineGeneration {
public:
    static uint64_t current();
    // Returns the new generation.
    static uint64_t advance();
    static bool isCurrent(uint64_t generation) { return generation == current(); }

    // Wraps a result handler so that it does nothing once the engine has
    // restarted since this call. Call it where the work is handed out.
    template <class Handler>
    static auto bindToCurrent(Handler handler) {
        return [generation = current(), handler = std::move(handler)](auto&&... args) mutable {
            if (isCurrent(generation)) {
                handler(std::forward<decltype(args)>(args)...);
            }
        };
    }
};

} // namespace engine
