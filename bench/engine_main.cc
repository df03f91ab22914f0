// Entry of engine_bench, the image toolkit's and the font renderer's
// benchmarks in one program.
//
//   engine_bench [--busy-core] [benchmark flags...]
//
// --busy-core (or GLYPHWICK_BUSY_CORE=1 in the environment) starts a child
// process that keeps one core busy while the benchmarks run, so the cost of
// a parallel region whose team has to share a core with another process
// shows; the child is killed when the benchmarks end.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Spins until killed; also dies with its parent should the parent be killed.
pid_t start_busy_core() {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;  // the parent, or -1 when fork failed
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
  volatile unsigned long spin = 0;
  for (;;) spin = spin + 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("GLYPHWICK_BUSY_CORE");
  bool busy = env && std::strcmp(env, "1") == 0;
  // Take our own flag out before the benchmark library sees the arguments.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy-core") == 0) {
      busy = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;

  // Forked before any benchmark has started the OpenMP runtime's threads.
  pid_t spinner = -1;
  if (busy) spinner = start_busy_core();
  if (busy && spinner < 0) return 1;
  benchmark::AddCustomContext("busy_core", busy ? "yes" : "no");

  benchmark::Initialize(&argc, argv);
  int rc = 0;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    rc = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  if (spinner > 0) {
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);
  }
  return rc;
}
