// bench_pair [--runs N] [--name TEXT] [--goal RATIO] -- COMMAND_A... -- COMMAND_B...
// Times two commands side by side (VLBenchPairedRuns: paired runs in alternating order, medians) from their start to
// their exit, with their standard output thrown away, and prints one line: each median, the median ratio A / B (and
// whether it meets the goal, when one is given) and each command's peak resident size.

#include "VLBenchPairedRuns.h"

#include <cstdio>

int main(int argc, char** argv)
{
    VLBenchPairedRuns::Options options;
    if (!VLBenchPairedRuns::parseArguments(argc, argv, "bench_pair", options)) {
        return 2;
    }
    const VLBenchPairedRuns::Summary summary =
        VLBenchPairedRuns::run(options.pairs, options.a, options.b, VLBenchPairedRuns::timeToExit);
    if (!summary.ok) {
        std::fprintf(stderr, "bench_pair: %s: a run failed\n", options.name.c_str());
        return 1;
    }
    std::printf("%-28s %9.1f ms %9.1f ms   ratio %.3f", options.name.c_str(), summary.medianA, summary.medianB,
                summary.medianRatio);
    if (options.goal > 0.0) {
        std::printf(" (goal <= %.2f: %s)", options.goal, summary.medianRatio <= options.goal ? "met" : "not met");
    }
    std::printf("   peak %.1f MB / %.1f MB   [%d pairs]\n", double(summary.peakKilobytesA) * 1024.0 / 1e6,
                double(summary.peakKilobytesB) * 1024.0 / 1e6, options.pairs);
    return 0;
}
