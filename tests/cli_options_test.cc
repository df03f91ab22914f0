// glyphwick-sheet's command line: --help and --version, and every spelling
// of its options that a GNU program accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli_run.h"
#include "common/version.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace {

using namespace cli_testing;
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
// --help, --version and the option syntax

TEST(Help, HelpAndVersionExitZero) {
  Outcome help = run_sheet({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: glyphwick-sheet FONT -o OUT.png", 0), 0u) << help.out;
  for (const char* status : {"  2  ", "  3  ", "  4  ", "  5  "}) {
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
  }
  Outcome version = run_sheet({"--version", "--bogus"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(lines_of(version.out).at(0), "glyphwick-sheet (Glyphwick) " GLYPHWICK_VERSION_STRING);
  EXPECT_EQ(help.err + version.err, "");
}

struct SyntaxCase {
  const char* name;
  const char* args[8];  // after the program name, ended by null
  int size;
  bool bold;
  bool italic;
  long face;
};

// Every spelling a GNU program accepts gives the same options.
constexpr SyntaxCase kSyntaxCases[] = {
    {"Bundled", {"f.ttf", "-bis32", "-oout.png", nullptr}, 32, true, true, 0},
    {"LongWithEquals", {"--size=32", "--output=o", "f.ttf", "--bold", nullptr}, 32, true, false, 0},
    {"LongSeparate", {"--size", "32", "--face", "2", "f.ttf", "-o", "o", nullptr}, 32, false, false, 2},
    {"Prefix", {"--fa=3", "--it", "--outp", "o", "f.ttf", nullptr}, 40, false, true, 3},
    {"Truncated", {"f.ttf", "-s", "32.9", "-o", "o", nullptr}, 32, false, false, 0},
    {"DashDash", {"-o", "o", "-s", "32", "--", "f.ttf", nullptr}, 32, false, false, 0},
};

class Syntax : public testing::TestWithParam<SyntaxCase> {};

TEST_P(Syntax, ParsesToTheSameOptions) {
  const SyntaxCase& c = GetParam();
  std::vector<const char*> argv = {"glyphwick-sheet"};
  for (const char* const* a = c.args; *a; ++a) argv.push_back(*a);
  sheet_cli::ParseResult r =
      sheet_cli::parse_options(static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(r.action, sheet_cli::ParseResult::Action::kRun) << r.error;
  EXPECT_EQ(r.options.font, "f.ttf");
  EXPECT_EQ(r.options.sizes, std::vector<int>{c.size});
  EXPECT_EQ(r.options.bold, c.bold);
  EXPECT_EQ(r.options.italic, c.italic);
  EXPECT_EQ(r.options.face, c.face);
}

INSTANTIATE_TEST_SUITE_P(Cli, Syntax, testing::ValuesIn(kSyntaxCases),
                         [](const testing::TestParamInfo<SyntaxCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Syntax, InfoNeedsNoOutputAndLabelsCanBeLeftOut) {
  const char* info[] = {"glyphwick-sheet", "f.ttc", "--info", "--face=1"};
  sheet_cli::ParseResult r = sheet_cli::parse_options(4, info);
  ASSERT_EQ(r.action, sheet_cli::ParseResult::Action::kRun) << r.error;
  EXPECT_TRUE(r.options.info);
  EXPECT_TRUE(r.options.face_given);
  EXPECT_EQ(r.options.face, 1);

  const char* plain[] = {"glyphwick-sheet", "f.ttf", "-o", "o"};
  r = sheet_cli::parse_options(4, plain);
  EXPECT_FALSE(r.options.info || r.options.face_given);
  EXPECT_TRUE(r.options.labels);
  const char* unlabelled[] = {"glyphwick-sheet", "f.ttf", "--sizes=12,16", "--no-l", "-o", "o"};
  r = sheet_cli::parse_options(6, unlabelled);
  ASSERT_EQ(r.action, sheet_cli::ParseResult::Action::kRun) << r.error;
  EXPECT_FALSE(r.options.labels);
  EXPECT_EQ(r.options.sizes, (std::vector<int>{12, 16}));
}

TEST(Syntax, AmbiguousPrefixIsRefused) {
  const char* argv[] = {"glyphwick-sheet", "--si=12", "f.ttf", "-o", "o"};  // size or sizes
  sheet_cli::ParseResult r = sheet_cli::parse_options(5, argv);
  EXPECT_EQ(r.action, sheet_cli::ParseResult::Action::kUsageError);
  EXPECT_NE(r.error.find("ambiguous"), std::string::npos) << r.error;
}

}  // namespace
