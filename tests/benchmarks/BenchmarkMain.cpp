// Entry point of the benchmark executable; the benchmarks themselves live in the other
// files of this folder.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
