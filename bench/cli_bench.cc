// Whole-process time of glyphwick-sheet against HarfBuzz's hb-view drawing
// the same ten lines with the same font at the same pixel size into a PNG,
// spawned side by side in each iteration so that both see the same machine
// state; and the PNG encoder settings the sheet renderer chooses between.
//
//   bench/cli_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "pngout/png_out.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"

extern char** environ;

namespace {

const char kTenLines[] =
    "The quick brown fox jumps over the lazy dog.\n"
    "Pack my box with five dozen liquor jugs!\n"
    "Sphinx of black quartz, judge my vow.\n"
    "How vexingly quick daft zebras jump;\n"
    "0123456789 +-*/= ()[]{} <> @#$%&\n"
    "AVAT WAVE Tyrolean LTA fi fl ffi\n"
    "Jackdaws love my big sphinx of quartz.\n"
    "Waltz, bad nymph, for quick jigs vex.\n"
    "Glib jocks quiz nymph to vex dwarf.\n"
    "The five boxing wizards jump quickly.\n";

// Where both programs write their PNG: a disk folder, where the sheet
// renderer's flush before its rename costs a disk write that hb-view does
// not make, or a folder in memory, where only the computing counts.
enum Target { kDisk = 0, kMemory = 1 };

std::string make_dir(const char* pattern) {
  std::vector<char> name(pattern, pattern + std::strlen(pattern) + 1);
  const char* made = mkdtemp(name.data());
  return made ? made : "/tmp";
}

std::string temp_dir(int target = kDisk) {
  static std::string disk = [] {
    std::string d = make_dir("/tmp/glyphwick-cli-bench-XXXXXX");
    std::ofstream(d + "/ten.txt") << kTenLines;
    return d;
  }();
  static std::string memory = make_dir("/dev/shm/glyphwick-cli-bench-XXXXXX");
  return target == kMemory ? memory : disk;
}

// Runs a program to its end with its output streams silenced; the exit
// status, or -1 when it could not be started.
int run(const std::vector<std::string>& args) {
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
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> sheet_command(int size, int target) {
  return {GLYPHWICK_SHEET_BIN, GLYPHWICK_FONT_TTF, "-f", temp_dir() + "/ten.txt",
          "-s", std::to_string(size), "-o", temp_dir(target) + "/sheet.png"};
}

std::vector<std::string> hbview_command(int size, int target) {
  return {"hb-view", "--font-size=" + std::to_string(size), "--font-file=" GLYPHWICK_FONT_TTF,
          "--text-file=" + temp_dir() + "/ten.txt", "--output-format=png",
          "--output-file=" + temp_dir(target) + "/hb.png"};
}

double seconds_of(const std::vector<std::string>& command, benchmark::State& state) {
  auto start = std::chrono::steady_clock::now();
  int rc = run(command);
  auto end = std::chrono::steady_clock::now();
  if (rc != 0) state.SkipWithError((command[0] + " failed").c_str());
  return std::chrono::duration<double>(end - start).count();
}

// Both programs in every iteration, in alternating order so that neither
// always runs on a warm cache left by the other. The reported time is the
// pair's; the counters give each program's mean and the ratio.
void BM_SheetVersusHbView(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int target = static_cast<int>(state.range(1));
  double sheet = 0, hb = 0;
  bool sheet_first = true;
  for (auto _ : state) {
    if (sheet_first) {
      sheet += seconds_of(sheet_command(size, target), state);
      hb += seconds_of(hbview_command(size, target), state);
    } else {
      hb += seconds_of(hbview_command(size, target), state);
      sheet += seconds_of(sheet_command(size, target), state);
    }
    sheet_first = !sheet_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sheet_ms"] = 1000.0 * sheet / n;
  state.counters["hbview_ms"] = 1000.0 * hb / n;
  state.counters["ratio"] = hb > 0 ? sheet / hb : 0;
}
BENCHMARK(BM_SheetVersusHbView)
    ->ArgNames({"px", "memory"})
    ->ArgsProduct({{40, 100}, {kDisk, kMemory}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The encoder settings for the sheet's PNG: zlib level and row filter, on
// the 10-line sheet at 100 px. Reports the file size beside the time.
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
  RgbImagePtr sheet = make_sheet(font, kTenLines, 100, false, false, kSheetBackgroundColor);
  if (!sheet) {
    state.SkipWithError("no sheet");
    return;
  }
  pngout::Encoding encoding;
  encoding.zlib_level = static_cast<int>(state.range(0));
  encoding.sub_filter = state.range(1) != 0;
  encoding.zlib_strategy = static_cast<int>(state.range(2));
  encoding.threads = static_cast<unsigned>(state.range(3));
  const unsigned char* pixels = reinterpret_cast<const unsigned char*>(sheet->array);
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
    ->ArgNames({"level", "sub", "strategy", "threads"})
    ->ArgsProduct({{1, 6}, {0, 1}, {0, 3}, {1}})
    ->Args({1, 0, 0, 4})
    ->Args({1, 0, 0, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
