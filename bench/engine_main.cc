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
#include "bench/busy.h"
#include "imgkit/team_openmp.h"

int main(int argc, char** argv) {
  // The window's teams of threads (OMP_NUM_THREADS=2 limits them).
  imgkit_team::install(imgkit_team::openmp_runner());
  return bench_busy::run_benchmarks(argc, argv);
}
