// glyphwick-sheet's messages stay short whatever the options hold: a
// feature the font lacks, given ten thousand times, is warned of once
// with its count, many different ones are counted past the first 20, and
// a refused value is quoted by its start and its length.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "test_helpers.h"

namespace {

// glyphwick-sheet with `args`; its standard error, and the status in *status.
std::string sheet_stderr(const std::string& args, int* status) {
  const std::string command = std::string(GLYPHWICK_SHEET_BIN) + " " + args + " 2>&1 >/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  size_t n;
  while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  const int raw = p ? pclose(p) : -1;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return text;
}

TEST(CliMessages, RepeatedFeatureWarningsAreCounted) {
  testing_helpers::TempDir dir;
  std::string same;
  for (int i = 0; i < 10000; ++i) same += i ? ",ss07" : "ss07";
  std::string many;
  for (int i = 0; i < 30; ++i) many += (i ? ",zz" : "zz") + std::to_string(10 + i);
  const std::string base = std::string(testing_helpers::ttf_font()) + " -t Hg -o " +
                           dir.file("o.png") + " --features ";
  int status = -1;
  const std::string err = sheet_stderr(base + same, &status);
  EXPECT_EQ(status, 0) << err.substr(0, 300);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err.substr(0, 300);
  EXPECT_NE(err.find("no feature 'ss07'; it changes nothing (given 10000 times)"), std::string::npos)
      << err.substr(0, 300);
  const std::string err2 = sheet_stderr(base + many, &status);
  EXPECT_EQ(status, 0) << err2.substr(0, 300);
  EXPECT_EQ(std::count(err2.begin(), err2.end(), '\n'), 21) << err2;
  EXPECT_NE(err2.find("lacks 10 more of the features given"), std::string::npos) << err2;
}

// Values refused are quoted by their start and length, however long.
TEST(CliMessages, RefusedValuesAreQuotedBounded) {
  testing_helpers::TempDir dir;
  const std::string junk(117000, 'q');
  const std::string base =
      std::string(testing_helpers::variable_font()) + " -t Hg -o " + dir.file("o.png");
  for (const std::string& option : {"--variations " + junk, "--features " + junk + "=x",
                                    "--script " + junk, "--language " + junk,
                                    "--instance " + junk}) {
    int status = -1;
    const std::string err = sheet_stderr(base + " " + option, &status);
    EXPECT_EQ(status, 2) << err.substr(0, 300);
    EXPECT_LT(err.size(), 400u) << err.substr(0, 400);
    EXPECT_NE(err.find("(117"), std::string::npos) << err.substr(0, 400);
  }
}

}  // namespace
