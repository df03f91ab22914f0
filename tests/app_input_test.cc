// What reaches the window's widgets from outside: pastes and drops into the
// text field that end inside a character or hold bytes that are no UTF-8,
// a saved text that does, and names of any length in the info box. The real
// window on the test run's X display; pastes arrive as the toolkit delivers
// them (a paste event with the text). The sanitizer build reports the
// toolkit's reads past a cut character; here the field must hold valid
// UTF-8, cut where the text was cut.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

#include "app/WMain.h"
#include "app/startup.h"
#include "render/FontRenderer.h"
#include "test_helpers.h"
#include "textutil/bounded.h"
#include "textutil/text.h"

namespace {

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    InitLocale();
    InitToolkitDefaults();
  }
};
testing::Environment* const toolkit_environment =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

class InputTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.ok()); }
  void TearDown() override {
    wm.reset();
    Fl::check();
  }
  void Start() {
    wm = std::make_unique<WMain>();
    Pump();
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) Fl::check();
    Fl::flush();
  }
  // A paste or drop of `text` delivered to `widget` as the toolkit does.
  static int Paste(Fl_Widget* widget, const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    Fl::e_text = copy.data();
    Fl::e_length = static_cast<int>(text.size());
    const int handled = widget->handle(FL_PASTE);
    Fl::e_text = nullptr;
    Fl::e_length = 0;
    Pump();
    return handled;
  }
  std::string Field() const { return wm->inpText->value(); }

  testing_helpers::SettingsHome home;
  std::unique_ptr<WMain> wm;
};

// A text of `n` bytes of mixed scripts, whole characters.
std::string mixed(size_t n) {
  const char* pieces[] = {"a", "\xC3\xA4", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80", " "};
  std::string out;
  for (size_t i = 0; out.size() < n; ++i) out += pieces[i % 5];
  out.resize(whole_character_prefix(out.data(), out.size(), n));
  return out;
}

// The field's size: the toolkit's default, which the window keeps.
constexpr size_t kFieldBytes = 32767;

// `text` as the empty field takes it: cut at a whole character to its size.
std::string fitted(const std::string& text) {
  return text.substr(0, whole_character_prefix(text.data(), text.size(), kFieldBytes));
}

struct PasteCase {
  const char* name;
  std::string (*text)();
  std::string (*expected)();  // what the empty field then holds
};

const PasteCase kPasteCases[] = {
    {"CutAfterAbc", [] { return std::string("abc\xF0"); }, [] { return std::string("abc"); }},
    {"LoneLeadByte", [] { return std::string("\xF0"); }, [] { return std::string(); }},
    {"CutThreeOfFour", [] { return std::string("x\xF0\x9F\x98"); },
     [] { return std::string("x"); }},
    {"InvalidInside", [] { return std::string("a\xFF" "b\xC0\xAF" "c"); },
     [] { return std::string("a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c"); }},
    {"StrayTail", [] { return std::string("\x80\x80ok"); },
     [] { return std::string("\xEF\xBF\xBD\xEF\xBF\xBDok"); }},
    // Long pastes whose last emoji is cut by one, two and three bytes.
    {"Long32769", [] { return mixed(32768) + "\xF0"; }, [] { return fitted(mixed(32768)); }},
    {"Long32770", [] { return mixed(32768) + "\xF0\x9F"; }, [] { return fitted(mixed(32768)); }},
    {"Long32771", [] { return mixed(32768) + "\xF0\x9F\x98"; }, [] { return fitted(mixed(32768)); }},
};

class PasteTest : public InputTest, public testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTest, FieldHoldsValidText) {
  Start();
  ASSERT_EQ(static_cast<size_t>(wm->inpText->maximum_size()), kFieldBytes);
  wm->inpText->value("");
  const std::string text = GetParam().text();
  EXPECT_EQ(Paste(wm->inpText, text), 1);
  const std::string field = Field();
  EXPECT_TRUE(is_valid_utf8(field.data(), field.size()));
  const std::string expected = GetParam().expected();
  EXPECT_EQ(field.size(), expected.size());
  EXPECT_TRUE(field == expected);
  // Undo and redo after it stay within the text.
  wm->inpText->undo();
  Pump();
  EXPECT_TRUE(is_valid_utf8(wm->inpText->value(), std::strlen(wm->inpText->value())));
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteTest, testing::ValuesIn(kPasteCases),
                         [](const testing::TestParamInfo<PasteCase>& i) {
                           return std::string(i.param.name);
                         });

// A paste into a field that is nearly full is cut to the room left, at a
// whole character, and the user is told.
TEST_F(InputTest, PasteIntoAFullFieldIsCutAtAWholeCharacter) {
  Start();
  const int room = 3;
  const std::string start(static_cast<size_t>(wm->inpText->maximum_size() - room), 'x');
  wm->inpText->value(start.c_str());
  wm->inpText->position(wm->inpText->size());
  EXPECT_EQ(Paste(wm->inpText, "\xC3\xA4\xF0\x9F\x98\x80"), 1);  // 2 + 4 bytes
  const std::string field = Field();
  EXPECT_EQ(field, start + "\xC3\xA4");
  EXPECT_TRUE(is_valid_utf8(field.data(), field.size()));
}

// A saved text that ends inside a character (or holds bytes that are no
// UTF-8) comes back valid and cut at its last whole character.
TEST_F(InputTest, SavedTextIsMadeValidAtStart) {
  Start();
  wm->inpText->value("saved \xE6\xBC\xA2 text\xE6\xBC");
  wm->window->do_callback();
  Pump();
  wm.reset();
  Start();
  EXPECT_STREQ(wm->inpText->value(), "saved \xE6\xBC\xA2 text");
}

// Dropped names of any length: the info box quotes a bounded part, and
// the window goes on (a name of about 256 KB could not be drawn).
TEST_F(InputTest, LongDroppedNamesAreQuotedBounded) {
  Start();
  for (size_t length : {200u, 5000u, 270000u, 1000000u}) {
    std::string name = "/tmp/";
    for (size_t i = 0; i < length; ++i) name += i % 7 == 6 ? "\xC3\xA4" : "n";
    EXPECT_EQ(Paste(wm->viewer, name), 1);
    const std::string label = wm->boxFontInfo->label();
    EXPECT_LT(label.size(), 400u) << length;
    EXPECT_NE(label.find("..."), std::string::npos) << label;
    // "no such file", or for the longer ones "file name too long".
    EXPECT_EQ(label.find("cannot read n"), 0u) << label.substr(0, 200);
    EXPECT_TRUE(is_valid_utf8(label.data(), label.size()));
    EXPECT_TRUE(wm->window->shown());
  }
}

// A big file that is no font, dropped on the preview, is refused from its
// first bytes: the font stays, the box says why, and the file is not read
// (the window's peak memory does not grow by the file's size).
TEST_F(InputTest, BigNonFontDropIsRefusedUnread) {
  Start();
  ASSERT_EQ(Paste(wm->viewer, testing_helpers::ttf_font()), 1);
  FontRenderer* font = wm->fontRenderer;
  ASSERT_NE(font, nullptr);
  const std::string path = home.root() + "/movie.ttf";
  testing_helpers::write_bytes(path, "");
  std::filesystem::resize_file(path, uintmax_t{3900} << 20);  // sparse: no disk used
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(Paste(wm->viewer, path), 1);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(wm->fontRenderer, font);
  EXPECT_STREQ(wm->boxFontInfo->label(), "movie.ttf is not a font file");
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L << 10);  // KiB
}

}  // namespace
