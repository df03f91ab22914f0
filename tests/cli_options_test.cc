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
  // --help and --version are run as a process, since the status and the split between the two
  // output streams matter here.
  Outcome help = run_sheet({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // help begins with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: glyphwick-sheet FONT -o OUT.png", 0), 0u) << help.out;
  // The spaces on both sides pick out the status column, so a digit inside a size or a range
  // elsewhere in the help does not match.
  for (const char* status : {"  2  ", "  3  ", "  4  ", "  5  "}) {
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
  }
  // --version takes effect as soon as it is met, so the unknown option after it is never
  // complained about. The empty standard error below confirms that.
  Outcome version = run_sheet({"--version", "--bogus"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(lines_of(version.out).at(0), "glyphwick-sheet (Glyphwick) " GLYPHWICK_VERSION_STRING);
  EXPECT_EQ(help.err + version.err, "");
}

// One command line and the options it should give. Where no size is given the expected value is
// the default, 40, and where no face is given it is 0.
struct SyntaxCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // The loop that copies these stops at the null, so a row has room for at most nine arguments.
  const char* args[10];  // after the program name, ended by null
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
    // hb-view's names, and prefixes shared by an option and its alias.
    {"Aliases", {"--font-size=32", "--output-file", "o", "--face-index", "4", "f.ttf", nullptr},
     32, false, false, 4},
    {"SharedPrefix", {"--fa=5", "--outp", "o", "--font-s", "32", "f.ttf", nullptr}, 32, false,
     false, 5},
    {"LargestFace", {"f.ttf", "--face=65535", "-o", "o", nullptr}, 40, false, false, 65535},
};

class Syntax : public testing::TestWithParam<SyntaxCase> {};

// The parser is called directly and never opens the font, so f.ttf need not exist.
TEST_P(Syntax, ParsesToTheSameOptions) {
  const SyntaxCase& c = GetParam();
  std::vector<const char*> argv = {"glyphwick-sheet"};
  for (const char* const* a = c.args; *a; ++a) argv.push_back(*a);
  sheet_cli::ParseResult r =
      sheet_cli::parse_options(static_cast<int>(argv.size()), argv.data());
  // Fatal, because the options mean nothing once parsing has failed; the parser's own message is
  // printed instead.
  ASSERT_EQ(r.action, sheet_cli::ParseResult::Action::kRun) << r.error;
  EXPECT_EQ(r.options.font, "f.ttf");
  // A single size is held as a list of one, the same field that --sizes fills. The braces make a
  // vector holding c.size, not one of c.size elements.
  EXPECT_EQ(r.options.sizes, std::vector<int>{c.size});
  EXPECT_EQ(r.options.bold, c.bold);
  EXPECT_EQ(r.options.italic, c.italic);
  EXPECT_EQ(r.options.face, c.face);
}

// The prefix puts these under Cli/Syntax, as in Cli/Syntax.ParsesToTheSameOptions/Bundled, apart
// from the plain Syntax tests below.
INSTANTIATE_TEST_SUITE_P(Cli, Syntax, testing::ValuesIn(kSyntaxCases),
                         [](const testing::TestParamInfo<SyntaxCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Syntax, InfoNeedsNoOutputAndLabelsCanBeLeftOut) {
  const char* info[] = {"glyphwick-sheet", "f.ttc", "--info", "--face=1"};
  // The count is written by hand here and in the calls below, so it must be changed along with its
  // array.
  sheet_cli::ParseResult r = sheet_cli::parse_options(4, info);
  ASSERT_EQ(r.action, sheet_cli::ParseResult::Action::kRun) << r.error;
  EXPECT_TRUE(r.options.info);
  // face_given tells a face that was asked for from the default, which the number alone cannot do
  // when it is 0.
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
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(r.options.sizes, (std::vector<int>{12, 16}));
}

// Each alias sets what its long name sets, and the output "-" is standard
// output, which --metrics cannot share.
TEST(Syntax, AliasesAndStandardOutput) {
  const char* text_file[] = {"glyphwick-sheet", "f.ttf", "--text-file=t.txt", "-o", "-"};
  sheet_cli::ParseResult r = sheet_cli::parse_options(5, text_file);
  ASSERT_EQ(r.action, sheet_cli::ParseResult::Action::kRun) << r.error;
  // text_from says how to read the text field: after --text-file it holds the path, not the
  // contents, and t.txt is not opened while parsing.
  EXPECT_EQ(r.options.text_from, sheet_cli::Options::TextFrom::kFile);
  EXPECT_EQ(r.options.text, "t.txt");
  EXPECT_TRUE(sheet_cli::to_standard_output(r.options));

  // The alias counts as a source of text like any other, so adding -t makes two and is refused.
  const char* both_texts[] = {"glyphwick-sheet", "f.ttf", "--text-file=t.txt", "-t", "x",
                              "-o", "o"};
  r = sheet_cli::parse_options(7, both_texts);
  EXPECT_EQ(r.action, sheet_cli::ParseResult::Action::kUsageError);
  EXPECT_NE(r.error.find("only once"), std::string::npos) << r.error;

  // Only the bare "-" means standard output; a path in front of it still reaches a file of that
  // name.
  const char* file_named_dash[] = {"glyphwick-sheet", "f.ttf", "-o", "./-"};
  r = sheet_cli::parse_options(4, file_named_dash);
  ASSERT_EQ(r.action, sheet_cli::ParseResult::Action::kRun) << r.error;
  EXPECT_FALSE(sheet_cli::to_standard_output(r.options));

  const char* metrics[] = {"glyphwick-sheet", "f.ttf", "--metr", "-o", "-"};
  r = sheet_cli::parse_options(5, metrics);
  EXPECT_EQ(r.action, sheet_cli::ParseResult::Action::kUsageError);
  EXPECT_NE(r.error.find("--metrics prints on standard output"), std::string::npos) << r.error;

  // One past the largest face accepted, 65535 in the table above. The message has to name the
  // option as it was typed, --face-index, not the long name it stands for.
  const char* face_past[] = {"glyphwick-sheet", "f.ttf", "--face-index=65536", "-o", "o"};
  r = sheet_cli::parse_options(5, face_past);
  EXPECT_EQ(r.action, sheet_cli::ParseResult::Action::kUsageError);
  EXPECT_NE(r.error.find("invalid face number '65536' for --face-index"), std::string::npos)
      << r.error;
}

// The help lists every option of the shared table that the program takes,
// each alias beside its long name, and none of the other program's.
TEST(Help, ListsTheTableOfEachProgram) {
  const std::string sheet = sheet_cli::help_text();
  for (const char* line : {"  -o, --output=FILE ", "      --output-file=FILE  the same as --output",
                           "      --text-file=FILE  the same as --file",
                           "      --font-size=PIXELS  the same as --size",
                           "      --face-index=N   the same as --face",
                           "  -s, --size=PIXELS    pixel size, 8 to 100 "}) {
    EXPECT_NE(sheet.find(line), std::string::npos) << line;
  }
  // The window's help is compared whole, not searched, so an option of the sheet program that
  // leaked into it would fail the test.
  const std::string window = cmdline::option_help(cmdline::kWindowProgram);
  EXPECT_EQ(window,
            "      --face=N         face N of a font collection (default 0)\n"
            "      --face-index=N   the same as --face\n"
            "\n"
            "  -h, --help           display this help and exit\n"
            "      --version        output version information and exit\n");
}

// --si could be --size or --sizes, which set different things, so it is refused. --size=32 is
// accepted above although --sizes starts the same way, because an exact name wins, and --fa is
// accepted because --face and --face-index mean the same.
TEST(Syntax, AmbiguousPrefixIsRefused) {
  const char* argv[] = {"glyphwick-sheet", "--si=12", "f.ttf", "-o", "o"};  // size or sizes
  sheet_cli::ParseResult r = sheet_cli::parse_options(5, argv);
  EXPECT_EQ(r.action, sheet_cli::ParseResult::Action::kUsageError);
  EXPECT_NE(r.error.find("ambiguous"), std::string::npos) << r.error;
}

}  // namespace
