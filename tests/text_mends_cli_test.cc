// glyphwick-sheet run as a user runs it, for the text mends: lines that show
// nothing, the --metrics JSON of line separators, and the --info of named
// instances with negative coordinates.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_png.h"
#include "test_helpers.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs glyphwick-sheet with `args`, its output streams into files of a
// temporary folder, and no standard input.
Outcome run_sheet(const std::vector<std::string>& args) {
  testing_helpers::TempDir dir;
  const std::string out = dir.path() + "/out", err = dir.path() + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(GLYPHWICK_SHEET_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  }
  r.out = testing_helpers::read_bytes(out);
  r.err = testing_helpers::read_bytes(err);
  return r;
}

// The lines of `text`, one a line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Lines that show nothing

struct InvisibleCliCase {
  std::vector<std::string> extra;  // options before -t
  const char* text;
  size_t metricsLines;  // lines of the sheet; 0 when nothing is drawn
  const char* why;
};

class InvisibleCli : public testing::TestWithParam<InvisibleCliCase> {};

// A line that shows nothing is left out of the sheet, plain or shaped; a
// text of nothing else is the only "nothing to render" (status 4).
TEST_P(InvisibleCli, LeftOut) {
  const InvisibleCliCase& c = GetParam();
  testing_helpers::TempDir dir;
  const std::string png = dir.path() + "/s.png";
  std::vector<std::string> args{testing_helpers::ttf_font(), "-o", png, "--metrics"};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  args.push_back("-t");
  args.push_back(c.text);
  const Outcome r = run_sheet(args);
  if (c.metricsLines == 0) {
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("nothing to render"), std::string::npos) << r.err;
    EXPECT_NE(access(png.c_str(), F_OK), 0);
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).size(), c.metricsLines) << r.out;
  const cli_png::Decoded d = cli_png::decode(png);
  ASSERT_TRUE(d.ok);
  // The one-line sheets of the visible lines alone, stacked, are the sheet.
  unsigned height = 0;
  for (const char* alone : {"abc", "def"}) {
    const std::string one = dir.path() + "/one.png";
    std::vector<std::string> a{testing_helpers::ttf_font(), "-o", one};
    a.insert(a.end(), c.extra.begin(), c.extra.end());
    a.push_back("-t");
    a.push_back(alone);
    ASSERT_EQ(run_sheet(a).status, 0);
    height += cli_png::decode(one).height;
  }
  EXPECT_EQ(d.height, height);
}

const InvisibleCliCase kInvisibleCli[] = {
    {{}, "abc\n \ndef", 2, "space"},
    {{"--shape"}, "abc\n \ndef", 2, "space_shaped"},
    {{"--shape"}, "abc\n\u061C\ndef", 2, "alm_shaped"},
    {{}, "abc\n\u200B\n\u202E\ndef", 2, "controls"},
    {{}, " \n   \n", 0, "only_spaces"},
    {{"--shape"}, " \n\u200B\n\u061C", 0, "only_hidden"},
};

INSTANTIATE_TEST_SUITE_P(Texts, InvisibleCli, testing::ValuesIn(kInvisibleCli),
                         [](const testing::TestParamInfo<InvisibleCliCase>& info) {
                           return std::string(info.param.why);
                         });

// ---------------------------------------------------------------------------
// Line and paragraph separators in --metrics

// U+2028 and U+2029 are escaped in the JSON strings, so that a reader that
// splits records at every line end (as JavaScript's does) still reads one
// record a line; the characters around them come through raw.
TEST(MetricsJson, LineSeparatorsEscaped) {
  testing_helpers::TempDir dir;
  for (bool shaped : {false, true}) {
    std::vector<std::string> args{testing_helpers::ttf_font(), "-o", dir.path() + "/s.png",
                                  "--metrics", "-t", "a\u2028b\u2029c\u00e9\u2027d\nx\u2029"};
    if (shaped) args.push_back("--shape");
    const Outcome r = run_sheet(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\u2028"), std::string::npos);
    EXPECT_EQ(r.out.find("\u2029"), std::string::npos);
    const std::vector<std::string> records = lines_of(r.out);
    ASSERT_EQ(records.size(), 2u) << r.out;
    EXPECT_NE(records[0].find("\"text\":\"a\\u2028b\\u2029c\u00e9\u2027d\""), std::string::npos)
        << records[0];
    EXPECT_NE(records[1].find("\"text\":\"x\\u2029\""), std::string::npos) << records[1];
  }
}

// ---------------------------------------------------------------------------
// Named instances with negative coordinates

// The output of a shell command; empty when it fails.
std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  return pclose(p) == 0 ? out : std::string();
}

// Inter with a slant axis, and its named instances as fontTools reads the
// 'fvar' table: the file on the first line, then "name<TAB>wght=100,slnt=-10"
// a line. Debian's Python, which has python3-fonttools.
const char kFvarScript[] = R"PY(
import subprocess
from fontTools.ttLib import TTFont
listed = subprocess.run(["fc-list", "Inter:variable=true", "file"], capture_output=True, text=True)
for path in sorted({l.split(":")[0] for l in listed.stdout.splitlines() if l}):
    font = TTFont(path)
    if "fvar" not in font:
        continue
    axes = font["fvar"].axes
    if not any(a.axisTag == "slnt" and a.minValue < 0 for a in axes):
        continue
    print(path)
    for i in font["fvar"].instances:
        name = font["name"].getDebugName(i.subfamilyNameID)
        print(name + "\t" + ",".join("%s=%g" % (a.axisTag, i.coordinates[a.axisTag]) for a in axes))
    break
)PY";

struct Instance {
  std::string name, coordinates;
};

std::vector<Instance> slanted_instances(std::string* font) {
  testing_helpers::TempDir dir;
  const std::string script = dir.path() + "/fvar.py";
  testing_helpers::write_bytes(script, kFvarScript);
  std::vector<std::string> lines = lines_of(command_output("/usr/bin/python3 " + script));
  std::vector<Instance> out;
  if (lines.empty()) return out;
  *font = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t tab = lines[i].find('\t');
    if (tab != std::string::npos) out.push_back({lines[i].substr(0, tab), lines[i].substr(tab + 1)});
  }
  return out;
}

// The pixels of the sheet of `args` (the font and -o given here).
std::vector<unsigned char> sheet_pixels(const std::string& font, std::vector<std::string> args) {
  testing_helpers::TempDir dir;
  const std::string png = dir.path() + "/s.png";
  args.insert(args.begin(), {font, "-o", png, "-s", "40", "-t", "Hamburgefonstiv 0123"});
  const Outcome r = run_sheet(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return cli_png::decode(png).pixels;
}

// Every named instance draws exactly as the design coordinates fontTools
// reads for it, plain and shaped; the italic ones are not the upright ones.
TEST(NamedInstances, DrawAtTheirOwnCoordinates) {
  std::string font;
  const std::vector<Instance> instances = slanted_instances(&font);
  ASSERT_GE(instances.size(), 2u) << "no Inter with a slant axis (fonts-inter-variable)";
  size_t slanted = 0;
  for (const Instance& i : instances) {
    const std::vector<unsigned char> named = sheet_pixels(font, {"--instance", i.name});
    ASSERT_FALSE(named.empty()) << i.name;
    EXPECT_EQ(named, sheet_pixels(font, {"--variations", i.coordinates})) << i.name;
    if (i.coordinates.find("slnt=-") != std::string::npos) {
      ++slanted;
      const std::string upright = i.coordinates.substr(0, i.coordinates.find("slnt=")) + "slnt=0";
      EXPECT_NE(named, sheet_pixels(font, {"--variations", upright})) << i.name;
      EXPECT_EQ(sheet_pixels(font, {"--shape", "--instance", i.name}),
                sheet_pixels(font, {"--shape", "--variations", i.coordinates}))
          << i.name;
    }
  }
  EXPECT_GT(slanted, 0u);
}

// --info gives each instance the coordinates fontTools reads, -10 and all.
TEST(NamedInstances, InfoPrintsNegativeCoordinates) {
  std::string font;
  const std::vector<Instance> instances = slanted_instances(&font);
  ASSERT_FALSE(instances.empty());
  const Outcome r = run_sheet({"--info", font});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Instance& i : instances) {
    // "wght=100,slnt=-10" as the JSON object {"wght":100,"slnt":-10}.
    std::string json = "{\"name\":\"" + i.name + "\",\"coordinates\":{\"";
    for (char c : i.coordinates) {
      if (c == '=') {
        json += "\":";
      } else if (c == ',') {
        json += ",\"";
      } else {
        json += c;
      }
    }
    json += "}}";
    EXPECT_NE(r.out.find(json), std::string::npos) << json;
  }
}

}  // namespace
