#include "engine/script-engine/CleanupTask.h"

#include "engine/foundation/Log.h"

#include <new>

void CleanupTask::deferToAutoreleasePool(const std::function<void()>& func) {
    auto* task = new (std::nothrow) CleanupTask(func);
    FAIL_IF(!task, , "cannot allocate a cleanup task");
    task->autorelease();
}

CleanupTask::~CleanupTask() {
    // Runs when the pool releases the task; a throw here ends the process
    // (destructors are noexcept).
    if (_func) {
        _func();
    }
}
