#include "engine/script-engine/FreedNativeMemory.h"

#include "engine/foundation/AsyncTaskPool.h"
#include "engine/script-engine/TrimInSteps.h"

#include <atomic>

namespace se::detail {

namespace {
size_t s_freed = 0;
int s_framesSinceTrim = 0;
// Set from queueing the trim until it ended (on the pool's thread).
std::atomic<bool> s_trimming{false};
} // namespace

void noteNativeMemoryFreed(size_t bytes) { s_freed += bytes; }

bool trimFreedMemoryWhenDue() {
    if (s_framesSinceTrim < kFramesBetweenTrims) ++s_framesSinceTrim;
    if (s_freed < kFreedBytesPerTrim || s_framesSinceTrim < kFramesBetweenTrims) return false;
    engine::AsyncTaskPool* pool = engine::AsyncTaskPool::getInstance();
    if (!pool || s_trimming.exchange(true)) return false;
    s_freed = 0;
    s_framesSinceTrim = 0;
    const bool queued = pool->enqueue(engine::AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr, [] {
        trimInSteps(kTrimKeepsTopBytes);
        s_trimming.store(false);
    });
    // A pool without its thread runs nothing: the next due frame tries again.
    if (!queued) s_trimming.store(false);
    return queued;
}

} // namespace se::detail
