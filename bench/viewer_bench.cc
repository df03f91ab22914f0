// One full redraw of the viewer holding a 2000 x 1400 sheet, as every
// pointer move over it causes: background, rulers, the sheet from its cached
// display copy, the readout, and the copy of the window's back buffer to the
// screen, finished on the server (XSync). Needs a display:
//   xvfb-run -a -s "-screen 0 2400x1800x24" viewer_bench
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "imgkit/rgbimg.h"
#include "viewer/Fl_RenderViewer.h"

// Last: Xlib's macros would break the headers above.
#include <FL/x.H>

namespace {

// An opaque sheet with a value that changes from pixel to pixel, like text
// on a plain background.
Fl_RGB_Image* sheet(int w, int h) {
  Fl_RGB_Image* img = rgbimg_create(w, h, 4, 0x202020ff);
  unsigned char* p =
      const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(img->data()[0]));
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

// Arguments: the viewer's width and height. 800 x 420 is the main window's
// viewer at its first size; 2010 x 1410 shows the whole sheet with rulers.
void BM_ViewerRedraw(benchmark::State& state) {
  fl_open_display();
  if (!fl_display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const int vw = static_cast<int>(state.range(0));
  const int vh = static_cast<int>(state.range(1));
  Fl_Double_Window window(0, 0, vw, vh);
  Fl_RenderViewer* viewer = new Fl_RenderViewer(0, 0, vw, vh);
  window.end();
  viewer->setimage(sheet(2000, 1400));
  window.show();
  // Drawing into a window the server has not mapped yet costs nothing.
  XWindowAttributes attributes{};
  for (int i = 0; i < 200; ++i) {
    Fl::wait(0.01);
    XGetWindowAttributes(fl_display, fl_xid(&window), &attributes);
    if (attributes.map_state == IsViewable) break;
  }
  if (attributes.map_state != IsViewable) {
    state.SkipWithError("the window was not mapped");
    return;
  }
  Fl::check();
  // The first draw makes the sheet's display copy; later ones reuse it.
  viewer->redraw();
  Fl::flush();
  XSync(fl_display, False);

  DrawCounter counter;
  viewer->notifier = &counter;
  int step = 0;
  for (auto _ : state) {
    // The pointer moves over the sheet, so the readout is drawn every time.
    Fl::e_x = 40 + step % (vw - 80);
    Fl::e_y = 40 + (step * 3) % (vh - 80);
    ++step;
    viewer->redraw();
    Fl::flush();
    XSync(fl_display, False);
  }
  state.counters["draws_per_iteration"] = benchmark::Counter(
      static_cast<double>(counter.draws) / static_cast<double>(state.iterations()));
  viewer->notifier = nullptr;
  window.hide();
  Fl::check();
}

BENCHMARK(BM_ViewerRedraw)
    ->Args({800, 420})
    ->Args({2010, 1410})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
