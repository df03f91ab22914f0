// The font-file opener both programs use: each reason a file is refused
// for, read and mapped alike; the bytes of a good file whole; and the words
// for a refusal the same in the window's drop, its watcher and
// glyphwick-sheet.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/font_session.h"
#include "render/FontRenderer.h"
#include "render/font_file.h"
#include "test_helpers.h"

namespace {

using testing_helpers::read_bytes;
using testing_helpers::write_bytes;

// The bytes of a font with the four-byte tag `from` in its table directory
// renamed `to`: the table is there, but not under the name it is read by.
std::string rename_table(std::string font, const char* from, const char* to) {
  const size_t tables = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * i;
    if (font.compare(record, 4, from) == 0) font.replace(record, 4, to);
  }
  return font;
}

struct OpenCase {
  const char* name;
  // Makes the file (or leaves it out) in `dir`; returns its path.
  std::string (*make)(const std::string& dir);
  FontFileError error;
};

const OpenCase kOpenCases[] = {
    {"Font", [](const std::string& d) {
       write_bytes(d + "/a.ttf", read_bytes(testing_helpers::serif_font()));
       return d + "/a.ttf";
     }, FontFileError::kNone},
    {"Collection", [](const std::string&) { return std::string(testing_helpers::ttc_font()); },
     FontFileError::kNone},
    {"Missing", [](const std::string& d) { return d + "/absent.ttf"; }, FontFileError::kMissing},
    {"Folder", [](const std::string& d) { return d; }, FontFileError::kNotRegular},
    {"Fifo", [](const std::string& d) {
       mkfifo((d + "/pipe.ttf").c_str(), 0600);
       return d + "/pipe.ttf";
     }, FontFileError::kNotRegular},
    {"Empty", [](const std::string& d) {
       write_bytes(d + "/e.ttf", "");
       return d + "/e.ttf";
     }, FontFileError::kEmpty},
    {"Text", [](const std::string& d) {
       write_bytes(d + "/t.ttf", "these are not the bytes of a font\n");
       return d + "/t.ttf";
     }, FontFileError::kNotAFont},
    // A half-written font: the directory is whole, the tables are not.
    {"Cut100000", [](const std::string& d) {
       write_bytes(d + "/c.ttf", read_bytes(testing_helpers::serif_font()).substr(0, 100000));
       return d + "/c.ttf";
     }, FontFileError::kCutShort},
    {"Cut3000", [](const std::string& d) {
       write_bytes(d + "/c.ttf", read_bytes(testing_helpers::serif_font()).substr(0, 3000));
       return d + "/c.ttf";
     }, FontFileError::kCutShort},
    // Cut inside the table directory, and inside the header.
    {"Cut40", [](const std::string& d) {
       write_bytes(d + "/c.ttf", read_bytes(testing_helpers::serif_font()).substr(0, 40));
       return d + "/c.ttf";
     }, FontFileError::kCutShort},
    {"Cut6", [](const std::string& d) {
       write_bytes(d + "/c.ttf", read_bytes(testing_helpers::serif_font()).substr(0, 6));
       return d + "/c.ttf";
     }, FontFileError::kCutShort},
    {"CutCollection", [](const std::string& d) {
       write_bytes(d + "/c.ttc", read_bytes(testing_helpers::ttc_font()).substr(0, 20000));
       return d + "/c.ttc";
     }, FontFileError::kCutShort},
    {"CutCff", [](const std::string& d) {
       write_bytes(d + "/c.otf", read_bytes(testing_helpers::otf_font()).substr(0, 5000));
       return d + "/c.otf";
     }, FontFileError::kCutShort},
    // Whole, but without the outlines its glyphs are drawn from.
    {"NoGlyf", [](const std::string& d) {
       write_bytes(d + "/g.ttf", rename_table(read_bytes(testing_helpers::serif_font()), "glyf", "xlyf"));
       return d + "/g.ttf";
     }, FontFileError::kDamaged},
    {"NoLoca", [](const std::string& d) {
       write_bytes(d + "/l.ttf", rename_table(read_bytes(testing_helpers::serif_font()), "loca", "xoca"));
       return d + "/l.ttf";
     }, FontFileError::kDamaged},
    {"NoCff", [](const std::string& d) {
       write_bytes(d + "/f.otf", rename_table(read_bytes(testing_helpers::otf_font()), "CFF ", "XFF "));
       return d + "/f.otf";
     }, FontFileError::kDamaged},
    // Files that no font can be: refused from their size or their first
    // bytes, without a read of the rest (sparse: no disk used).
    {"BigNoFont", [](const std::string& d) {
       write_bytes(d + "/big.ttf", "");
       std::filesystem::resize_file(d + "/big.ttf", uintmax_t{3900} << 20);
       return d + "/big.ttf";
     }, FontFileError::kNotAFont},
    {"Over4GiB", [](const std::string& d) {
       write_bytes(d + "/huge.ttf", read_bytes(testing_helpers::serif_font()));
       std::filesystem::resize_file(d + "/huge.ttf", uintmax_t{1} << 32);
       return d + "/huge.ttf";
     }, FontFileError::kTooLarge},
};

class FontFileOpenTest : public testing::TestWithParam<OpenCase> {};

TEST_P(FontFileOpenTest, GivesTheReason) {
  const OpenCase& c = GetParam();
  testing_helpers::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = c.make(dir.path());
  for (FontFileAccess access : {FontFileAccess::kRead, FontFileAccess::kMap}) {
    FontFile file = open_font_file(path, access);
    std::unique_ptr<FontRenderer> font;
    const FontFileError error = open_font_face(&file, 0, &font);
    EXPECT_EQ(static_cast<int>(error), static_cast<int>(c.error)) << c.name;
    if (c.error == FontFileError::kNone) {
      ASSERT_NE(font, nullptr);
      EXPECT_TRUE(font->loaded());
      EXPECT_GE(font->faceCount(), 1);
    } else {
      EXPECT_EQ(font, nullptr);
      // The words name the file, and say why.
      const std::string words = font_file_problem(error, file.system_error, "X.ttf");
      EXPECT_NE(words.find("X.ttf"), std::string::npos) << words;
      EXPECT_GT(words.size(), std::string("X.ttf").size() + 8) << words;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FontFileOpenTest, testing::ValuesIn(kOpenCases),
                         [](const testing::TestParamInfo<OpenCase>& i) {
                           return std::string(i.param.name);
                         });

// The bytes read are the file's, byte for byte, and a face past the count
// is refused with the count.
TEST(FontFileOpen, ReadsTheWholeFileAndCountsFaces) {
  const std::vector<unsigned char> expected = testing_helpers::read_file(testing_helpers::ttc_font());
  FontFile file = open_font_file(testing_helpers::ttc_font(), FontFileAccess::kRead);
  ASSERT_EQ(static_cast<int>(file.error), static_cast<int>(FontFileError::kNone));
  ASSERT_EQ(file.bytes.size, expected.size());
  EXPECT_EQ(std::memcmp(file.bytes.bytes(), expected.data(), expected.size()), 0);
  EXPECT_EQ(file.faces, 2);
  std::unique_ptr<FontRenderer> font;
  EXPECT_EQ(static_cast<int>(open_font_face(&file, 2, &font)),
            static_cast<int>(FontFileError::kNoSuchFace));
  EXPECT_EQ(font_file_problem(FontFileError::kNoSuchFace, 0, "w.ttc", 2, 2),
            "w.ttc has no face 2: it holds faces 0 and 1");
  ASSERT_EQ(static_cast<int>(open_font_face(&file, 1, &font)),
            static_cast<int>(FontFileError::kNone));
  EXPECT_STREQ(font->familyName(), "WenQuanYi Micro Hei Mono");
}

// Runs glyphwick-sheet on `font`; its standard error.
std::string sheet_error(const std::string& font, const std::string& out, int* status) {
  const std::string command = std::string(GLYPHWICK_SHEET_BIN) + " '" + font + "' -t Hg -o '" +
                              out + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  std::string text;
  char buffer[512];
  size_t n;
  while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  const int raw = p ? pclose(p) : -1;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return text;
}

// A half-written font, and the other refusals, in the same words where
// the window opens a drop, where its watcher finds the open font
// rewritten, and in glyphwick-sheet (status 3, the file named).
TEST(FontFileWords, SameInTheDropTheWatcherAndTheSheet) {
  testing_helpers::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string good = read_bytes(testing_helpers::serif_font());
  const std::string path = dir.file("work.ttf");
  const std::vector<std::string> writes = {
      good.substr(0, 100000), good.substr(0, 3000), good.substr(0, 20),
      rename_table(good, "glyf", "xlyf"), "", "plain words\n"};
  for (const std::string& bytes : writes) {
    write_bytes(path, good);
    FontSession watched;
    ASSERT_TRUE(watched.open(path, 0).ok);
    const std::string showing = watched.describe();
    write_bytes(path, bytes);
    FontSession dropped;
    const FontLoadResult drop = dropped.open(path, 0);
    ASSERT_FALSE(drop.ok);
    // The watcher keeps the last good font and says so.
    const FontLoadResult reload = watched.reload();
    EXPECT_FALSE(reload.ok);
    EXPECT_EQ(reload.message, drop.message + "; still showing " + showing);
    EXPECT_TRUE(watched.has_font());
    int status = 0;
    const std::string err = sheet_error(path, dir.file("o.png"), &status);
    EXPECT_EQ(status, 3) << err;
    // The same sentence, with the file named as each program names it.
    std::string expected = drop.message;
    expected.replace(expected.find("work.ttf"), 8, "'" + path + "'");
    EXPECT_EQ(err, "glyphwick-sheet: " + expected + "\n") << bytes.size();
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.png")));
  }
}

// --info on a collection whose first face is damaged: the facts of the
// face that opens, the damaged one named, and a font's failure status.
TEST(FontFileWords, InfoNamesTheBrokenFacesOfACollection) {
  testing_helpers::TempDir dir;
  const std::string font = testing_helpers::fixture("brokenfirst.ttc");
  const std::string command = std::string(GLYPHWICK_SHEET_BIN) + " '" + font + "' --info 2>'" +
                              dir.file("err") + "'";
  std::FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int raw = pclose(p);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 3);
  EXPECT_NE(out.find("\"face\":1"), std::string::npos) << out;
  EXPECT_EQ(out.find("\"face\":0"), std::string::npos) << out;
  const std::string err = read_bytes(dir.file("err"));
  EXPECT_EQ(err.find("glyphwick-sheet: face 0 of '" + font + "' is "), 0u) << err;
  EXPECT_EQ(err.find("face 1"), std::string::npos) << err;
}

}  // namespace
