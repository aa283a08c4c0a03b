#pragma once
// The process-wide scheduler that worker threads post their results to. The
// application sets it when it creates the scheduler; until then it is null.
// Any thread.

#include <memory>

namespace engine {

class Scheduler;

std::shared_ptr<Scheduler> getEngineScheduler();
// Replaces any previous scheduler; a worker that already holds the old one
// keeps it alive until its post is done.
void setEngineScheduler(std::shared_ptr<Scheduler> scheduler);

} // namespace engine
