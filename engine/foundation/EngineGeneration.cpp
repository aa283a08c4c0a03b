/*
 * Keeps the process-wide generation number in one atomic counter that starts at 0.
 */
#include "engine/foundation/EngineGeneration.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<uint64_t> generation{0};
} // namespace

uint64_t EngineGeneration::current() {
    return generation.load(std::memory_order_acquire);
}

uint64_t EngineGeneration::advance() {
    // fetch_add returns the old value, so the first call gives 1.
    return generation.fetch_add(1, std::memory_order_acq_rel) + 1;
}

} // namespace engine
