// What glyphwick-sheet writes when things go wrong: a folder as the output
// named as one before any work, --metrics text kept valid JSON and an
// unwritable standard output, a distinct status and a message for every
// failure with no output file, and an output that cannot be written leaving
// the old one; a good run replaces the old file with the usual permissions.
//
// Index of this file:
//   [FOLDER]     a folder as the output, and the metrics' output
//   [FAILURES]   a distinct status, a message naming the cause, no output
//   [KEEP]       an output that cannot be written keeps the old one
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "cli_png.h"
#include "cli_run.h"
#include "json_reader.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace {

using namespace cli_testing;
using test_json::Json;
using test_json::JsonReader;
using testing_helpers::math_font;
using testing_helpers::otf_font;
using testing_helpers::read_bytes;
using testing_helpers::read_file;
using testing_helpers::serif_font;
using testing_helpers::TempDir;
using testing_helpers::ttc_font;
using testing_helpers::ttf_font;
using testing_helpers::variable_font;
using testing_helpers::write_bytes;

// ---------------------------------------------------------------------------
// [FOLDER] A folder as the output is named as one, before any work

class OutputFolder : public testing::TestWithParam<bool> {};

TEST_P(OutputFolder, IsNamedAsAFolder) {
  const bool slash = GetParam();
  TempDir dir;
  ASSERT_EQ(mkdir((dir.file("pictures")).c_str(), 0700), 0);
  const std::string target = dir.file(slash ? "pictures/" : "pictures");
  Outcome o = run_sheet({ttf_font(), "-t", "Hello", "-o", target});
  EXPECT_EQ(o.status, sheet_cli::kExitOutput);
  EXPECT_NE(o.err.find("cannot write '" + target + "': it is a folder"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(dir.file("pictures/sheet.png")), std::string::npos) << o.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("pictures")))
      << "something was written into the folder";

  // A trailing slash names a folder even when there is none yet.
  if (slash) {
    Outcome missing = run_sheet({ttf_font(), "-t", "Hello", "-o", dir.file("absent/")});
    EXPECT_EQ(missing.status, sheet_cli::kExitOutput);
    EXPECT_NE(missing.err.find("it is a folder"), std::string::npos) << missing.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, OutputFolder, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TrailingSlash" : "ExistingFolder");
                         });

struct EscapeCase {
  const char* name;
  const char* text;      // the -t argument, one line
  const char* expected;  // the JSON string's value once read
};

#define FFFD "\xEF\xBF\xBD"
constexpr EscapeCase kEscapeCases[] = {
    {"QuoteBackslashTab", "quote \" back\\slash \ttab", "quote \" back\\slash \ttab"},
    // Control bytes as \u00XX; DEL is a plain character in JSON.
    {"ControlBytes", "A\x01\x1f\x7f", "A\x01\x1f\x7f"},
    // Well-formed sequences of two, three and four bytes stay as they are.
    {"Utf8Kept", "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    // A JSON text must be UTF-8: each byte of an ill-formed sequence is U+FFFD.
    {"StrayBytes", "A\xFF\x80" "B", "A" FFFD FFFD "B"},
    {"CutShortAtEnd", "A\xE4\xB8", "A" FFFD FFFD},
    {"Overlong", "A\xC0\xAF\xE0\x80\xAF", "A" FFFD FFFD FFFD FFFD FFFD},
    {"Surrogate", "A\xED\xA0\x80", "A" FFFD FFFD FFFD},
    {"PastU10FFFF", "A\xF4\x90\x80\x80", "A" FFFD FFFD FFFD FFFD},
};
#undef FFFD

class MetricsEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(MetricsEscape, TextIsValidJson) {
  const EscapeCase& c = GetParam();
  TempDir dir;
  Outcome o = run_sheet({ttf_font(), "--metrics", "-t", c.text, "-o", dir.file("m.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> lines = lines_of(o.out);
  ASSERT_EQ(lines.size(), 1u);
  Json j;
  ASSERT_TRUE(JsonReader(lines[0]).read(&j)) << lines[0];
  EXPECT_EQ(j["text"].text, c.expected) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Cli, MetricsEscape, testing::ValuesIn(kEscapeCases),
                         [](const testing::TestParamInfo<EscapeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Metrics, UnwritableStandardOutputIsAFailure) {
  // Metrics lost on a full device must not end as a success, nor leave a
  // picture that claims one.
  TempDir dir;
  sheet_cli::Options o;
  o.font = ttf_font();
  o.output = dir.file("out.png");
  o.text_from = sheet_cli::Options::TextFrom::kArgument;
  o.text = "Hello";
  o.metrics = true;
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sheet_cli::run(o, stdin, full, err), sheet_cli::kExitOutput);
  std::fclose(full);
  std::rewind(err);
  char message[256] = "";
  EXPECT_NE(std::fgets(message, sizeof message, err), nullptr);
  std::fclose(err);
  EXPECT_NE(std::strstr(message, "cannot write the metrics"), nullptr) << message;
  EXPECT_TRUE(dir.entries().empty()) << "a picture was written";
}

// ---------------------------------------------------------------------------
// [FAILURES] A distinct status, a message naming the cause, no output file

struct FailureCase {
  const char* name;
  const char* (*font)();  // null: the font argument comes from `font_name`
  const char* font_name;  // relative to the test's folder; "" uses font()
  const char* extra[6];   // further arguments, ended by null
  const char* input;      // standard input
  int status;
  const char* message;    // part of the message on standard error
};

const char* no_font() { return nullptr; }
const char* huge_fixture() {
  static const std::string path = testing_helpers::fixture("huge.ttf");
  return path.c_str();
}
const char* broken_fixture() {
  static const std::string path = testing_helpers::fixture("broken.ttf");
  return path.c_str();
}

constexpr FailureCase kFailureCases[] = {
    // The font file.
    {"MissingFont", no_font, "absent.ttf", {"-t", "x", nullptr}, "", sheet_cli::kExitFont,
     "cannot read '"},
    {"FontIsFolder", no_font, ".", {"-t", "x", nullptr}, "", sheet_cli::kExitFont,
     "not a regular file"},
    {"NotAFont", no_font, "notafont.ttf", {"-t", "x", nullptr}, "", sheet_cli::kExitFont,
     "is not a font file"},
    {"NoSuchFace", ttc_font, "", {"--face", "9", "-t", "x", nullptr}, "", sheet_cli::kExitFont,
     "has no face 9: it holds faces 0 and 1"},
    {"NoSecondFace", ttf_font, "", {"--face", "1", "-t", "x", nullptr}, "", sheet_cli::kExitFont,
     "has no face 1: it holds only face 0"},
    // Nothing to render.
    {"EmptyText", ttf_font, "", {"-t", "", nullptr}, "", sheet_cli::kExitNothing,
     "the text is empty"},
    {"EmptyStdin", ttf_font, "", {nullptr}, "", sheet_cli::kExitNothing, "the text is empty"},
    {"OnlyNewlines", ttf_font, "", {"-t", "\n\n", nullptr}, "", sheet_cli::kExitNothing,
     "only empty lines"},
    // Lines of spaces measure 0 wide and are left out like empty ones: a
    // text of nothing else has nothing to render.
    {"OnlySpaces", ttf_font, "", {"-t", " \n\n   ", nullptr}, "", sheet_cli::kExitNothing,
     "no visible line"},
    // A glyph that does not load is a broken font, named as such, not a
    // line that cannot be measured; the same when shaped.
    {"BrokenGlyph", broken_fixture, "", {"-t", "AB", nullptr}, "", sheet_cli::kExitFont,
     "line 1 (\"AB\") cannot be drawn: glyph 2 of the font does not load"},
    {"BrokenGlyphShaped", broken_fixture, "", {"--shape", "-t", "AB", nullptr}, "",
     sheet_cli::kExitFont, "glyph 2 of the font does not load"},
    // Too large for the memory budget is not "not enough memory": one glyph
    // 2000 em tall, and a line whose advances pass 2^31 pixels (which a
    // 32-bit pen wrapped to a narrow box).
    {"GlyphPastTheBudget", huge_fixture, "", {"-s", "8", "-t", "H", nullptr}, "",
     sheet_cli::kExitTooLarge, "line 1 (\"H\") is too large at size 8: its image needs"},
    {"WideAdvances", huge_fixture, "", {"-s", "100", "-f", "wide.txt", nullptr}, "",
     sheet_cli::kExitTooLarge, "is too large at size 100: its box passes 2^31 pixels"},
    {"WideAdvancesShaped", huge_fixture, "", {"--shape", "-s", "100", "-f", "wide_m.txt", nullptr},
     "", sheet_cli::kExitTooLarge, "is too large at size 100"},
    // A line of a megabyte is named by its start and its length alone.
    {"LongLineQuoted", ttf_font, "", {"-s", "40", "-f", "long.txt", nullptr}, "",
     sheet_cli::kExitTooLarge,
     "line 2 (\"HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\"... (1000000 bytes)) is too large"},
    // The sizes of a waterfall are held together, all within the budget.
    {"WaterfallTooLarge", ttf_font, "", {"--sizes", "60,80,100", "-f", "tall.txt", nullptr},
     "", sheet_cli::kExitTooLarge, "the waterfall would need"},
    // The text input.
    {"MissingTextFile", ttf_font, "", {"-f", "absent.txt", nullptr}, "",
     sheet_cli::kExitTextInput, "cannot read text file"},
    // A zero byte would cut its line short for the renderer but not for the
    // metrics or the text chunk.
    {"ZeroByteInTextFile", ttf_font, "", {"-f", "nul.txt", nullptr}, "",
     sheet_cli::kExitTextInput, "holds a zero byte (line 2, byte 10)"},
    // Usage.
    {"UnknownOption", ttf_font, "", {"--bogus", "-t", "x", nullptr}, "", sheet_cli::kExitUsage,
     "unrecognized option '--bogus'"},
    {"SizeTooSmall", ttf_font, "", {"-s", "7", "-t", "x", nullptr}, "", sheet_cli::kExitUsage,
     "invalid size '7'"},
    {"SizeNotANumber", ttf_font, "", {"--size=big", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "invalid size 'big'"},
    {"SizeListGap", ttf_font, "", {"--sizes", "12,,16", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "invalid size list"},
    {"NegativeFace", ttf_font, "", {"--face=-1", "-t", "x", nullptr}, "", sheet_cli::kExitUsage,
     "invalid face number"},
    {"TextTwice", ttf_font, "", {"-t", "x", "-f", "y", nullptr}, "", sheet_cli::kExitUsage,
     "only once"},
    {"ValueMissing", ttf_font, "", {"-t", "x", "-s", nullptr}, "", sheet_cli::kExitUsage,
     "requires an argument"},
    {"ExtraOperand", ttf_font, "", {"second.ttf", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "extra operand 'second.ttf'"},
    // Shaping and variation options, checked against HarfBuzz and the font.
    {"BadFeature", ttf_font, "", {"--features", "kern,-", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "'-' is not a feature setting"},
    {"UnknownScript", ttf_font, "", {"--script=Xyzw", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "'Xyzw' is not a script"},
    {"BadLanguage", ttf_font, "", {"--language=en_US", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "'en_US' is not a language tag"},
    {"BadDirection", ttf_font, "", {"--direction=up", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "invalid direction 'up'"},
    {"StaticFontAxis", ttf_font, "", {"--variations=wght=700", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "the font has no variation axes"},
    {"UnknownAxis", variable_font, "", {"--variations=wdth=80", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "the font has no axis 'wdth' (its axes: wght 100..900)"},
    {"AxisOutOfRange", variable_font, "", {"--variations=wght=2000", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "'wght=2000' is outside the axis"},
    {"AxisSyntax", variable_font, "", {"--variations=wght", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "'wght' is not an axis setting"},
    {"UnknownInstance", variable_font, "", {"--instance=Wide", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "the font has no instance 'Wide' (it has: Thin,"},
    // One size or a waterfall, in either order.
    {"SizeAndSizes", ttf_font, "", {"-s", "20", "--sizes=12,16", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "give either -s for one size or --sizes for a waterfall"},
    {"SizesAndSize", ttf_font, "", {"--sizes=12", "--size=20", "-t", "x", nullptr}, "",
     sheet_cli::kExitUsage, "give either --size for one size or --sizes for a waterfall"},
    // The facts make no picture, so an output is a mistake.
    {"InfoWithOutput", ttf_font, "", {"--info", nullptr}, "", sheet_cli::kExitUsage,
     "--info prints the font's facts and makes no picture: it takes no -o"},
};

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, ExitAndWriteNothing) {
  const FailureCase& c = GetParam();
  TempDir dir;
  write_bytes(dir.file("notafont.ttf"), "This is plain text, not a font.\n");
  write_bytes(dir.file("nul.txt"), std::string("one\ntwo A", 9) + std::string(1, '\0') + "B\n");
  write_bytes(dir.file("wide.txt"), std::string(5300, 'W'));
  // Shaped, the widest advance is M's, 204794 px at 100 px.
  write_bytes(dir.file("wide_m.txt"), std::string(11000, 'M'));
  write_bytes(dir.file("long.txt"), "fine\n" + std::string(1000000, 'H'));
  std::string tall;
  for (int i = 0; i < 700; ++i) tall += "WWWWWWWWWW\n";
  write_bytes(dir.file("tall.txt"), tall);
  std::vector<std::string> args;
  args.push_back(c.font() ? std::string(c.font()) : dir.file(c.font_name));
  args.insert(args.end(), {"-o", dir.file("out.png")});
  for (const char* const* a = c.extra; *a; ++a) {
    std::string arg = *a;
    const bool file = arg == "absent.txt" || arg == "nul.txt" || arg == "wide.txt" ||
                      arg == "wide_m.txt" ||
                      arg == "long.txt" || arg == "tall.txt";
    args.push_back(file ? dir.file(arg) : arg);
  }
  Outcome o = run_sheet(args, c.input);
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  // A message quotes at most the start of a line.
  EXPECT_LT(o.err.size(), 1000u);
  EXPECT_EQ(o.err.rfind("glyphwick-sheet: ", 0), 0u) << o.err;
  if (c.status == sheet_cli::kExitUsage) {
    EXPECT_NE(o.err.find("Try 'glyphwick-sheet --help'"), std::string::npos) << o.err;
  }
  EXPECT_EQ(o.out, "");
  struct stat st;
  EXPECT_NE(stat(dir.file("out.png").c_str(), &st), 0) << "an output file was written";
}

INSTANTIATE_TEST_SUITE_P(Cli, Failures, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Failures, MissingOperandsAreUsageErrors) {
  EXPECT_EQ(run_sheet({}).status, sheet_cli::kExitUsage);
  EXPECT_EQ(run_sheet({ttf_font(), "-t", "x"}).status, sheet_cli::kExitUsage);  // no -o
}

// ---------------------------------------------------------------------------
// [KEEP] An output that cannot be written leaves the old one and no
// temporary file

enum class Blocker { kMissingFolder, kFolderInTheWay, kDiskFull };

struct OutputCase {
  const char* name;
  Blocker blocker;
};

constexpr OutputCase kOutputCases[] = {
    {"FolderMissing", Blocker::kMissingFolder},    // nowhere to put the temporary file
    {"FolderInTheWay", Blocker::kFolderInTheWay},  // the rename cannot replace a folder
    {"DiskFull", Blocker::kDiskFull},              // writing fails half-way, old file kept
};

class OutputFailures : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputFailures, KeepTheOldOutput) {
  TempDir dir;
  std::string out;
  long limit = -1;
  const std::string old = "the previous picture";
  switch (GetParam().blocker) {
    case Blocker::kMissingFolder:
      out = dir.file("no/such/folder/out.png");
      break;
    case Blocker::kFolderInTheWay:
      out = dir.file("out.png");
      ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
      write_bytes(out + "/keep", old);  // a non-empty folder: no rename can replace it
      break;
    case Blocker::kDiskFull:
      out = dir.file("out.png");
      write_bytes(out, old);
      limit = 1024;  // past the header and the text chunks, inside the pixels
      break;
  }
  std::vector<std::string> before = dir.entries();
  Outcome o = run_sheet({ttf_font(), "-t", "Hello\nworld", "-o", out}, "", limit);
  EXPECT_EQ(o.status, sheet_cli::kExitOutput) << o.err;
  EXPECT_NE(o.err.find("cannot write '" + out + "'"), std::string::npos) << o.err;
  EXPECT_EQ(dir.entries(), before) << "a temporary file was left behind";
  if (GetParam().blocker == Blocker::kDiskFull) {
    EXPECT_EQ(read_bytes(out), old);
  }
  if (GetParam().blocker == Blocker::kFolderInTheWay) {
    EXPECT_EQ(read_bytes(out + "/keep"), old);
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, OutputFailures, testing::ValuesIn(kOutputCases),
                         [](const testing::TestParamInfo<OutputCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Output, ReplacesAnOldFileWithTheUsualPermissions) {
  TempDir dir;
  write_bytes(dir.file("out.png"), "old");
  Outcome o = run_sheet({ttf_font(), "-t", "new", "-o", dir.file("out.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(cli_png::decode(dir.file("out.png")).ok);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
  struct stat st;
  ASSERT_EQ(stat(dir.file("out.png").c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
