// The window's display-free rules: which font the session holds after each
// open, face step and reload (a font that does not load never costs the one
// the user had), the window program's command line, and the restored
// window geometry kept to the screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/font_session.h"
#include "app/window_box.h"
#include "render/FontRenderer.h"
#include "test_helpers.h"

namespace fs = std::filesystem;

namespace {

class FontSessionTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.ok()); }

  std::string Copy(const char* from, const std::string& name) {
    std::string path = dir + "/" + name;
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Writes `from`'s bytes over `path` in place (same inode), as some font
  // editors export.
  void WriteInPlace(const char* from, const std::string& path) {
    std::vector<unsigned char> bytes = testing_helpers::read_file(from);
    testing_helpers::write_bytes(path, std::string(bytes.begin(), bytes.end()));
  }
  // Writes `from` beside `path` and renames it over it, as most editors do.
  void Replace(const char* from, const std::string& path) {
    std::string temp = path + ".part";
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
    fs::rename(temp, path);
  }

  testing_helpers::TempDir folder;
  const std::string dir = folder.path();
};

TEST_F(FontSessionTest, OpenNamesFileFamilyAndStyle) {
  FontSession s;
  EXPECT_FALSE(s.has_font());
  EXPECT_EQ(s.describe(), "");
  FontLoadResult r = s.open(Copy(testing_helpers::ttf_font(), "DejaVuSans.ttf"), 0);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "DejaVuSans.ttf: DejaVu Sans Book");
  EXPECT_EQ(s.face_count(), 1);
  ASSERT_NE(s.renderer(), nullptr);
  EXPECT_TRUE(s.renderer()->loaded());
}

// Each file that does not load: the message, and the first font stays.
struct BadFile {
  const char* name;
  const char* file;      // created under the test folder
  const char* content;   // null: make a folder; "(none)": no file at all
  size_t length;         // of content
  const char* message;
};

const BadFile kBadFiles[] = {
    {"Folder", "fonts.ttf", nullptr, 0, "fonts.ttf is not a font file (not a regular file)"},
    {"Text", "fake.ttf", "hello\n", 6, "fake.ttf is not a font file"},
    {"Empty", "empty.ttf", "", 0, "empty.ttf is not a font file (empty)"},
    {"Missing", "missing.ttf", "(none)", 0, "cannot read missing.ttf: no such file"},
    // A TrueType header that promises 16 tables and ends there.
    {"Truncated", "cut.ttf", "\x00\x01\x00\x00\x00\x10", 6, "cut.ttf is cut short (its tables end past the end of the file)"},
};

class BadFileTest : public FontSessionTest, public testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, KeepsTheFontAndSaysWhy) {
  const BadFile& c = GetParam();
  FontSession s;
  const std::string good = Copy(testing_helpers::otf_font(), "FreeSerif.otf");
  ASSERT_TRUE(s.open(good, 0).ok);
  FontRenderer* before = s.renderer();
  const std::string path = dir + "/" + c.file;
  if (!c.content) {
    fs::create_directory(path);
  } else if (std::string(c.content) != "(none)") {
    testing_helpers::write_bytes(path, std::string(c.content, c.length));
  }
  FontLoadResult r = s.open(path, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, c.message);
  EXPECT_EQ(s.renderer(), before);
  EXPECT_EQ(s.path(), good);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFileTest, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FontSessionTest, UnreadableFileSaysPermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  FontSession s;
  std::string path = Copy(testing_helpers::ttf_font(), "locked.ttf");
  fs::permissions(path, fs::perms::none);
  FontLoadResult r = s.open(path, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "cannot read locked.ttf: permission denied");
}

TEST_F(FontSessionTest, FacesOfACollection) {
  FontSession s;
  const std::string path = Copy(testing_helpers::ttc_font(), "cjk.ttc");
  ASSERT_TRUE(s.open(path, 0).ok);
  ASSERT_GE(s.face_count(), 2);
  const long faces = s.face_count();
  EXPECT_NE(s.describe().find(", face 1 of " + std::to_string(faces)), std::string::npos);
  FontLoadResult r = s.step_face(1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(s.face(), 1);
  EXPECT_NE(r.message.find(", face 2 of " + std::to_string(faces)), std::string::npos);
  // Stepping back from the first face wraps to the last.
  ASSERT_TRUE(s.step_face(-1).ok);
  ASSERT_TRUE(s.step_face(-1).ok);
  EXPECT_EQ(s.face(), faces - 1);
  // A face the file does not have names those it has.
  r = s.open(path, faces);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "cjk.ttc has no face " + std::to_string(faces) + ": it holds faces 0 " +
                           (faces == 2 ? "and 1" : "to " + std::to_string(faces - 1)));
  EXPECT_EQ(s.face(), faces - 1);
}

TEST_F(FontSessionTest, PlainFontHasOneFace) {
  FontSession s;
  EXPECT_FALSE(s.step_face(1).ok);  // no font yet
  ASSERT_TRUE(s.open(Copy(testing_helpers::ttf_font(), "a.ttf"), 0).ok);
  FontLoadResult r = s.step_face(1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(s.face(), 0);
  EXPECT_EQ(s.open(s.path(), 1).message, "a.ttf has no face 1: it holds only face 0");
}

// A file whose state changes without a new write (its permissions given
// back after a failed read) is looked at again: the stamp holds the
// change time too, not only the modification time.
TEST_F(FontSessionTest, APermissionChangeAloneIsAChange) {
  FontSession s;
  const std::string path = Copy(testing_helpers::ttf_font(), "perm.ttf");
  ASSERT_TRUE(s.open(path, 0).ok);
  EXPECT_FALSE(s.changed_on_disk());
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // The change time moves on the next tick of the file system's clock.
  for (int i = 0; i < 200 && !s.changed_on_disk(); ++i) {
    ASSERT_EQ(chmod(path.c_str(), i % 2 ? 0644 : 0640), 0);
    usleep(5000);
  }
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);  // no write
  EXPECT_TRUE(s.changed_on_disk());
  EXPECT_TRUE(s.reload().ok);
  EXPECT_FALSE(s.changed_on_disk());
}

// The export-look-change loop: the file is rewritten (in place or by
// rename), a broken write in between keeps the last good font, and the next
// good write is picked up.
TEST_F(FontSessionTest, ReloadFollowsTheFileOnDisk) {
  for (bool by_rename : {false, true}) {
    SCOPED_TRACE(by_rename ? "replaced by rename" : "written in place");
    FontSession s;
    const std::string path = Copy(testing_helpers::ttf_font(), "build.ttf");
    ASSERT_TRUE(s.open(path, 0).ok);
    EXPECT_FALSE(s.changed_on_disk());

    if (by_rename) Replace(testing_helpers::otf_font(), path);
    else WriteInPlace(testing_helpers::otf_font(), path);
    ASSERT_TRUE(s.changed_on_disk());
    FontLoadResult r = s.reload();
    ASSERT_TRUE(r.ok);
    EXPECT_STREQ(s.renderer()->familyName(), "FreeSerif");
    EXPECT_FALSE(s.changed_on_disk());

    FontRenderer* good = s.renderer();
    testing_helpers::write_bytes(path, "half a font");
    ASSERT_TRUE(s.changed_on_disk());
    r = s.reload();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "build.ttf is not a font file; still showing build.ttf: FreeSerif Regular");
    EXPECT_EQ(s.renderer(), good);
    // The broken write is looked at once, not on every tick.
    EXPECT_FALSE(s.changed_on_disk());

    if (by_rename) Replace(testing_helpers::ttf_font(), path);
    else WriteInPlace(testing_helpers::ttf_font(), path);
    ASSERT_TRUE(s.changed_on_disk());
    ASSERT_TRUE(s.reload().ok);
    EXPECT_STREQ(s.renderer()->familyName(), "DejaVu Sans");
  }
}

// Reloading a collection that lost faces falls back to its first face.
TEST_F(FontSessionTest, ShrunkCollectionFallsBackToFace0) {
  FontSession s;
  const std::string path = Copy(testing_helpers::ttc_font(), "c.ttc");
  ASSERT_TRUE(s.open(path, 1).ok);
  Replace(testing_helpers::ttf_font(), path);
  ASSERT_TRUE(s.reload().ok);
  EXPECT_EQ(s.face(), 0);
  EXPECT_EQ(s.face_count(), 1);
}

// The window's command line.
struct CommandLineCase {
  const char* name;
  std::vector<const char*> args;  // after the program name
  WindowCommandLine::Action action;
  const char* font;
  long face;
  const char* error;  // part of the message, for usage errors
};

const CommandLineCase kCommandLines[] = {
    {"Nothing", {}, WindowCommandLine::Action::kRun, "", 0, nullptr},
    {"Font", {"a.ttf"}, WindowCommandLine::Action::kRun, "a.ttf", 0, nullptr},
    {"FaceSeparate", {"--face", "2", "a.ttc"}, WindowCommandLine::Action::kRun, "a.ttc", 2,
     nullptr},
    {"FaceAttached", {"a.ttc", "--face=1"}, WindowCommandLine::Action::kRun, "a.ttc", 1, nullptr},
    {"DashFileAfterEnd", {"--", "-odd.ttf"}, WindowCommandLine::Action::kRun, "-odd.ttf", 0,
     nullptr},
    {"Help", {"--help"}, WindowCommandLine::Action::kHelp, "", 0, nullptr},
    {"HelpWinsOverErrors", {"--bogus", "-h"}, WindowCommandLine::Action::kHelp, "", 0, nullptr},
    {"Version", {"a.ttf", "--version"}, WindowCommandLine::Action::kVersion, "a.ttf", 0, nullptr},
    {"UnknownOption", {"--bogus"}, WindowCommandLine::Action::kUsageError, "", 0,
     "unrecognized option '--bogus'"},
    {"FaceMissing", {"--face"}, WindowCommandLine::Action::kUsageError, "", 0, "requires"},
    {"FaceNegative", {"--face", "-1"}, WindowCommandLine::Action::kUsageError, "", 0,
     "invalid face number '-1'"},
    {"FaceNotANumber", {"--face=x2"}, WindowCommandLine::Action::kUsageError, "", 0,
     "invalid face number 'x2'"},
    // A second font is the one to compare with.
    {"TwoFonts", {"a.ttf", "b.ttf"}, WindowCommandLine::Action::kRun, "a.ttf", 0, nullptr},
    {"ThreeFonts", {"a.ttf", "b.ttf", "c.ttf"}, WindowCommandLine::Action::kUsageError, "a.ttf", 0,
     "at most two font files"},
    // The table both programs share: hb-view's alias, GNU prefixes, one cap.
    {"FaceIndex", {"--face-index", "3", "a.ttc"}, WindowCommandLine::Action::kRun, "a.ttc", 3,
     nullptr},
    {"FacePrefix", {"a.ttc", "--fa=1"}, WindowCommandLine::Action::kRun, "a.ttc", 1, nullptr},
    {"LargestFace", {"a.ttc", "--face=65535"}, WindowCommandLine::Action::kRun, "a.ttc", 65535,
     nullptr},
    {"FacePastTheCap", {"--face=65536", "a.ttc"}, WindowCommandLine::Action::kUsageError, "", 0,
     "invalid face number '65536'"},
    {"SheetOptionRefused", {"--size=20", "a.ttf"}, WindowCommandLine::Action::kUsageError, "", 0,
     "unrecognized option '--size'"},
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Parses) {
  const CommandLineCase& c = GetParam();
  std::vector<const char*> argv{"glyphwick"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  WindowCommandLine r = parse_window_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(r.action, c.action);
  if (c.action == WindowCommandLine::Action::kRun) {
    EXPECT_EQ(r.start.font_path, c.font);
    EXPECT_EQ(r.start.face, c.face);
  }
  if (c.error) {
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
}

TEST(CommandLine, SecondFontIsCompared) {
  const char* argv[] = {"glyphwick", "--face", "1", "a.ttc", "b.otf"};
  const WindowCommandLine r = parse_window_command_line(5, argv);
  EXPECT_EQ(r.action, WindowCommandLine::Action::kRun);
  EXPECT_EQ(r.start.font_path, "a.ttc");
  EXPECT_EQ(r.start.face, 1);
  EXPECT_EQ(r.start.compare_path, "b.otf");
  const char* one[] = {"glyphwick", "a.ttf"};
  EXPECT_EQ(parse_window_command_line(2, one).start.compare_path, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, testing::ValuesIn(kCommandLines),
                         [](const testing::TestParamInfo<CommandLineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WindowHelp, ListsEveryOptionTheParserTakes) {
  const std::string help = window_help_text();
  for (const char* option : {"--face", "--face-index", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  EXPECT_EQ(window_version_text().rfind("glyphwick (Glyphwick) ", 0), 0u);
}

// ---------------------------------------------------------------------------
// Restored geometry, kept to the minimum size and to the screen.

struct BoxCase {
  const char* name;
  WindowBox saved;
  WindowBox area;  // the screen's work area
  WindowBox kept;
};

// The window's minimum is 400 x 300; the screens are 1600 x 1200 at the
// origin and, for the second screen, 1280 x 1024 to the left of it.
constexpr BoxCase kBoxCases[] = {
    {"AsSaved", {20, 20, 800, 500}, {0, 0, 1600, 1200}, {20, 20, 800, 500}},
    {"ZeroSize", {20, 20, 0, 0}, {0, 0, 1600, 1200}, {20, 20, 400, 300}},
    {"NegativeSize", {20, 20, -5, -300}, {0, 0, 1600, 1200}, {20, 20, 400, 300}},
    {"LargerThanTheScreen", {0, 0, 2147483647, 2147483647}, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}},
    {"FarOffEveryEdge", {-2147483647 - 1, 2147483647, 0, -5}, {0, 0, 1600, 1200}, {0, 900, 400, 300}},
    {"PastTheRightAndBottom", {1500, 1100, 800, 500}, {0, 0, 1600, 1200}, {800, 700, 800, 500}},
    {"LeftOfTheScreen", {-300, 40, 800, 500}, {0, 0, 1600, 1200}, {0, 40, 800, 500}},
    {"SecondScreenLeftOfTheFirst", {-1000, 10, 700, 400}, {-1280, 0, 1280, 1024}, {-1000, 10, 700, 400}},
    {"WorkAreaBelowAPanel", {5, 0, 800, 500}, {0, 32, 1600, 1168}, {5, 32, 800, 500}},
    // On a screen smaller than the minimum the minimum wins, at the area's corner.
    {"ScreenSmallerThanTheMinimum", {50, 50, 100, 100}, {0, 0, 320, 240}, {0, 0, 400, 300}},
};

class RestoredBox : public testing::TestWithParam<BoxCase> {};

TEST_P(RestoredBox, Fits) {
  const BoxCase& c = GetParam();
  const WindowBox got = fit_window_box(c.saved, c.area, 400, 300);
  EXPECT_EQ(got.x, c.kept.x);
  EXPECT_EQ(got.y, c.kept.y);
  EXPECT_EQ(got.w, c.kept.w);
  EXPECT_EQ(got.h, c.kept.h);
  // A box kept once is kept as it is: what is saved back comes back unchanged.
  const WindowBox again = fit_window_box(got, c.area, 400, 300);
  EXPECT_EQ(again.x, got.x);
  EXPECT_EQ(again.y, got.y);
  EXPECT_EQ(again.w, got.w);
  EXPECT_EQ(again.h, got.h);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoredBox, testing::ValuesIn(kBoxCases),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
