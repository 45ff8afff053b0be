#pragma once
// Initialises Google Benchmark with the repetitions of the benchmarks taking
// turns, so that a change in the load of the machine falls on all of them
// alike (unless the command line sets the flag itself).

#include <algorithm>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

inline void initializeInterleaved(int argc, char **argv)
{
    // Initialize keeps pointers into the list: it lives as long as the program.
    static std::vector<char *> args;
    args.assign(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char *a) {
            return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
        }))
        args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
}
