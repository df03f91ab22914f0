// Busy loops in child processes, for benchmarks that must show what a
// parallel region costs when the cores it would use are taken.
//
// start_busy_loops forks `count` children that spin until they are killed
// (each also dies with its parent); stop_busy_loops kills and reaps them.
// Fork them before anything has started threads (the OpenMP team included).
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench_busy {

/// The children's ids; empty when `count` is 0. False when a fork failed
/// (the children already started are stopped again).
inline bool start_busy_loops(int count, std::vector<pid_t>* children) {
  const pid_t parent = getpid();
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid < 0) {
      for (pid_t child : *children) kill(child, SIGKILL);
      for (pid_t child : *children) waitpid(child, nullptr, 0);
      children->clear();
      return false;
    }
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    children->push_back(pid);
  }
  return true;
}

/// Kills and reaps the children.
inline void stop_busy_loops(std::vector<pid_t>* children) {
  for (pid_t child : *children) kill(child, SIGKILL);
  for (pid_t child : *children) waitpid(child, nullptr, 0);
  children->clear();
}

/// Every core but one: what "all other cores busy" takes.
inline int other_cores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 1 ? static_cast<int>(n - 1) : 0;
}

/// The main of every benchmark binary: takes --busy-core (one busy core) and
/// --busy-all (every core but one) out of the arguments (GLYPHWICK_BUSY_CORE
/// = 1 or all says the same), starts the busy loops before any benchmark has
/// started threads, runs the benchmarks the remaining arguments select and
/// stops the loops. Returns the process's exit status.
inline int run_benchmarks(int argc, char** argv) {
  int busy = 0;
  if (const char* env = std::getenv("GLYPHWICK_BUSY_CORE")) {
    if (std::strcmp(env, "1") == 0) busy = 1;
    if (std::strcmp(env, "all") == 0) busy = other_cores();
  }
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy-core") == 0) {
      busy = 1;
    } else if (std::strcmp(argv[i], "--busy-all") == 0) {
      busy = other_cores();
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  std::vector<pid_t> spinners;
  if (!start_busy_loops(busy, &spinners)) return 1;
  benchmark::AddCustomContext("busy_cores", std::to_string(busy));
  benchmark::Initialize(&argc, argv);
  int rc = 0;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    rc = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  stop_busy_loops(&spinners);
  return rc;
}

}  // namespace bench_busy
