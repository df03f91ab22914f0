// The window's own font remembered between starts: taken back only for the
// same question while the font file that won is unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "app/ui_font_memo.h"
#include "platform/platform.h"
#include "test_helpers.h"

namespace {

using testing_helpers::read_bytes;
using testing_helpers::TempDir;
using testing_helpers::write_bytes;

struct MemoCase {
  const char* why;
  // Between remembering "Tahoma", 0x09 -> "Font Family" (font.ttf) and asking.
  std::function<void(const TempDir&)> meanwhile;
  const char* preferred;
  unsigned language;
  const char* expected;
};

const MemoCase kMemoCases[] = {
    {"Kept", [](const TempDir&) {}, "Tahoma", 0x09, "Font Family"},
    {"OtherSublanguage", [](const TempDir&) {}, "Tahoma", 0x409, "Font Family"},
    {"OtherPreferredFont", [](const TempDir&) {}, "Meiryo", 0x09, ""},
    {"OtherLanguage", [](const TempDir&) {}, "Tahoma", 0x11, ""},
    {"FontRewritten",
     [](const TempDir& d) { write_bytes(d.file("font.ttf"), "other bytes, other size"); },
     "Tahoma", 0x09, ""},
    {"FontRemoved", [](const TempDir& d) { unlink(d.file("font.ttf").c_str()); }, "Tahoma", 0x09,
     ""},
    {"RecordCut",
     [](const TempDir& d) {
       const std::string whole = read_bytes(d.file(kUiFontMemoName));
       write_bytes(d.file(kUiFontMemoName), whole.substr(0, whole.size() - 4));
     },
     "Tahoma", 0x09, ""},
    {"RecordGone", [](const TempDir& d) { unlink(d.file(kUiFontMemoName).c_str()); }, "Tahoma",
     0x09, ""},
};

class UiFontMemo : public testing::TestWithParam<MemoCase> {};

TEST_P(UiFontMemo, Answers) {
  const MemoCase& c = GetParam();
  TempDir dir;
  write_bytes(dir.file("font.ttf"), "font bytes");
  remember_ui_font(dir.path(), "Tahoma", 0x09, {"Font Family", dir.file("font.ttf")});
  c.meanwhile(dir);
  EXPECT_EQ(remembered_ui_font(dir.path(), c.preferred, c.language), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UiFontMemo, testing::ValuesIn(kMemoCases),
                         [](const testing::TestParamInfo<MemoCase>& info) {
                           return std::string(info.param.why);
                         });

// Nothing is recorded for a choice without a font file, or in a folder
// that is not there; the record is replaced whole, leaving no part behind.
TEST(UiFontMemoRecord, WrittenOnlyForAWholeChoice) {
  TempDir dir;
  write_bytes(dir.file("font.ttf"), "font bytes");
  remember_ui_font(dir.path(), "Tahoma", 0x09, {"Font Family", ""});
  remember_ui_font(dir.path(), "Tahoma", 0x09, {"", dir.file("font.ttf")});
  remember_ui_font(dir.path(), "Tahoma", 0x09, {"Font Family", dir.file("absent.ttf")});
  EXPECT_FALSE(platform::path_exists(dir.file(kUiFontMemoName).c_str()));
  remember_ui_font(dir.file("no-such-folder"), "Tahoma", 0x09,
                   {"Font Family", dir.file("font.ttf")});
  remember_ui_font(dir.path(), "Tahoma", 0x09, {"First", dir.file("font.ttf")});
  remember_ui_font(dir.path(), "Tahoma", 0x09, {"Second", dir.file("font.ttf")});
  EXPECT_EQ(remembered_ui_font(dir.path(), "Tahoma", 0x09), "Second");
  EXPECT_EQ(dir.entries().size(), 2u) << "font.ttf and the record alone";
}

}  // namespace
