#include "engine/foundation/RetryInterrupted.h"

namespace engine::interrupted {

namespace {
thread_local int injected = 0;
} // namespace

void interruptNextCallsOnThisThread(int count)
{
    injected = count > 0 ? count : 0;
}

bool takeInjectedFailure()
{
    if (injected == 0)
        return false;
    --injected;
    return true;
}

} // namespace engine::interrupted
