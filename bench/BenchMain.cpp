// engine-bench's and binding-frame-bench's main: every repetition reaches the
// results (FailedRepetitions.h).
#include "FailedRepetitions.h"

int main(int argc, char** argv) {
    const bool ran = bench::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    return ran ? 0 : 1;
}
