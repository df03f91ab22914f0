// Whole-process benchmarks of glyphwick-sheet, each spawned side by side
// with its yardstick in every iteration (alternating which goes first) so
// that both see the same machine state:
//
// BM_SheetVersusHbView/<script>/<lines>/<px>/<shape>/<pause_s>: against
//   HarfBuzz's hb-view with its default output, same font, text and size
//   (script 0: Latin in DejaVu Sans; 1: CJK in WenQuanYi Micro Hei), lines
//   of 60 characters, glyphwick-sheet plain or with --shape, back to back or
//   with a pause of 3 s before every run, both writing to a folder in memory
//   (/dev/shm) so that only the computing counts; BM_SheetVersusHbViewToDisk the same into /tmp, where the sheet
//   renderer's flush before its rename costs a disk write hb-view does not
//   make.
// BM_SheetVersusFloor/<script>/<lines>/<px>/<pause_s>: against bench/sheet_floor, one
//   process doing the least the same sheet needs (each distinct glyph
//   rendered once, one fill of a sheet of the same size, the same deflate).
// BM_PeakMemory/<lines>/<px>: glyphwick-sheet's peak resident memory on
//   Latin text, against 1.3 x the sheet's bytes + the font file + 20 MiB.
// BM_EncodeSheet: the PNG encoder settings the sheet renderer chooses
//   between.
//
// Times are medians of the iterations; the ratio is the median of the
// per-pair ratios. With --busy-all every core but one runs a busy loop
// while the benchmarks run (the ratios should not get worse).
//
//   bench/cli_bench --benchmark_counters_tabular=true [--busy-all]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/busy.h"
#include "imgkit/rgbimg.h"
#include "pngout/png_out.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"

extern char** environ;

namespace {

// Lines of 60 characters; a text of N lines takes them in turn.
const char* const kLatinLines[] = {
    "The quick brown fox jumps over the lazy dog while it sleeps.",
    "Pack my box with five dozen liquor jugs, said the old sailor",
    "Sphinx of black quartz, judge my vow: AVAT WAVE LTA fi ffl T",
    "How vexingly quick daft zebras jump; 0123456789 +-*/= ()[]{}",
    "Jackdaws love my big sphinx of quartz & the waltzing nymphs.",
};
// 155 characters; CJK lines are 60-character windows of it at steps of 19.
const char kCjkText[] =
    u8"\u6c38\u548c\u4e5d\u5e74\u5c81\u5728\u7678\u4e11\u66ae\u6625\u4e4b\u521d\u4f1a"
    u8"\u4e8e\u4f1a\u7a3d\u5c71\u9634\u4e4b\u5170\u4ead\u4fee\u798a\u4e8b\u4e5f\u7fa4"
    u8"\u8d24\u6bd5\u81f3\u5c11\u957f\u54b8\u96c6\u6b64\u5730\u6709\u5d07\u5c71\u5cfb"
    u8"\u5cad\u8302\u6797\u4fee\u7af9\u53c8\u6709\u6e05\u6d41\u6fc0\u6e4d\u6620\u5e26"
    u8"\u5de6\u53f3\u5f15\u4ee5\u4e3a\u6d41\u89de\u66f2\u6c34\u5217\u5750\u5176\u6b21"
    u8"\u867d\u65e0\u4e1d\u7af9\u7ba1\u5f26\u4e4b\u76db\u4e00\u89de\u4e00\u548f\u4ea6"
    u8"\u8db3\u4ee5\u7545\u53d9\u5e7d\u60c5\u662f\u65e5\u4e5f\u5929\u6717\u6c14\u6e05"
    u8"\u60e0\u98ce\u548c\u7545\u4ef0\u89c2\u5b87\u5b99\u4e4b\u5927\u4fef\u5bdf\u54c1"
    u8"\u7c7b\u4e4b\u76db\u6240\u4ee5\u6e38\u76ee\u9a8b\u6000\u8db3\u4ee5\u6781\u89c6"
    u8"\u542c\u4e4b\u5a31\u4fe1\u53ef\u4e50\u4e5f\u592b\u4eba\u4e4b\u76f8\u4e0e\u4fef"
    u8"\u4ef0\u4e00\u4e16\u6216\u53d6\u8bf8\u6000\u62b1\u609f\u8a00\u4e00\u5ba4\u4e4b"
    u8"\u5185\u6216\u56e0\u5bc4\u6240\u6258\u653e\u6d6a\u5f62\u9ab8\u4e4b\u5916";

constexpr size_t kCjkChars = 155;
constexpr size_t kLineChars = 60;

// The text of `lines` lines of 60 characters in `script`.
std::string make_text(int script, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (script == 0) {
      text += kLatinLines[i % 5];
    } else {
      // Each CJK character is three bytes in UTF-8.
      const size_t first = (static_cast<size_t>(i) * 19) % (kCjkChars - kLineChars + 1);
      text.append(kCjkText + 3 * first, 3 * kLineChars);
    }
    text += '\n';
  }
  return text;
}

const char* font_of(int script) { return script == 0 ? GLYPHWICK_FONT_TTF : GLYPHWICK_FONT_TTC; }

std::string make_dir(const char* pattern) {
  std::vector<char> name(pattern, pattern + std::strlen(pattern) + 1);
  const char* made = mkdtemp(name.data());
  return made ? made : "/tmp";
}

// Where the programs write their PNGs: a folder in memory or on the disk.
enum Target { kDisk = 0, kMemory = 1 };

std::string temp_dir(int target) {
  static std::string disk = make_dir("/tmp/glyphwick-cli-bench-XXXXXX");
  static std::string memory = make_dir("/dev/shm/glyphwick-cli-bench-XXXXXX");
  return target == kMemory ? memory : disk;
}

// Both folders go, with everything written into them, when the run ends.
void remove_temp_dirs() {
  for (int target : {kDisk, kMemory}) {
    const std::string command = "rm -rf '" + temp_dir(target) + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", command.c_str());
  }
}

// The text file for `lines` lines of `script`, written on first use.
std::string text_file(int script, int lines) {
  const std::string path = temp_dir(kMemory) + "/text-" + std::to_string(script) + "-" +
                           std::to_string(lines) + ".txt";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) std::ofstream(path) << make_text(script, lines);
  return path;
}

// Runs a program to its end with its output streams silenced; the exit
// status, or -1 when it could not be started. `peak_kib` receives the
// child's peak resident memory when not null.
int run(const std::vector<std::string>& args, long* peak_kib = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (peak_kib) *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> sheet_command(int script, int lines, int size, int target) {
  return {GLYPHWICK_SHEET_BIN, font_of(script), "-f", text_file(script, lines),
          "-s", std::to_string(size), "-o", temp_dir(target) + "/sheet.png"};
}

std::vector<std::string> hbview_command(int script, int lines, int size, int target) {
  return {"hb-view", "--font-size=" + std::to_string(size),
          std::string("--font-file=") + font_of(script),
          "--text-file=" + text_file(script, lines), "--output-format=png",
          "--output-file=" + temp_dir(target) + "/hb.png"};
}

// Width and height from a PNG's header; false when it cannot be read.
bool png_size(const std::string& path, unsigned* w, unsigned* h) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  auto be = [&](int at) {
    return (unsigned{head[at]} << 24) | (unsigned{head[at + 1]} << 16) |
           (unsigned{head[at + 2]} << 8) | unsigned{head[at + 3]};
  };
  *w = be(16);
  *h = be(20);
  return true;
}

double seconds_of(const std::vector<std::string>& command, benchmark::State& state) {
  auto start = std::chrono::steady_clock::now();
  int rc = run(command);
  auto end = std::chrono::steady_clock::now();
  if (rc != 0) state.SkipWithError((command[0] + " failed").c_str());
  return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The pause before each run of the rows measured as a user meets them.
constexpr int kPauseSeconds = 3;

// Both commands in every iteration, in alternating order so that neither
// always runs on a cache left warm by the other; the counters give each
// one's median and the median of the ratios.
// With `pause` seconds, each run follows that long a pause, out of the
// timing; the benchmark's own time then counts the pauses too, so only the
// counters tell the runs' times.
void run_pairs(benchmark::State& state, const std::vector<std::string>& ours,
               const std::vector<std::string>& theirs, const char* their_name, int pause = 0) {
  std::vector<double> a, b, ratio;
  bool ours_first = true;
  auto timed = [&](const std::vector<std::string>& command) {
    if (pause > 0) std::this_thread::sleep_for(std::chrono::seconds(pause));
    return seconds_of(command, state);
  };
  for (auto _ : state) {
    double s = 0, t = 0;
    if (ours_first) {
      s = timed(ours);
      t = timed(theirs);
    } else {
      t = timed(theirs);
      s = timed(ours);
    }
    ours_first = !ours_first;
    a.push_back(s);
    b.push_back(t);
    ratio.push_back(t > 0 ? s / t : 0);
  }
  state.counters["sheet_ms"] = 1000.0 * median(a);
  state.counters[std::string(their_name) + "_ms"] = 1000.0 * median(b);
  state.counters["ratio"] = median(ratio);
}

void BM_SheetVersusHbView(benchmark::State& state) {
  const int script = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const int size = static_cast<int>(state.range(2));
  std::vector<std::string> ours = sheet_command(script, lines, size, kMemory);
  if (state.range(3) != 0) ours.push_back("--shape");
  run_pairs(state, ours, hbview_command(script, lines, size, kMemory), "hbview",
            static_cast<int>(state.range(4)));
}
// Every row twice: back to back (pause_s 0), as a benchmark loop meets the
// programs, and after a pause before each run, as a user's single run does:
// memory freed a moment ago is still at hand for the next process, while a
// virtual machine may have handed it back to its host after a few seconds.
// hb-view always shapes, so the rows with --shape are the fair pair; it
// draws 1000 lines only at 12 px (its image library's 32,767-pixel limit).
void hbview_rows(benchmark::internal::Benchmark* b, int pause) {
  b->ArgNames({"cjk", "lines", "px", "shape", "pause_s"});
  for (int script : {0, 1})
    for (int lines : {1, 10, 100, 1000})
      for (int px : {12, 40, 100})
        for (int shape : {0, 1})
          if (lines < 1000 || px == 12) b->Args({script, lines, px, shape, pause});
}
BENCHMARK(BM_SheetVersusHbView)
    ->Apply([](benchmark::internal::Benchmark* b) { hbview_rows(b, 0); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_SheetVersusHbView)
    ->Apply([](benchmark::internal::Benchmark* b) { hbview_rows(b, kPauseSeconds); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_SheetVersusHbViewToDisk(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  run_pairs(state, sheet_command(0, 10, size, kDisk), hbview_command(0, 10, size, kDisk),
            "hbview");
}
BENCHMARK(BM_SheetVersusHbViewToDisk)
    ->ArgName("px")
    ->Arg(40)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

void BM_SheetVersusFloor(benchmark::State& state) {
  const int script = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const int size = static_cast<int>(state.range(2));
  const std::vector<std::string> ours = sheet_command(script, lines, size, kMemory);
  // The floor makes a sheet of the very size glyphwick-sheet makes.
  unsigned w = 0, h = 0;
  if (run(ours) != 0 || !png_size(ours.back(), &w, &h)) {
    state.SkipWithError("no sheet to size the floor by");
    return;
  }
  const std::vector<std::string> floor = {GLYPHWICK_FLOOR_BIN,       font_of(script),
                                          text_file(script, lines),  std::to_string(size),
                                          std::to_string(w),         std::to_string(h),
                                          temp_dir(kMemory) + "/floor.png"};
  run_pairs(state, ours, floor, "floor", static_cast<int>(state.range(3)));
}
void floor_rows(benchmark::internal::Benchmark* b, int pause) {
  b->ArgNames({"cjk", "lines", "px", "pause_s"});
  for (const auto& row : {std::vector<int64_t>{0, 10, 40}, {0, 10, 100}, {1, 10, 40}, {0, 100, 40}})
    b->Args({row[0], row[1], row[2], pause});
}
BENCHMARK(BM_SheetVersusFloor)
    ->Apply([](benchmark::internal::Benchmark* b) { floor_rows(b, 0); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_SheetVersusFloor)
    ->Apply([](benchmark::internal::Benchmark* b) { floor_rows(b, kPauseSeconds); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_PeakMemory(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  const std::vector<std::string> command = sheet_command(0, lines, size, kMemory);
  std::vector<double> peaks;
  for (auto _ : state) {
    long kib = 0;
    if (run(command, &kib) != 0) {
      state.SkipWithError("glyphwick-sheet failed");
      return;
    }
    peaks.push_back(static_cast<double>(kib) / 1024.0);
  }
  unsigned w = 0, h = 0;
  struct stat font;
  if (!png_size(command.back(), &w, &h) || stat(font_of(0), &font) != 0) {
    state.SkipWithError("cannot size the sheet");
    return;
  }
  const double sheet_mib = static_cast<double>(w) * h * 4 / (1024.0 * 1024.0);
  const double bound = 1.3 * sheet_mib + static_cast<double>(font.st_size) / 1048576.0 + 20.0;
  state.counters["sheet_mib"] = sheet_mib;
  state.counters["peak_mib"] = median(peaks);
  state.counters["bound_mib"] = bound;
  state.counters["peak_per_bound"] = median(peaks) / bound;
}
BENCHMARK(BM_PeakMemory)
    ->ArgNames({"lines", "px"})
    ->Args({1000, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The encoder settings for the sheet's PNG: zlib level and row filter, bands
// on threads, and level 1 through the fast deflater against zlib's, on the
// 10-line sheet at 100 px. Reports the file size beside the time.
void BM_EncodeSheet(benchmark::State& state) {
  static std::vector<unsigned char> font_bytes = [] {
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(GLYPHWICK_FONT_TTF, "rb")) {
      unsigned char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
      }
      std::fclose(f);
    }
    return bytes;
  }();
  FontRenderer font(font_bytes.data(), static_cast<uint32_t>(font_bytes.size()), 0);
  RgbImagePtr sheet = make_sheet(font, make_text(0, 10), 100, false, false, kSheetBackgroundColor);
  if (!sheet) {
    state.SkipWithError("no sheet");
    return;
  }
  pngout::Encoding encoding;
  encoding.zlib_level = static_cast<int>(state.range(0));
  encoding.sub_filter = state.range(1) != 0;
  encoding.zlib_strategy = static_cast<int>(state.range(2));
  encoding.threads = static_cast<unsigned>(state.range(3));
  encoding.fast_deflate = state.range(4) != 0;
  if (encoding.fast_deflate && !pngout::fast_deflate_available()) {
    state.SkipWithError("built without the fast deflater");
    return;
  }
  const unsigned char* pixels = sheet->pixels();
  long bytes = 0;
  for (auto _ : state) {
    std::FILE* out = std::tmpfile();
    std::string error;
    if (!out || !pngout::write_png(out, pixels, sheet->w(), sheet->h(), {}, encoding,
                                      &error)) {
      state.SkipWithError("encoding failed");
      if (out) std::fclose(out);
      break;
    }
    bytes = std::ftell(out);
    std::fclose(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeSheet)
    ->ArgNames({"level", "sub", "strategy", "threads", "fast"})
    ->ArgsProduct({{1, 6}, {0, 1}, {0, 3}, {1}, {0}})
    ->Args({1, 0, 0, 4, 0})
    ->Args({1, 0, 0, 8, 0})
    ->Args({1, 0, 0, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int rc = bench_busy::run_benchmarks(argc, argv);
  remove_temp_dirs();
  return rc;
}
