#pragma once
// Runs the registered benchmarks with every repetition in the results file
// and a console that shows aggregates plus the repetitions that failed.
//
// Google Benchmark 1.7.1 (Debian's) leaves a repetition that ended in
// SkipWithError out of the aggregates, and ReportAggregatesOnly drops it
// from the console and the JSON as well: the median of the others then
// stands as if every repetition had passed its check. So no benchmark here
// asks for aggregates only; the JSON keeps each repetition (summarize.py
// refuses a target whose side has an error entry) and this console keeps
// the output as short as aggregates only.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <vector>

namespace bench {

class AggregatesAndFailures : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const bool oneOfMany = run.run_type == Run::RT_Iteration && run.repetitions > 1;
            if (!oneOfMany || run.error_occurred) shown.push_back(run);
        }
        if (!shown.empty()) benchmark::ConsoleReporter::ReportRuns(shown);
    }
};

// The console reporter unless the command line asks for another format;
// false when the command line has arguments Google Benchmark does not know.
inline bool runBenchmarks(int argc, char** argv) {
    bool console = true;
    bool tabular = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) console = std::strcmp(argv[i] + 19, "console") == 0;
        if (std::strcmp(argv[i], "--benchmark_counters_tabular=true") == 0) tabular = true;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    if (!console) {
        benchmark::RunSpecifiedBenchmarks();
        return true;
    }
    int options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None;
    if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
    AggregatesAndFailures reporter{benchmark::ConsoleReporter::OutputOptions(options)};
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

} // namespace bench
