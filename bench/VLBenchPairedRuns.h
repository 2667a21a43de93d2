#pragma once

#include <functional>
#include <string>
#include <vector>

// Side-by-side timing of two commands for the scale benchmarks: the two run in pairs, each pair in alternating order
// (A B, then B A, ...) so that a drift of the machine's speed falls on both alike, after one unmeasured run of each
// that warms the caches. Answers the median of each and the median of the per-pair ratios A / B.
//
// Plain C++ and POSIX only: the programs that use it start other programs and must not weigh on what they measure.
class VLBenchPairedRuns
{
public:
    using Command = std::vector<std::string>;

    // One run of a command, as its measurer saw it; `ok` false when the run failed (the figures are then void).
    struct Sample
    {
        bool ok = false;
        double ms = 0.0;
        long peakKilobytes = 0; // the child's peak resident size, when the measurer knows it
    };
    using Measure = std::function<Sample(const Command&)>;

    struct Summary
    {
        bool ok = false;
        double medianA = 0.0;
        double medianB = 0.0;
        double medianRatio = 0.0; // of A / B, pair by pair
        long peakKilobytesA = 0;  // the largest peak of A's runs
        long peakKilobytesB = 0;
    };

    // The command line of a side-by-side program: [--runs N] [--name TEXT] [--goal RATIO] -- A... -- B...
    struct Options
    {
        int pairs = 11;
        std::string name = "A / B";
        double goal = 0.0; // none
        Command a;
        Command b;
    };
    // False (after a usage line on standard error naming `program`) unless both commands are there.
    static bool parseArguments(int argc, char** argv, const char* program, Options& options);

    static Summary run(int pairs, const Command& a, const Command& b, const Measure& measure);

    // Starts `command` with its standard output on /dev/null (standard error stays), waits for it and answers the
    // wall time from the start to its end and its peak resident size; a run that does not exit with 0 is not ok.
    static Sample timeToExit(const Command& command);

    static double median(std::vector<double> values);
    // Monotonic clock, in milliseconds.
    static double nowMs();
};
