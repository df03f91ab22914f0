// The proofing panel's costs in the real window (run under a display):
//
//   xvfb-run -a -s "-screen 0 1600x1200x24" proof_bench
//
// - BM_LiveKeystroke: with Live on, a key typed into a text of ten
//   60-character lines at 40 px, to the new sheet drawn on the server.
// - BM_AxisSliderStep: one step of the weight slider of a variable font,
//   the same text, to the new sheet drawn; its rate is the slider's
//   updates per second.
// - BM_WaterfallVsLargest: one 60-character line as a waterfall of seven
//   sizes (8 to 48) against the largest size alone, taking turns; the
//   counter `ratio` is the median of the per-pair ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Slider.H>

#include "app/WMain.h"
#include "app/proof_panel.h"
#include "app/startup.h"
#include "render/FontRenderer.h"
#include "sheet/request.h"

#include <FL/x.H>

namespace {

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

// A window of its own, its settings in a folder of its own.
struct Bench {
  std::string folder;
  std::unique_ptr<WMain> wm;
  explicit Bench(const char* font) {
    char name[] = "/tmp/glyphwick-bench-XXXXXX";
    folder = mkdtemp(name) ? name : "/tmp";
    setenv("LOCALAPPDATA", folder.c_str(), 1);
    InitLocale();
    InitToolkitDefaults();
    wm = std::make_unique<WMain>();
    wm->OpenFont(font, 0);
    wm->inpText->value(ten_lines().c_str());
    wm->proofPanel->set_live(true);
    wm->btnRender->do_callback();
    settle();
  }
  ~Bench() {
    wm.reset();
    Fl::check();
    std::string cmd = "rm -rf '" + folder + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  // Runs the event loop until the sheet on show is a new one, then until
  // the server has drawn it.
  bool wait_for_new_sheet(const RgbImage* before, const std::string& text_before) {
    for (int i = 0; i < 100000; ++i) {
      Fl::wait(0.001);
      if (wm->sheet != before || wm->shown.text != text_before) break;
    }
    settle();
    return wm->sheet != before || wm->shown.text != text_before;
  }
  static void settle() {
    Fl::flush();
    if (fl_display) XSync(fl_display, False);
  }
};

double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_LiveKeystroke(benchmark::State& state) {
  fl_open_display();
  if (!fl_display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Bench b(GLYPHWICK_FONT_TTF);
  b.wm->inpText->take_focus();
  b.wm->inpText->position(0);
  const char* keys[] = {"x", "y"};
  int k = 0;
  for (auto _ : state) {
    const RgbImage* before = b.wm->sheet;
    const std::string text = b.wm->shown.text;
    // Alternately type a letter and take it back, so the text stays its size.
    if (k++ % 2 == 0) {
      Fl::e_keysym = keys[0][0];
      Fl::e_text = const_cast<char*>(keys[0]);
      Fl::e_length = 1;
    } else {
      Fl::e_keysym = FL_BackSpace;
      Fl::e_text = const_cast<char*>("");
      Fl::e_length = 0;
    }
    Fl::handle(FL_KEYBOARD, b.wm->window);
    if (!b.wait_for_new_sheet(before, text)) {
      state.SkipWithError("no new sheet");
      return;
    }
  }
  state.counters["sheet_w"] = b.wm->sheet ? b.wm->sheet->w() : 0;
  state.counters["sheet_h"] = b.wm->sheet ? b.wm->sheet->h() : 0;
}
BENCHMARK(BM_LiveKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AxisSliderStep(benchmark::State& state) {
  fl_open_display();
  if (!fl_display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Bench b(GLYPHWICK_FONT_VARIABLE);
  ProofPanel& p = *b.wm->proofPanel;
  size_t axis = p.axis_count();
  for (size_t i = 0; i < p.axis_count(); ++i)
    if (p.axis(i).tag == "wght") axis = i;
  if (axis == p.axis_count()) {
    state.SkipWithError("no weight axis");
    return;
  }
  double v = 400;
  for (auto _ : state) {
    const RgbImage* before = b.wm->sheet;
    v = v >= 800 ? 400 : v + 10;
    p.sliders[axis]->value(v);
    p.sliders[axis]->do_callback();
    if (!b.wait_for_new_sheet(before, b.wm->shown.text)) {
      state.SkipWithError("no new sheet");
      return;
    }
  }
  state.counters["updates_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AxisSliderStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaterfallVsLargest(benchmark::State& state) {
  std::ifstream in(GLYPHWICK_FONT_TTF, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  SheetRequest fall, largest;
  fall.text = largest.text = ten_lines().substr(0, 60);
  fall.sizes = {8, 10, 12, 16, 24, 36, 48};
  fall.size_labels = true;
  largest.sizes = {48};
  using clock = std::chrono::steady_clock;
  std::vector<double> ratio, fall_s, largest_s;
  bool fall_first = true;
  for (auto _ : state) {
    double t[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      const bool is_fall = (side == 0) == fall_first;
      SheetPlan plan;
      const auto t0 = clock::now();
      RgbImagePtr picture = make_picture(font, &plan, is_fall ? fall : largest, 0x202020FF);
      benchmark::DoNotOptimize(picture.get());
      t[is_fall ? 0 : 1] = std::chrono::duration<double>(clock::now() - t0).count();
    }
    fall_first = !fall_first;
    fall_s.push_back(t[0]);
    largest_s.push_back(t[1]);
    ratio.push_back(t[0] / t[1]);
  }
  state.counters["waterfall_ms"] = median_of(fall_s) * 1e3;
  state.counters["largest_ms"] = median_of(largest_s) * 1e3;
  state.counters["ratio"] = median_of(ratio);
}
BENCHMARK(BM_WaterfallVsLargest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
