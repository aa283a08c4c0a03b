// engine-bench's and binding-frame-bench's main: every repetition reaches the
// results (FailedRepetitions.h). The heap is game-runtime's (app/HeapSetting.h),
// set before any thread starts, so that both sides of every pair allocate as
// game-runtime does.
#include "FailedRepetitions.h"
#include "app/HeapSetting.h"

int main(int argc, char** argv) {
    app::allocateFromOneArenaKeepingFreedMemory();
    const bool ran = bench::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    return ran ? 0 : 1;
}
