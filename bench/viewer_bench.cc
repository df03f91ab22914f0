// The viewer's cost per redraw (for a pointer move, and in full) and per
// wheel step, with the view 800 x 300
// at 1x and at 32x over sheets of every shape: background, rulers, the
// visible part scaled, the bars, the readout, and the copy of the window's
// back buffer to the screen, finished on the server (XSync). The cost must
// follow the view's size, not the sheet's. Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1200x24" viewer_bench
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "bench/mapped_window.h"
#include "imgkit/rgbimg.h"
#include "viewer/Fl_RenderViewer.h"

// Last: Xlib's macros would break the headers above.
#include <FL/x.H>

namespace {

// An opaque sheet with a value that changes from pixel to pixel, like text
// on a plain background.
RgbImage* sheet(int w, int h) {
  RgbImage* img = rgbimg_create(w, h, 4, 0x202020ff);
  unsigned char* p = img->pixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 4) {
      p[0] = static_cast<unsigned char>(x * 7 + y);
      p[1] = static_cast<unsigned char>(y * 5);
      p[2] = static_cast<unsigned char>(x ^ y);
    }
  return img;
}

// Counts the viewer's finished draws, to show each iteration drew once.
struct DrawCounter : Fl_RenderViewerNotifier {
  long draws = 0;
  void OnMouseMove(Fl_RenderViewer*, int, int, int) override {}
  void OnMouseClick(Fl_RenderViewer*, int, int, int) override {}
  void OnKeyPressed(Fl_RenderViewer*, unsigned short, int, int, int) override {}
  void OnDropText(Fl_RenderViewer*, const char*) override {}
  void OnDrawComplete() override { ++draws; }
};

// The widget around an 800 x 300 view with both bars.
constexpr int kWidgetW = 800 + kViewerRuler + kViewerBar;
constexpr int kWidgetH = 300 + kViewerRuler + kViewerBar + kViewerReadout;

// What one iteration does: the pointer moves (the painted view's display
// copy is reused), the background changes (the view is painted and handed
// to the toolkit again: a full redraw), or one wheel notch scrolls (down,
// then up again).
enum class Step { move, full, wheel };

// Arguments: sheet width, sheet height, zoom.
void run(benchmark::State& state, Step what) {
  fl_open_display();
  if (!fl_display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Fl_Double_Window window(0, 0, kWidgetW, kWidgetH);
  Fl_RenderViewer* viewer = new Fl_RenderViewer(0, 0, kWidgetW, kWidgetH);
  window.end();
  viewer->setimage(sheet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  viewer->zoom_about(static_cast<int>(state.range(2)), 0, 0);
  // Far from the sheet's start, where coordinates pass 16 bits.
  viewer->scroll_to(viewer->view().max_scroll_x() / 2, viewer->view().max_scroll_y() / 2);
  if (!bench_window::show_until_viewable(window)) {
    state.SkipWithError("the window was not mapped");
    return;
  }
  Fl::check();
  const ViewerRect v = viewer->view().layout().view;
  if (v.w != 800 || v.h != 300) state.SkipWithError("the view is not 800 x 300");

  DrawCounter counter;
  viewer->notifier = &counter;
  int step = 0;
  for (auto _ : state) {
    // The pointer over the sheet, so that the readout names a pixel.
    Fl::e_x = v.x + 40 + step % 700;
    Fl::e_y = v.y + 40 + (step * 3) % 200;
    Fl::e_dx = 0;
    Fl::e_dy = step % 2 == 0 ? 1 : -1;
    Fl::e_state = 0;
    ++step;
    if (what == Step::full) viewer->color(step % 2 ? 0x33333300 : 0x34343400);
    viewer->handle(what == Step::wheel ? FL_MOUSEWHEEL : FL_MOVE);
    Fl::flush();
    XSync(fl_display, False);
  }
  state.counters["draws_per_iteration"] = benchmark::Counter(
      static_cast<double>(counter.draws) / static_cast<double>(state.iterations()));
  viewer->notifier = nullptr;
  window.hide();
  Fl::check();
}

void BM_ViewerRedraw(benchmark::State& state) {
  run(state, Step::move);
}
void BM_ViewerFullRedraw(benchmark::State& state) {
  run(state, Step::full);
}
void BM_ViewerWheelStep(benchmark::State& state) {
  run(state, Step::wheel);
}

// The first draw of a new sheet, as a Render ends with it: the sheet made
// by Render at 100 px for ten lines is 3144 x 1600, of which the main
// window's viewer shows 784 x 283. Making the sheet is not timed.
void BM_ViewerFirstDraw(benchmark::State& state) {
  fl_open_display();
  if (!fl_display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Fl_Double_Window window(0, 0, 800, 317);
  Fl_RenderViewer* viewer = new Fl_RenderViewer(0, 0, 800, 317);
  window.end();
  window.show();
  for (int i = 0; i < 100; ++i) Fl::wait(0.01);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    RgbImage* img = sheet(w, h);
    state.ResumeTiming();
    viewer->setimage(img);
    Fl::flush();
    XSync(fl_display, False);
  }
  window.hide();
  Fl::check();
}

BENCHMARK(BM_ViewerFirstDraw)
    ->Args({3144, 1600})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

void sheets(benchmark::internal::Benchmark* b) {
  for (int zoom : {1, 32}) {
    b->Args({2000, 1400, zoom});
    b->Args({60000, 1000, zoom});
    b->Args({1000, 60000, zoom});
  }
}

BENCHMARK(BM_ViewerRedraw)->Apply(sheets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerFullRedraw)->Apply(sheets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerWheelStep)->Apply(sheets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
