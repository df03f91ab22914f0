// Soak test of the real main window: a few thousand commands of every kind
// in random order, each followed by the toolkit's own redraw: Render with
// random text (mixed scripts, long lines, only newlines, invalid UTF-8) at
// random sizes (0, negative, 101, 100000 among them), the B and I toggles,
// drops of real fonts, broken fonts, folders, missing files and plain text,
// and resizes. Afterwards the window must still work, the process must hold
// no more memory than after the first hundred commands (within a margin),
// and closing must leave a settings file that restores what was saved.
//
// The generator is seeded (GLYPHWICK_SOAK_SEED picks the seed; otherwise it
// comes from the clock) and the seed is printed at the start and with every
// failure.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Value_Input.H>

#include "app/WMain.h"
#include "app/startup.h"
#include "inifile/inifile.h"
#include "settings/ConfigStore.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Commands in all; the sanitizers make every one several times slower.
constexpr int kCommands = kSanitized ? 600 : 3000;
// Memory is measured after this many commands and again at the end.
constexpr int kWarmUp = 100;
// Growth allowed between the two measurements: the allocator keeps some
// freed pages mapped, and the toolkit caches fonts and drawing state.
constexpr long kMarginBytes = 24L << 20;

long resident_bytes() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

void pump() {
  for (int i = 0; i < 3; ++i) Fl::check();
  Fl::flush();
}

// Texts for the Render command. Every line of the `wide` ones has at least
// two glyphs that are wider than a space: at a size of 100000 such a line
// measures past what a line image may hold and the run stops at once,
// whereas a line of one narrow glyph makes a line image of gigabytes.
const char* const kTexts[] = {
    "Glyphwick",
    "AVATAR To. Wij\n\nfi fl ffi",
    "\xD0\x96\xD0\xB6 \xD7\x90\xD7\x91 \xE4\xB8\xAD\xE6\x96\x87 \xE3\x81\x8B\xE3\x81\xAA \xF0\x9F\x98\x80",
    "\n\n\n",
    "\n",
    "",
    " ",
    "   \n\t\n",
    "ok\xFF\xFE\x80\x9F\xC3\x28\xE2\x82 broken",
    "\xED\xA0\x80\xED\xB0\x80 surrogates in UTF-8",
    "line one\nline two\r\nline three\n",
    ".",
    "|",
};
const char* const kWideTexts[] = {"Glyphwick", "AVATAR To.\nWWW", "MM MM\n\nHHH"};

std::string long_line(std::mt19937& rng) {
  static const char* const pieces[] = {"Lorem ipsum ", "\xD0\x96\xD0\xB8\xD0\xB2 ", "\xE4\xB8\xAD ",
                                       "AV ", "\xCE\xA9 "};
  std::string s;
  const int n = std::uniform_int_distribution<int>(20, 60)(rng);
  for (int i = 0; i < n; ++i) s += pieces[rng() % 5];
  return s;
}

std::string random_bytes(std::mt19937& rng) {
  std::string s;
  const int n = std::uniform_int_distribution<int>(1, 80)(rng);
  for (int i = 0; i < n; ++i) {
    char c = static_cast<char>(rng() & 0xFF);
    s += c ? c : '\n';
  }
  return s;
}

class Soak : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ok());
    const char* given = std::getenv("GLYPHWICK_SOAK_SEED");
    seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                 : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    rng.seed(seed);

    // Fonts to drop: the real ones, and damaged copies of one of them.
    fonts = {GLYPHWICK_FONT_TTF, GLYPHWICK_FONT_OTF, GLYPHWICK_FONT_TTC};
    const std::vector<unsigned char> bytes = testing_helpers::read_file(GLYPHWICK_FONT_TTF);
    for (size_t cut : {size_t{12}, size_t{2000}, bytes.size() / 2}) {
      std::string path = dir + "/cut" + std::to_string(cut) + ".ttf";
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), cut);
      broken.push_back(path);
    }
    std::string garbage = dir + "/garbage.otf";
    std::ofstream(garbage, std::ios::binary) << "OTTO" << std::string(3000, '\x7f');
    broken.push_back(garbage);
    std::ofstream(dir + "/empty.ttf", std::ios::binary);
    broken.push_back(dir + "/empty.ttf");
    fs::create_directory(dir + "/folder.ttf");
    others = {dir + "/folder.ttf", dir, dir + "/missing.ttf", "just some text", "http://example.invalid/a.ttf"};
  }

  void TearDown() override {
    wm.reset();
    Fl::check();
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  std::string file_uri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
      if (c == ' ' || c == '%' || c >= 0x80) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        uri += hex;
      } else {
        uri += static_cast<char>(c);
      }
    }
    return uri;
  }

  // A drop as the toolkit delivers it to the viewer: a paste event.
  void drop(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    Fl::e_text = copy.data();
    Fl::e_length = static_cast<int>(text.size());
    wm->viewer->handle(FL_PASTE);
    Fl::e_text = nullptr;
    Fl::e_length = 0;
  }

  void render(const std::string& text, double size) {
    wm->inpText->value(text.c_str());
    wm->inpFontSize->value(size);
    wm->btnRender->do_callback();
  }

  void one_command(int i) {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {  // Render
        static const double kSizes[] = {0, -5, 8, 9, 12, 40, 40.9, 100, 101, 100000};
        double size = kSizes[pick(10)];
        if (pick(3) == 0) size = std::uniform_int_distribution<int>(-50, 120)(rng);
        std::string text;
        if (size >= 1000) text = kWideTexts[pick(3)];
        else if (pick(6) == 0) text = long_line(rng);
        else if (pick(6) == 0) text = random_bytes(rng);
        else text = kTexts[pick(sizeof kTexts / sizeof *kTexts)];
        render(text, size);
        break;
      }
      case 3: {  // a toggle, as a click leaves it: flipped, then its callback
        Fl_Button* b = pick(2) ? wm->btnBold : wm->btnItalic;
        b->value(!b->value());
        b->do_callback();
        break;
      }
      case 4:
      case 5: {  // a real font, as a path or a URI, maybe with more lines
        const std::string& f = fonts[pick(static_cast<int>(fonts.size()))];
        std::string text = pick(2) ? f : file_uri(f) + (pick(2) ? "\r\n" : "\n");
        if (pick(3) == 0) text += "\n" + broken[pick(static_cast<int>(broken.size()))];
        drop(text);
        break;
      }
      case 6: {  // a broken font
        drop(broken[pick(static_cast<int>(broken.size()))]);
        break;
      }
      case 7: {  // folders, missing files, plain text and random bytes
        drop(pick(4) ? others[pick(static_cast<int>(others.size()))] : random_bytes(rng));
        break;
      }
      case 8: {  // resizes
        wm->window->resize(wm->window->x(), wm->window->y(),
                           std::uniform_int_distribution<int>(400, 1400)(rng),
                           std::uniform_int_distribution<int>(300, 1000)(rng));
        break;
      }
      default: {  // the pointer over the viewer, so that the readout draws
        Fl::e_x = wm->viewer->x() + pick(wm->viewer->w() + 40) - 20;
        Fl::e_y = wm->viewer->y() + pick(wm->viewer->h() + 40) - 20;
        wm->viewer->handle(FL_MOVE);
        break;
      }
    }
    pump();
    ASSERT_TRUE(wm->btnRender->active()) << "command " << i;
    ASSERT_TRUE(wm->window->shown()) << "command " << i;
  }

  // The same state before both memory readings: one font, one small sheet.
  void settle() {
    drop(GLYPHWICK_FONT_TTF);
    wm->btnBold->value(0);
    wm->btnItalic->value(0);
    render("Glyphwick", 40);
    pump();
  }

  // LOCALAPPDATA of the test's own, which also holds the damaged fonts.
  testing_helpers::SettingsHome home;
  const std::string dir = home.root();
  unsigned seed = 0;
  std::mt19937 rng;
  std::vector<std::string> fonts, broken, others;
  std::unique_ptr<WMain> wm;
};

TEST_F(Soak, WindowSurvivesThousandsOfCommands) {
  SCOPED_TRACE("GLYPHWICK_SOAK_SEED=" + std::to_string(seed));
  // Printed first as well: a crash prints no failure, and the seed repeats it.
  std::printf("soak: GLYPHWICK_SOAK_SEED=%u\n", seed);
  std::fflush(stdout);
  InitLocale();
  InitToolkitDefaults();
  wm = std::make_unique<WMain>();
  pump();

  long baseline = 0;
  for (int i = 0; i < kCommands; ++i) {
    if (i == kWarmUp) {
      settle();
      baseline = resident_bytes();
    }
    one_command(i);
    if (HasFatalFailure()) return;
  }
  settle();
  const long end = resident_bytes();
  std::printf("soak: %d commands, seed %u, resident %ld MB after %d, %ld MB at the end\n", kCommands,
              seed, baseline >> 20, kWarmUp, end >> 20);
  // Under AddressSanitizer freed memory waits in quarantine, so residency
  // says nothing; LeakSanitizer checks for leaks at exit instead.
  if (!kSanitized) {
    EXPECT_LE(end, baseline + kMarginBytes) << "memory grew by " << ((end - baseline) >> 20) << " MB";
  }
  ASSERT_NE(wm->sheet, nullptr);

  // Close as the user does, with a text longer than the settings file's own
  // line keeps, then the settings must hold what was saved: the whole text
  // (in the file beside the settings file), and in the settings file as
  // many whole characters of it as fit in its first 374 bytes.
  const std::string typed = long_line(rng) + long_line(rng) + long_line(rng);
  wm->inpText->value(typed.c_str());
  size_t kept = std::min<size_t>(typed.size(), 374);
  while (kept > 0 && kept < typed.size() && (static_cast<unsigned char>(typed[kept]) & 0xC0) == 0x80) --kept;
  const std::string cut = typed.substr(0, kept);
  const std::string text = typed;
  const int size = size_from_value(wm->inpFontSize->value());
  const int x = wm->window->x(), y = wm->window->y(), w = wm->window->w(), h = wm->window->h();
  wm->window->do_callback();
  pump();
  EXPECT_FALSE(wm->window->shown());
  wm.reset();

  const std::string file = home.file();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file.substr(0, file.size() - 1) + "~"));
  EXPECT_EQ(ini_read_long("WINDOW", "X", -1, file.c_str()), x);
  EXPECT_EQ(ini_read_long("WINDOW", "Y", -1, file.c_str()), y);
  EXPECT_EQ(ini_read_long("WINDOW", "W", -1, file.c_str()), w);
  EXPECT_EQ(ini_read_long("WINDOW", "H", -1, file.c_str()), h);
  EXPECT_EQ(ini_read_long("USER", "fontsize", -1, file.c_str()), size);
  char path[INI_BUFFERSIZE];
  EXPECT_EQ(ini_read_text("USER", "workingpath", "\x01missing", path, sizeof path, file.c_str()), 0);
  ConfigStore store(nullptr, "glyphwick", nullptr);
  char* restored = nullptr;
  ASSERT_TRUE(store.load_user_text(&restored));
  EXPECT_EQ(std::string(restored), text) << std::strlen(restored) << " of " << typed.size() << " bytes came back";
  delete[] restored;
  {
    // What a build that reads only the settings file gets.
    ConfigStore cut_only(nullptr, "glyphwick", nullptr);
    const std::string whole_file = cut_only.full_text_path();
    fs::rename(whole_file, whole_file + ".away");
    char* cut_back = nullptr;
    ASSERT_TRUE(cut_only.load_user_text(&cut_back));
    EXPECT_EQ(std::string(cut_back), cut);
    delete[] cut_back;
    fs::rename(whole_file + ".away", whole_file);
  }

  // A new window restores them.
  wm = std::make_unique<WMain>();
  pump();
  EXPECT_EQ(std::string(wm->inpText->value()), text);
  EXPECT_EQ(wm->inpFontSize->value(), size);
  EXPECT_EQ(wm->window->w(), w);
  EXPECT_EQ(wm->window->h(), h);
}

}  // namespace
