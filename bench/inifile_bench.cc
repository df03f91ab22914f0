// Loading and saving the eight settings values through the INI module, from a
// settings file of everyday size and from files padded with other sections
// up to 1 MB, half before "[WINDOW]" and half after "[USER]", so that every
// rewrite has to copy all of it.
//
// Time should grow linearly with the file (the BigO row fits it), while the
// process's peak resident memory stays where it was: the module holds one
// line buffer, whatever the file's size.
//
//   bench/inifile_bench --benchmark_counters_tabular=true
//
// The files live in a new folder under $INIFILE_BENCH_DIR (default /tmp), so
// that the cost of syncing to a real disk and to a memory file system
// (/dev/shm) can be compared.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "inifile/inifile.h"

namespace {

// Two lines of text as the main window stores them, base64-encoded.
const char kUserText[] =
    "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZy4KUGFjayBteSBib"
    "3ggd2l0aCBmaXZlIGRvemVuIGxpcXVvciBqdWdzIQo=";

long peak_rss_kb() {
  struct rusage ru = {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// The folder of the benchmark's files, made on first use and removed with
// everything in it when the program ends.
struct BenchDir {
  std::string path;
  BenchDir() {
    const char* base = getenv("INIFILE_BENCH_DIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/glyphwick-ini-bench-XXXXXX";
    const char* made = mkdtemp(name.data());
    path = made ? made : "";
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

const std::string& bench_dir() {
  static const BenchDir dir;
  return dir.path;
}

// Padding of other programs' settings, written straight to the file in small
// pieces so that making it does not raise the benchmark's own memory peak.
void write_padding(FILE* f, long bytes, int first_section) {
  long written = 0;
  for (int s = first_section; written < bytes; ++s) {
    written += fprintf(f, "[PLUGIN%05d]\r\n", s);
    for (int k = 0; k < 40 && written < bytes; ++k)
      written += fprintf(f, "option%02d=value of option %d in section %d\r\n", k, k, s);
  }
}

// The settings file as it looks after a few saves: the default content's LF
// lines mixed with rewritten CR LF lines and a stored text of a few lines.
std::string make_settings(long padding) {
  std::string path = bench_dir() + "/pad" + std::to_string(padding) + ".cfg";
  FILE* f = bench_dir().empty() ? nullptr : fopen(path.c_str(), "wb");
  if (!f) return path;
  write_padding(f, padding / 2, 0);
  fputs("[WINDOW]\nX=20\r\nY=20\nW=800\r\nH=500\nD=0\n[USER]\nfontsize=40\r\nworkingpath=\n", f);
  fprintf(f, "usertexts=%s\r\n", kUserText);
  write_padding(f, padding - padding / 2, 100000);
  fclose(f);
  return path;
}

long file_size(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<long>(n);
}

void set_counters(benchmark::State& state, long size, long rss_before, int files_per_iter) {
  state.SetComplexityN(size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * files_per_iter * size);
  state.counters["file_bytes"] = static_cast<double>(size);
  state.counters["peak_rss_kB"] = static_cast<double>(peak_rss_kb());
  state.counters["rss_growth_kB"] = static_cast<double>(peak_rss_kb() - rss_before);
}

// The load at start-up: the five window values, the font size and the two
// texts (workingpath is read here too, as a text of the same section).
void BM_ReadAllEight(benchmark::State& state) {
  const std::string path = make_settings(state.range(0));
  const char* f = path.c_str();
  const long rss_before = peak_rss_kb();
  char text[INI_BUFFERSIZE];
  for (auto _ : state) {
    int32_t sum = ini_read_long("WINDOW", "X", 10, f) + ini_read_long("WINDOW", "Y", 10, f) +
                  ini_read_long("WINDOW", "W", 800, f) + ini_read_long("WINDOW", "H", 500, f) +
                  ini_read_long("WINDOW", "D", 0, f) + ini_read_long("USER", "fontsize", 0, f);
    sum += ini_read_text("USER", "workingpath", "", text, sizeof text, f);
    sum += ini_read_text("USER", "usertexts", "", text, sizeof text, f);
    benchmark::DoNotOptimize(sum);
    if (sum != 20 + 20 + 800 + 500 + 0 + 40 + 0 + static_cast<int32_t>(sizeof kUserText - 1))
      state.SkipWithError("wrong values read");
  }
  set_counters(state, file_size(path), rss_before, 8);
}

// The save at closing, with values that change length each time so that each
// of the eight writes rewrites the whole file through its temporary copy.
void BM_SaveAllEight(benchmark::State& state) {
  const std::string path = make_settings(state.range(0));
  const char* f = path.c_str();
  const long rss_before = peak_rss_kb();
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    int ok = ini_write_long("WINDOW", "X", odd ? 1020 : 20, f) &
             ini_write_long("WINDOW", "Y", odd ? 1020 : 20, f) &
             ini_write_long("WINDOW", "W", odd ? 1800 : 800, f) &
             ini_write_long("WINDOW", "H", odd ? 1500 : 500, f) &
             ini_write_long("WINDOW", "D", odd ? 10 : 0, f) &
             ini_write_long("USER", "fontsize", odd ? 140 : 40, f) &
             ini_write_text("USER", "workingpath", odd ? "/home/user/fonts" : "", f) &
             ini_write_text("USER", "usertexts", odd ? "SGVsbG8sIHdvcmxkIQ==" : kUserText, f);
    if (!ok) state.SkipWithError("a write failed");
  }
  set_counters(state, file_size(path), rss_before, 8);
}

// The save when nothing changed: one read pass per value, nothing written.
void BM_SaveAllEightUnchanged(benchmark::State& state) {
  const std::string path = make_settings(state.range(0));
  const char* f = path.c_str();
  const long rss_before = peak_rss_kb();
  for (auto _ : state) {
    int ok = ini_write_long("WINDOW", "X", 20, f) & ini_write_long("WINDOW", "Y", 20, f) &
             ini_write_long("WINDOW", "W", 800, f) & ini_write_long("WINDOW", "H", 500, f) &
             ini_write_long("WINDOW", "D", 0, f) & ini_write_long("USER", "fontsize", 40, f) &
             ini_write_text("USER", "workingpath", "", f) &
             ini_write_text("USER", "usertexts", kUserText, f);
    if (!ok) state.SkipWithError("a write failed");
  }
  set_counters(state, file_size(path), rss_before, 8);
}

// Padding bytes: 0 is the everyday file; the rest pad it up to 1 MB.
void sizes(benchmark::internal::Benchmark* b) {
  for (long padding : {0L, 64L << 10, 256L << 10, 1L << 20}) b->Arg(padding);
  b->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ReadAllEight)->Apply(sizes);
BENCHMARK(BM_SaveAllEight)->Apply(sizes);
BENCHMARK(BM_SaveAllEightUnchanged)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
