// Entry of engine_bench, the image toolkit's and the font renderer's
// benchmarks in one program.
//
//   engine_bench [--busy-core | --busy-all] [benchmark flags...]
//
// --busy-core (or GLYPHWICK_BUSY_CORE=1 in the environment) starts a child
// process that keeps one core busy while the benchmarks run, so the cost of
// a parallel region whose team has to share a core with another process
// shows; --busy-all (or GLYPHWICK_BUSY_CORE=all) keeps every core but one
// busy. The children are killed when the benchmarks end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/busy.h"

int main(int argc, char** argv) {
  const char* env = std::getenv("GLYPHWICK_BUSY_CORE");
  int busy = 0;
  if (env && std::strcmp(env, "1") == 0) busy = 1;
  if (env && std::strcmp(env, "all") == 0) busy = bench_busy::other_cores();
  // Take our own flags out before the benchmark library sees the arguments.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy-core") == 0) {
      busy = 1;
    } else if (std::strcmp(argv[i], "--busy-all") == 0) {
      busy = bench_busy::other_cores();
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;

  // Forked before any benchmark has started the OpenMP runtime's threads.
  std::vector<pid_t> spinners;
  if (!bench_busy::start_busy_loops(busy, &spinners)) return 1;
  benchmark::AddCustomContext("busy_cores", std::to_string(busy));

  benchmark::Initialize(&argc, argv);
  int rc = 0;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    rc = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  bench_busy::stop_busy_loops(&spinners);
  return rc;
}
