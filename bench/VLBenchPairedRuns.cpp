/*
 * Times two commands against each other and reduces the runs to medians. `parseArguments` splits
 * the command line into options and the two commands, `run` calls the given measurer on them, and
 * `timeToExit` is such a measurer, which forks, executes and waits. Failure travels as `ok` false:
 * a single failed run ends the whole comparison.
 */
#include "VLBenchPairedRuns.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

bool VLBenchPairedRuns::parseArguments(int argc, char** argv, const char* program, Options& options)
{
    // Counts the separators seen: 0 while reading options, 1 inside A, 2 inside B. `--runs 5 -- ls
    // -l -- ls` gives 5 pairs, A = ls -l and B = ls. A third separator is passed on as an argument
    // of B.
    int separators = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (separators == 0 && argument == "--runs" && i + 1 < argc) {
            // Text that is not a number becomes 0, which the check after the loop rejects.
            options.pairs = std::atoi(argv[++i]);
        } else if (separators == 0 && argument == "--name" && i + 1 < argc) {
            options.name = argv[++i];
        } else if (separators == 0 && argument == "--goal" && i + 1 < argc) {
            options.goal = std::atof(argv[++i]);
        } else if (argument == "--" && separators < 2) {
            ++separators;
        } else if (separators == 1) {
            options.a.push_back(argument);
        } else if (separators == 2) {
            options.b.push_back(argument);
        } else {
            // Far enough below zero that the separators of an ordinary command line do not bring
            // it back to 2. An option whose value is missing lands here too.
            separators = -10; // an unknown option
        }
    }
    if (separators != 2 || options.pairs < 1 || options.a.empty() || options.b.empty()) {
        std::fprintf(stderr, "usage: %s [--runs N] [--name TEXT] [--goal RATIO] -- COMMAND_A... -- COMMAND_B...\n",
                     program);
        return false;
    }
    return true;
}

double VLBenchPairedRuns::median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    // After sorting, an odd count has one middle value; an even count takes the mean of two: 1, 3,
    // 4, 10 gives (3 + 4) / 2 = 3.5.
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double VLBenchPairedRuns::nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

VLBenchPairedRuns::Summary VLBenchPairedRuns::run(int pairs, const Command& a, const Command& b, const Measure& measure)
{
    Summary summary;
    // The warm-up doubles as a check: a command that cannot run ends the comparison before any
    // pair is timed.
    if (!measure(a).ok || !measure(b).ok) {
        return summary;
    }
    std::vector<double> timesA;
    std::vector<double> timesB;
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        Sample sampleA;
        Sample sampleB;
        if (pair % 2 == 0) {
            sampleA = measure(a);
            sampleB = measure(b);
        } else {
            sampleB = measure(b);
            sampleA = measure(a);
        }
        // B's time is the divisor below, so it must be above zero. The summary returned here may
        // already hold peaks, but its `ok` is still false.
        if (!sampleA.ok || !sampleB.ok || sampleB.ms <= 0.0) {
            return summary;
        }
        timesA.push_back(sampleA.ms);
        timesB.push_back(sampleB.ms);
        // Each ratio compares neighbours in time. Pairs (10, 5), (30, 10) and (40, 40) give 2, 3
        // and 1, so a median of 2, while dividing the medians 30 and 10 would give 3.
        ratios.push_back(sampleA.ms / sampleB.ms);
        summary.peakKilobytesA = std::max(summary.peakKilobytesA, sampleA.peakKilobytes);
        summary.peakKilobytesB = std::max(summary.peakKilobytesB, sampleB.peakKilobytes);
    }
    summary.medianA = median(timesA);
    summary.medianB = median(timesB);
    summary.medianRatio = median(ratios);
    summary.ok = true;
    return summary;
}

VLBenchPairedRuns::Sample VLBenchPairedRuns::timeToExit(const Command& command)
{
    std::vector<char*> argv;
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    // execvp needs the terminating null. The other pointers lead into the strings of `command`,
    // which therefore must stay unchanged until the child has started.
    argv.push_back(nullptr);
    std::fflush(nullptr);
    Sample sample;
    // Taken before the fork, so process creation and program loading count towards the time.
    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) {
        return sample;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        // Returns only on failure. _exit then ends the child without running the exit handlers it
        // inherited, and the parent sees 127 as a failed run.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child; getrusage with RUSAGE_CHILDREN would keep the largest
    // peak of all earlier children.
    if (wait4(child, &status, 0, &usage) != child) {
        return sample;
    }
    sample.ms = nowMs() - start;
    sample.peakKilobytes = usage.ru_maxrss;
    // A child ended by a signal has no exit status and fails the first test. Time and peak are
    // filled in even then.
    sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!sample.ok) {
        std::fprintf(stderr, "bench: %s did not exit with 0\n", command.front().c_str());
    }
    return sample;
}
