#include "engine/foundation/SchedulerHolder.h"

#include <mutex>
#include <utility>

namespace engine {

namespace {

// Never destroyed: pool workers may still post while the process exits.
std::mutex& holderMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<Scheduler>& heldScheduler() {
    static auto* scheduler = new std::shared_ptr<Scheduler>;
    return *scheduler;
}

} // namespace

std::shared_ptr<Scheduler> getEngineScheduler() {
    std::lock_guard<std::mutex> lock(holderMutex());
    return heldScheduler();
}

void setEngineScheduler(std::shared_ptr<Scheduler> scheduler) {
    std::shared_ptr<Scheduler> previous;
    {
        std::lock_guard<std::mutex> lock(holderMutex());
        previous = std::exchange(heldScheduler(), std::move(scheduler));
    }
    // The old scheduler may be destroyed here, outside the lock.
}

} // namespace engine
