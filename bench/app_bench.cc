// The window shell's costs: the Render command's composition of a sheet of
// ten 60-character lines (both phases, headless), the same Render with the
// viewer's first draw of the new sheet against the composition alone, and
// the time from starting the program to its window being mapped. The last
// two need a display (--busy-all keeps every other core busy meanwhile):
//
//   xvfb-run -a -s "-screen 0 1600x1200x24" app_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "bench/busy.h"
#include "bench/mapped_window.h"
#include "imgkit/rgbimg.h"
#include "imgkit/team_openmp.h"
#include "viewer/Fl_RenderViewer.h"

// Last: Xlib's macros would break the headers above.
#include <FL/x.H>
#include "render/FontRenderer.h"
#include "sheet/sheet.h"

namespace {

std::vector<unsigned char> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// Ten lines of exactly 60 characters, each a little different.
std::string ten_lines() {
  const std::string base = "The quick brown fox jumps over the lazy dog; 0123456789 AVWy";
  std::string text;
  for (int i = 0; i < 10; ++i) {
    std::string line = base.substr(i) + base.substr(0, i);
    text += line.substr(0, 60);
    if (i < 9) text += '\n';
  }
  return text;
}

// Both phases as the Render command runs them, then the sheet's release
// (which the viewer does when the next sheet arrives). Argument: pixel size.
void BM_ComposeSheet(benchmark::State& state) {
  std::vector<unsigned char> bytes = read_file(GLYPHWICK_FONT_TTF);
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  if (!font.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  const std::string text = ten_lines();
  const int size = static_cast<int>(state.range(0));
  int w = 0, h = 0;
  for (auto _ : state) {
    SheetLines lines = make_sheet_lines(font, text, size, false, false);
    RgbImagePtr sheet = compose_sheet(lines, kSheetBackgroundColor);
    if (!sheet) {
      state.SkipWithError("no sheet");
      return;
    }
    w = sheet->w();
    h = sheet->h();
    benchmark::DoNotOptimize(sheet->pixels());
  }
  state.counters["sheet_w"] = w;
  state.counters["sheet_h"] = h;
}
BENCHMARK(BM_ComposeSheet)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond);

double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Render as the window runs it, up to the viewer's first draw of the new
// sheet finished on the server (the previous sheet released first, as the
// window does), against the composition alone (both phases and the
// release), taking turns at going first. The viewer's view is the
// window's first size, 800 x 317. Argument: pixel size. The counters give
// each one's median and the median of the per-pair ratios.
void BM_RenderWithFirstDraw(benchmark::State& state) {
  fl_open_display();
  if (!fl_display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  std::vector<unsigned char> bytes = read_file(GLYPHWICK_FONT_TTF);
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  const std::string text = ten_lines();
  const int size = static_cast<int>(state.range(0));
  constexpr int kW = 800 + kViewerRuler + kViewerBar;
  constexpr int kH = 317 + kViewerRuler + kViewerBar + kViewerReadout;
  Fl_Double_Window window(0, 0, kW, kH);
  Fl_RenderViewer* viewer = new Fl_RenderViewer(0, 0, kW, kH);
  window.end();
  if (!bench_window::show_until_viewable(window) || !font.loaded()) {
    state.SkipWithError("the window was not mapped, or the font did not load");
    return;
  }
  using clock = std::chrono::steady_clock;
  std::vector<double> render, compose, ratio;
  bool render_first = true;
  for (auto _ : state) {
    double r = 0, c = 0;
    for (int side = 0; side < 2; ++side) {
      const auto t0 = clock::now();
      SheetLines lines = make_sheet_lines(font, text, size, false, false);
      if ((side == 0) == render_first) {
        viewer->discardimage();
        RgbImagePtr sheet = compose_sheet(lines, kSheetBackgroundColor);
        viewer->setimage(sheet.release());
        Fl::flush();
        XSync(fl_display, False);
        r = std::chrono::duration<double>(clock::now() - t0).count();
      } else {
        RgbImagePtr sheet = compose_sheet(lines, kSheetBackgroundColor);
        benchmark::DoNotOptimize(sheet.get());
        sheet.reset();
        c = std::chrono::duration<double>(clock::now() - t0).count();
      }
    }
    render_first = !render_first;
    render.push_back(r);
    compose.push_back(c);
    ratio.push_back(c > 0 ? r / c : 0);
    state.SetIterationTime(r);
  }
  state.counters["render_ms"] = 1000 * median_of(render);
  state.counters["compose_ms"] = 1000 * median_of(compose);
  state.counters["ratio"] = median_of(ratio);
  window.hide();
  Fl::check();
}
BENCHMARK(BM_RenderWithFirstDraw)
    ->Arg(40)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Is this the program's main window? Its instance name is the window class
// (the toolkit capitalises the class name part).
bool is_glyphwick_window(Display* display, Window window) {
  XClassHint hint;
  if (!XGetClassHint(display, window, &hint)) return false;
  bool match = hint.res_name && std::strcmp(hint.res_name, "glphwck") == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// From fork and exec of the program to the MapNotify of its window; the
// process is ended after each iteration. The settings file exists from the
// first iteration on, as it does on every start but the very first.
void BM_StartToWindowMapped(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  char dir[] = "/tmp/glyphwick-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no scratch folder");
    XCloseDisplay(display);
    return;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
      setenv("LOCALAPPDATA", dir, 1);
      execl(GLYPHWICK_BIN, GLYPHWICK_BIN, static_cast<char*>(nullptr));
      _exit(127);
    }
    bool mapped = false;
    while (!mapped) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) mapped = is_glyphwick_window(display, event.xmap.window);
    }
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  XCloseDisplay(display);
  std::string cleanup = std::string("rm -rf ") + dir;
  if (std::system(cleanup.c_str()) != 0) state.SkipWithError("scratch folder left behind");
}
BENCHMARK(BM_StartToWindowMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  // The window's teams of threads, as its main installs them.
  imgkit_team::install(imgkit_team::openmp_runner());
  // --busy-all: every core but one runs a busy loop while the benchmarks run.
  return bench_busy::run_benchmarks(argc, argv);
}
