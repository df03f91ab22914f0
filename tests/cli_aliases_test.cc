// glyphwick-sheet's names that hb-view users know: each alias makes the very
// bytes its long name makes, and -o - writes the PNG to standard output,
// byte for byte the file that -o FILE writes, or fails with the output's
// status when standard output cannot take it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli_run.h"
#include "test_helpers.h"

namespace {

using namespace cli_testing;
using testing_helpers::read_bytes;
using testing_helpers::TempDir;
using testing_helpers::ttc_font;
using testing_helpers::ttf_font;
using testing_helpers::write_bytes;

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// One run written both ways: the long names, and the aliases (or a prefix
// of one) in their place. "OUT" stands for the output file, "TEXT" for a
// text file holding two lines.
struct AliasCase {
  const char* name;
  const char* (*font)();
  std::vector<const char*> long_names;
  std::vector<const char*> aliases;
};

void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }

const AliasCase kAliasCases[] = {
    {"FontSize", ttf_font, {"--size", "24", "-t", "Ab", "--output", "OUT"},
     {"--font-size", "24", "-t", "Ab", "--output", "OUT"}},
    {"FontSizeAttached", ttf_font, {"--size=31", "-t", "Ab", "-o", "OUT"},
     {"--font-size=31", "-t", "Ab", "-o", "OUT"}},
    {"TextFile", ttf_font, {"--file", "TEXT", "-o", "OUT"}, {"--text-file", "TEXT", "-o", "OUT"}},
    {"FaceIndex", ttc_font, {"--face", "1", "-t", "Ab", "-o", "OUT"},
     {"--face-index=1", "-t", "Ab", "-o", "OUT"}},
    {"OutputFile", ttf_font, {"-t", "Ab", "--output=OUT"}, {"-t", "Ab", "--output-file=OUT"}},
    // A prefix of an alias alone is that option.
    {"Prefixes", ttc_font, {"--face=1", "--file=TEXT", "--size=20", "--output=OUT"},
     {"--face-=1", "--text-f=TEXT", "--font=20", "--output-f=OUT"}},
    {"AllTogether", ttc_font, {"--face=1", "--file=TEXT", "--size=20", "-b", "--output=OUT"},
     {"--face-index=1", "--text-file=TEXT", "--font-size=20", "-b", "--output-file=OUT"}},
};

class Aliases : public testing::TestWithParam<AliasCase> {};

// The PNG bytes of one run of `args`, with OUT and TEXT put in place.
std::string png_of(const char* font, const std::vector<const char*>& args, TempDir& dir,
                   const std::string& out_name) {
  std::vector<std::string> argv{font};
  for (const char* a : args) {
    std::string arg = a;
    for (const char* word : {"OUT", "TEXT"}) {
      const std::string::size_type at = arg.find(word);
      if (at != std::string::npos) {
        arg.replace(at, std::string(word).size(),
                    dir.file(std::string(word) == "OUT" ? out_name : "text.txt"));
      }
    }
    argv.push_back(arg);
  }
  Outcome o = run_sheet(argv);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  return read_bytes(dir.file(out_name));
}

TEST_P(Aliases, MakeTheSameBytes) {
  const AliasCase& c = GetParam();
  TempDir dir;
  write_bytes(dir.file("text.txt"), "AVA\nfi Wo\n");
  const std::string by_long = png_of(c.font(), c.long_names, dir, "long.png");
  const std::string by_alias = png_of(c.font(), c.aliases, dir, "alias.png");
  ASSERT_EQ(by_long.compare(0, 8, kPngSignature), 0);
  EXPECT_TRUE(by_alias == by_long) << by_alias.size() << " bytes against " << by_long.size();
}

INSTANTIATE_TEST_SUITE_P(Cli, Aliases, testing::ValuesIn(kAliasCases),
                         [](const testing::TestParamInfo<AliasCase>& info) {
                           return std::string(info.param.name);
                         });

// -o - against -o FILE for the same run: a plain line, a shaped waterfall
// with its labels, and a collection's second face.
struct StdoutCase {
  const char* name;
  const char* (*font)();
  std::vector<const char*> args;
};

void PrintTo(const StdoutCase& c, std::ostream* os) { *os << c.name; }

const StdoutCase kStdoutCases[] = {
    {"Plain", ttf_font, {"-t", "x"}},
    {"ShapedWaterfall", ttf_font, {"--shape", "--sizes", "12,40", "-t", "office\nAV"}},
    {"SecondFace", ttc_font, {"--face", "1", "-b", "-i", "-t", "Mono"}},
};

class StandardOutput : public testing::TestWithParam<StdoutCase> {};

TEST_P(StandardOutput, HoldsTheFileBytes) {
  const StdoutCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> to_file{c.font()}, to_stdout{c.font()};
  for (const char* a : c.args) {
    to_file.push_back(a);
    to_stdout.push_back(a);
  }
  to_file.insert(to_file.end(), {"-o", dir.file("out.png")});
  to_stdout.insert(to_stdout.end(), {"-o", "-"});
  Outcome file_run = run_sheet(to_file);
  ASSERT_EQ(file_run.status, 0) << file_run.err;
  EXPECT_EQ(file_run.out, "");
  Outcome stdout_run = run_sheet(to_stdout);
  ASSERT_EQ(stdout_run.status, 0) << stdout_run.err;
  EXPECT_EQ(stdout_run.err, "");
  const std::string file_bytes = read_bytes(dir.file("out.png"));
  ASSERT_EQ(file_bytes.compare(0, 8, kPngSignature), 0);
  EXPECT_TRUE(stdout_run.out == file_bytes)
      << stdout_run.out.size() << " bytes against " << file_bytes.size();
  // Nothing named "-" was made, here or in the folder of the run.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
}

INSTANTIATE_TEST_SUITE_P(Cli, StandardOutput, testing::ValuesIn(kStdoutCases),
                         [](const testing::TestParamInfo<StdoutCase>& info) {
                           return std::string(info.param.name);
                         });

// As a user pipes it: the file type tool reads a PNG.
TEST(StandardOutputPipe, FileSaysPng) {
  const std::string command = quoted(GLYPHWICK_SHEET_BIN) + " " + quoted(ttf_font()) +
                              " -t x -o - | file -";
  const std::string said = command_output(command);
  EXPECT_NE(said.find("PNG image data"), std::string::npos) << said;
}

// A full device takes the first bytes and then refuses: the run fails with
// the output's status and says so, and no file named "-" is made.
TEST(StandardOutputPipe, FullDeviceIsAnOutputFailure) {
  TempDir dir;
  const std::string command = "cd " + quoted(dir.path()) + " && " + quoted(GLYPHWICK_SHEET_BIN) +
                              " " + quoted(ttf_font()) +
                              " -s 100 -t 'Hamburgefonstiv' -o - >/dev/full 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), sheet_cli::kExitOutput);
  const std::string err = read_bytes(dir.file("err.txt"));
  EXPECT_EQ(err.rfind("glyphwick-sheet: cannot write the PNG to standard output: ", 0), 0u)
      << err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"err.txt"});
}

// A file named "-" is still written when named as a path.
TEST(StandardOutputPipe, DotSlashDashIsAFile) {
  TempDir dir;
  const std::string command = "cd " + quoted(dir.path()) + " && " + quoted(GLYPHWICK_SHEET_BIN) +
                              " " + quoted(ttf_font()) + " -t x -o ./- >out.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_bytes(dir.file("-")).compare(0, 8, kPngSignature), 0);
  EXPECT_EQ(read_bytes(dir.file("out.txt")), "");
}

}  // namespace
