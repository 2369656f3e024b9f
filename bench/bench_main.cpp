// The one main of the benchmark binary; every other bench/*.cpp only registers.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
