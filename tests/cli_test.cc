// glyphwick-sheet, run as a separate process the way a user runs it: its PNG
// must hold the very pixels of the window's composition for the same input,
// its text chunks the settings, its failures distinct statuses with nothing
// half-written; and the installed tree must hold what the README promises.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "cli_png.h"
#include "common/version.h"
#include "icon/icon.h"
#include "imgkit/rgbimg.h"
#include "pngout/png_out.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "textutil/text.h"
#include "test_helpers.h"

namespace {

using testing_helpers::otf_font;
using testing_helpers::read_file;
using testing_helpers::ttc_font;
using testing_helpers::math_font;
using testing_helpers::serif_font;
using testing_helpers::ttf_font;
using testing_helpers::variable_font;

// ---------------------------------------------------------------------------
// Running the program

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

using testing_helpers::read_bytes;
using testing_helpers::TempDir;
using testing_helpers::write_bytes;

// Reads both pipes to their end, whichever has data, so that neither can
// fill up and stall the program.
void drain(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
}

// Runs glyphwick-sheet with `args`, `input` on its standard input; with a
// file size limit, writing a file past it fails with EFBIG as on a full
// disk (standard output and error are pipes, which the limit spares). The
// limit's signal keeps its default action, which ends a process that does
// not ignore it, as under a shell's `ulimit -f`.
Outcome run_sheet(const std::vector<std::string>& args, const std::string& input = "",
                  long file_size_limit = -1) {
  TempDir io;
  write_bytes(io.file("in"), input);
  int out_pipe[2], err_pipe[2];
  Outcome o;
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return o;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(io.file("in").c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(GLYPHWICK_SHEET_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GLYPHWICK_SHEET_BIN, argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  drain(out_pipe[0], err_pipe[0], &o.out, &o.err);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    o.status = WEXITSTATUS(status);
  }
  return o;
}

// ---------------------------------------------------------------------------
// The composition's own sheet, made in this process for comparison

struct Reference {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> pixels;
  SheetLines lines;
  std::string family;
  std::string style;
};

Reference reference_sheet(const char* font_path, long face, const std::string& text, int size,
                          bool bold, bool italic) {
  std::vector<unsigned char> bytes = read_file(font_path);
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), face);
  Reference r;
  EXPECT_TRUE(font.loaded()) << font_path << " face " << face;
  if (font.familyName()) r.family = font.familyName();
  if (font.styleName()) r.style = font.styleName();
  RgbImagePtr sheet =
      make_sheet(font, text, size, bold, italic, kSheetBackgroundColor, &r.lines);
  if (!sheet) {
    ADD_FAILURE() << "the composition made no sheet";
    return r;
  }
  EXPECT_EQ(sheet->d(), 4);
  r.width = sheet->w();
  r.height = sheet->h();
  const unsigned char* p = sheet->pixels();
  r.pixels.assign(p, p + static_cast<size_t>(r.width) * r.height * 4);
  return r;
}

// ---------------------------------------------------------------------------
// The sheet equals the composition's, for every kind of font and style

enum class Source { kArgument, kFile, kStdin };

struct SheetCase {
  const char* name;
  const char* (*font)();
  long face;
  bool bold;
  bool italic;
  int size;
  Source source;
  const char* text;
};

// Lines of different widths (the narrower ones leave sheet background on
// their right), an empty line (no image, no gap), non-ASCII text (the iTXt
// chunk must keep its UTF-8 bytes).
constexpr SheetCase kSheetCases[] = {
    // TrueType, each style, text from each source.
    {"TtfPlain", ttf_font, 0, false, false, 40, Source::kArgument, "Hamburgefonstiv\n\nAVA Wy"},
    {"TtfBold", ttf_font, 0, true, false, 40, Source::kFile, "Bold \xC3\x85ngstr\xC3\xB6m\nfi"},
    {"TtfItalic", ttf_font, 0, false, true, 33, Source::kStdin, "Italic slant\nlf\n"},
    // Over a megabyte of pixels: the PNG's data is compressed in several bands.
    {"TtfBoldItalic", ttf_font, 0, true, true, 100, Source::kArgument,
     "Qg\nA long line at one hundred pixels"},
    // OpenType with CFF outlines.
    {"OtfPlain", otf_font, 0, false, false, 40, Source::kArgument, "Serif text\nAVAT"},
    {"OtfBoldItalic", otf_font, 0, true, true, 27, Source::kArgument, "Both styles\n12345"},
    // A collection: the first face and a face only the command line reaches.
    {"TtcFace0", ttc_font, 0, false, false, 40, Source::kArgument,
     "\xE4\xB8\xAD\xE6\x96\x87 Hei\nAB"},
    {"TtcFace1Bold", ttc_font, 1, true, false, 24, Source::kArgument, "Mono face\nxyz"},
    {"TtcFace1Italic", ttc_font, 1, false, true, 56, Source::kStdin, "Italic\n\xE5\xAD\x97"},
};

class SheetEquality : public testing::TestWithParam<SheetCase> {};

// The PNG holds the composition's pixels and the settings that made them.
TEST_P(SheetEquality, PngHoldsTheSheet) {
  const SheetCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("out.png"), "-s",
                                   std::to_string(c.size)};
  if (c.face != 0) args.push_back("--face=" + std::to_string(c.face));
  if (c.bold) args.push_back("-b");
  if (c.italic) args.push_back("--italic");
  std::string input;
  switch (c.source) {
    case Source::kArgument:
      args.insert(args.end(), {"-t", c.text});
      break;
    case Source::kFile:
      write_bytes(dir.file("text.txt"), c.text);
      args.insert(args.end(), {"-f", dir.file("text.txt")});
      break;
    case Source::kStdin:
      input = c.text;
      break;
  }
  Outcome o = run_sheet(args, input);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");

  Reference ref = reference_sheet(c.font(), c.face, c.text, c.size, c.bold, c.italic);
  cli_png::Decoded png = cli_png::decode(dir.file("out.png"));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
  ASSERT_EQ(png.width, ref.width);
  ASSERT_EQ(png.height, ref.height);
  EXPECT_TRUE(png.pixels == ref.pixels) << "the pixels differ from the composition's";

  EXPECT_EQ(png.texts["Software"], "glyphwick-sheet " GLYPHWICK_VERSION_STRING);
  EXPECT_EQ(png.texts["Font file"], c.font());
  EXPECT_EQ(png.texts["Face index"], std::to_string(c.face));
  EXPECT_EQ(png.texts["Family"], ref.family);
  EXPECT_EQ(png.texts["Style"], ref.style);
  EXPECT_EQ(png.texts["Size"], std::to_string(c.size));
  EXPECT_EQ(png.texts["Bold"], c.bold ? "yes" : "no");
  EXPECT_EQ(png.texts["Italic"], c.italic ? "yes" : "no");
  EXPECT_EQ(png.texts["Text"], c.text);
  EXPECT_TRUE(png.is_itxt["Text"]);
}

INSTANTIATE_TEST_SUITE_P(Fonts, SheetEquality, testing::ValuesIn(kSheetCases),
                         [](const testing::TestParamInfo<SheetCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SheetFaces, CollectionFacesDiffer) {
  // Face 1 must really be another face, or the face cases above prove little.
  Reference face0 = reference_sheet(ttc_font(), 0, "Mono face", 24, false, false);
  Reference face1 = reference_sheet(ttc_font(), 1, "Mono face", 24, false, false);
  EXPECT_NE(face0.family + face0.style + std::to_string(face0.width),
            face1.family + face1.style + std::to_string(face1.width));
}

// ---------------------------------------------------------------------------
// A tiny JSON reader for --metrics and --info: objects, arrays, strings,
// numbers, booleans and null.

struct Json {
  enum Kind { kNull, kNumber, kString, kObject, kArray, kBool } kind = kNull;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::map<std::string, Json> members;
  std::vector<Json> items;
  const Json& operator[](const std::string& key) const {
    static const Json missing;
    auto it = members.find(key);
    return it == members.end() ? missing : it->second;
  }
  int i() const { return static_cast<int>(number); }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  bool read(Json* out) {
    bool ok = value(out);
    space();
    return ok && pos_ == s_.size();
  }

 private:
  void space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    if (s_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }
  bool string(std::string* out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'u': {
          if (pos_ + 4 > s_.size()) return false;
          unsigned code = std::stoul(s_.substr(pos_, 4), nullptr, 16);
          pos_ += 4;
          // The program escapes control bytes, and writes U+FFFD for a byte
          // that is not UTF-8; nothing else.
          if (code == 0xFFFD) {
            *out += "\xEF\xBF\xBD";
          } else if (code < 0x20) {
            *out += static_cast<char>(code);
          } else {
            return false;
          }
          break;
        }
        default: return false;
      }
    }
    if (pos_ >= s_.size()) return false;
    ++pos_;
    return true;
  }
  bool value(Json* out) {
    space();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{') {
      ++pos_;
      out->kind = Json::kObject;
      space();
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      for (;;) {
        space();
        std::string key;
        if (!string(&key)) return false;
        space();
        if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
        if (!value(&out->members[key])) return false;
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        return pos_ < s_.size() && s_[pos_++] == '}';
      }
    }
    if (c == '[') {
      ++pos_;
      out->kind = Json::kArray;
      space();
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      for (;;) {
        out->items.emplace_back();
        if (!value(&out->items.back())) return false;
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        return pos_ < s_.size() && s_[pos_++] == ']';
      }
    }
    if (c == '"') {
      out->kind = Json::kString;
      return string(&out->text);
    }
    if (literal("null")) {
      out->kind = Json::kNull;
      return true;
    }
    if (literal("true") || literal("false")) {
      out->kind = Json::kBool;
      out->boolean = s_[pos_ - 1] == 'e' && s_[pos_ - 2] == 'u';
      return true;
    }
    size_t used = 0;
    try {
      out->number = std::stod(s_.substr(pos_), &used);
    } catch (...) {
      return false;
    }
    out->kind = Json::kNumber;
    pos_ += used;
    return used > 0;
  }
  const std::string& s_;
  size_t pos_ = 0;
};

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> lines;
  std::stringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void expect_rect(const Json& j, const TextRect& r, const std::string& what) {
  ASSERT_EQ(j.kind, Json::kObject) << what;
  EXPECT_EQ(j["x"].i(), r.x) << what;
  EXPECT_EQ(j["y"].i(), r.y) << what;
  EXPECT_EQ(j["w"].i(), r.w) << what;
  EXPECT_EQ(j["h"].i(), r.h) << what;
}

// ---------------------------------------------------------------------------
// The waterfall and the metrics

// With labels (the default) and without: the sheets are the same, moved
// right by the label gutter when there is one.
class Waterfall : public testing::TestWithParam<bool> {};

TEST_P(Waterfall, StacksSizesAndReportsLines) {
  const bool labels = GetParam();
  const std::vector<int> sizes = {12, 16, 24, 36};
  const std::string text = "Waterfall line\n\nsecond line, wider than the first";
  TempDir dir;
  std::vector<std::string> args = {ttf_font(), "--sizes", "12,16,24,36", "--metrics", "-t", text,
                                   "-b", "-o", dir.file("w.png")};
  if (!labels) args.push_back("--no-labels");
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  cli_png::Decoded png = cli_png::decode(dir.file("w.png"));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.texts["Size"], "12,16,24,36");
  // Recorded only when the labels are there, as the other optional settings.
  EXPECT_EQ(png.texts.count("Size labels"), labels ? 1u : 0u);
  if (labels) {
    EXPECT_EQ(png.texts["Size labels"], "yes");
  }

  std::vector<Reference> refs;
  unsigned width = 0, height = 0;
  for (int size : sizes) {
    refs.push_back(reference_sheet(ttf_font(), 0, text, size, true, false));
    width = std::max(width, refs.back().width);
    height += refs.back().height;
  }
  ASSERT_EQ(png.height, height);
  ASSERT_GE(png.width, width);
  const unsigned gutter = png.width - width;
  if (labels) {
    EXPECT_GT(gutter, 0u) << "no room for the labels";
  } else {
    EXPECT_EQ(gutter, 0u);
  }

  // Each band is its size's sheet, right of the gutter; to its right lies
  // the sheet background, and in the gutter only background and label.
  const std::vector<unsigned char> bg = {0x33, 0x33, 0x33, 0xFF};
  unsigned top = 0;
  for (size_t k = 0; k < refs.size(); ++k) {
    const Reference& r = refs[k];
    for (unsigned y = 0; y < r.height; ++y) {
      const unsigned char* row = &png.pixels[(static_cast<size_t>(top + y) * png.width) * 4];
      ASSERT_EQ(0, std::memcmp(row + gutter * 4, &r.pixels[static_cast<size_t>(y) * r.width * 4],
                               r.width * 4))
          << "size " << sizes[k] << " row " << y;
      for (unsigned x = gutter + r.width; x < png.width; ++x) {
        ASSERT_EQ(0, std::memcmp(row + x * 4, bg.data(), 4)) << "size " << sizes[k];
      }
      for (unsigned x = 0; x < gutter; ++x) {
        const unsigned char* p = row + x * 4;
        ASSERT_TRUE(std::memcmp(p, bg.data(), 4) == 0 || (p[0] == p[1] && p[1] == p[2]))
            << "a coloured pixel in the gutter at " << x << ", size " << sizes[k];
      }
    }
    top += r.height;
  }

  // One JSON line per line image, in order, matching the composition.
  std::vector<std::string> lines = lines_of(o.out);
  const std::vector<std::string> pieces = split_text(text, '\n');
  size_t n = 0;
  unsigned image_top = 0;
  for (size_t k = 0; k < refs.size(); ++k) {
    for (const SheetLine& l : refs[k].lines.lines) {
      ASSERT_LT(n, lines.size());
      Json j;
      ASSERT_TRUE(JsonReader(lines[n]).read(&j)) << lines[n];
      EXPECT_EQ(j["size"].i(), sizes[k]);
      EXPECT_EQ(j["line"].i(), static_cast<int>(l.piece) + 1);
      EXPECT_EQ(j["text"].text, pieces[l.piece]);
      expect_rect(j["measured"], l.measured, lines[n]);
      if (l.rendered_ok) {
        expect_rect(j["rendered"], l.rendered, lines[n]);
      } else {
        EXPECT_EQ(j["rendered"].kind, Json::kNull);
      }
      expect_rect(j["image"],
                  TextRect{static_cast<int32_t>(gutter), static_cast<int32_t>(image_top),
                           static_cast<int32_t>(l.width), static_cast<int32_t>(l.height)},
                  lines[n]);
      image_top += l.height;
      ++n;
    }
  }
  EXPECT_EQ(n, lines.size());
  EXPECT_EQ(n, 2 * sizes.size());  // the empty line makes no image
}

INSTANTIATE_TEST_SUITE_P(Cli, Waterfall, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Labelled" : "Unlabelled");
                         });

// The gutter columns of the band of rows [top, top + height), as bytes.
std::string gutter_of(const cli_png::Decoded& png, unsigned gutter, unsigned top,
                      unsigned height) {
  std::string out;
  for (unsigned y = top; y < top + height; ++y) {
    const unsigned char* row = &png.pixels[(static_cast<size_t>(y) * png.width) * 4];
    out.append(reinterpret_cast<const char*>(row), gutter * 4);
  }
  return out;
}

// The ink of a gutter band within its bounding box, as rows of '#' and '.',
// and the band row of the ink's bottom (-1 without ink).
struct Ink {
  std::string pattern;
  int bottom = -1;
};

Ink ink_of(const std::string& band, unsigned gutter) {
  const unsigned rows = static_cast<unsigned>(band.size() / 4 / gutter);
  auto inked = [&](unsigned x, unsigned y) {
    return static_cast<unsigned char>(band[(static_cast<size_t>(y) * gutter + x) * 4]) != 0x33;
  };
  unsigned x0 = gutter, x1 = 0, y0 = rows, y1 = 0;
  for (unsigned y = 0; y < rows; ++y) {
    for (unsigned x = 0; x < gutter; ++x) {
      if (!inked(x, y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  Ink ink;
  if (y0 == rows) return ink;
  for (unsigned y = y0; y <= y1; ++y) {
    for (unsigned x = x0; x <= x1; ++x) ink.pattern += inked(x, y) ? '#' : '.';
    ink.pattern += '\n';
  }
  ink.bottom = static_cast<int>(y1);
  return ink;
}

TEST(WaterfallLabels, EachBandCarriesItsOwnSize) {
  // 16 twice and 24 once: the two 16 bands must be labelled alike, the 24
  // band differently, each label standing where its first line's glyphs
  // stand (the row above the baseline).
  TempDir dir;
  Outcome o = run_sheet({ttf_font(), "--sizes", "16,24,16", "-t", "Label", "-o", dir.file("w.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  cli_png::Decoded png = cli_png::decode(dir.file("w.png"));
  ASSERT_TRUE(png.ok);
  Reference r16 = reference_sheet(ttf_font(), 0, "Label", 16, false, false);
  Reference r24 = reference_sheet(ttf_font(), 0, "Label", 24, false, false);
  ASSERT_EQ(png.height, 2 * r16.height + r24.height);
  const unsigned gutter = png.width - std::max(r16.width, r24.width);
  ASSERT_GT(gutter, 0u);
  const Ink first = ink_of(gutter_of(png, gutter, 0, r16.height), gutter);
  const Ink middle = ink_of(gutter_of(png, gutter, r16.height, r24.height), gutter);
  const Ink last = ink_of(gutter_of(png, gutter, r16.height + r24.height, r16.height), gutter);
  ASSERT_FALSE(first.pattern.empty() || middle.pattern.empty() || last.pattern.empty())
      << "a band has no label";
  EXPECT_EQ(first.pattern, last.pattern) << "the same size is labelled differently";
  EXPECT_NE(first.pattern, middle.pattern) << "16 and 24 have the same label";
  EXPECT_EQ(first.bottom, kLineMargin + 16 - 1);
  EXPECT_EQ(middle.bottom, kLineMargin + 24 - 1);
  EXPECT_EQ(last.bottom, kLineMargin + 16 - 1);

  // One size with -s is the window's sheet exactly: no gutter, no label.
  Outcome plain = run_sheet({ttf_font(), "-s", "16", "-t", "Label", "-o", dir.file("p.png")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  cli_png::Decoded p = cli_png::decode(dir.file("p.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, r16.width);
  EXPECT_TRUE(p.pixels == r16.pixels);
  EXPECT_EQ(p.texts.count("Size labels"), 0u);
}

// ---------------------------------------------------------------------------
// --info: a font's facts, one JSON line per face

const char* facts_font() { return GLYPHWICK_FIXTURE_DIR "/facts.ttf"; }
const char* rects_font() { return GLYPHWICK_FIXTURE_DIR "/rects.ttf"; }
const char* bitmap_font() { return GLYPHWICK_FIXTURE_DIR "/bitmaponly.ttf"; }
const char* bdf_font() { return GLYPHWICK_FIXTURE_DIR "/mono.bdf"; }

// What tools/make_fixture_fonts.py built into each fixture.
struct InfoCase {
  const char* name;
  const char* (*font)();
  const char* format;
  const char* family;
  const char* full_name;  // null: the font names none
  const char* version;    // null: the font names none
  int glyphs;
  int units_per_em;  // 0: bitmaps only
  int ascender;
  int descender;
  bool kern_table;
  bool gpos_kern;
  bool color_glyphs;
  const char* color_tables;  // joined by commas
  const char* strikes;       // joined by commas
  const char* axes;          // tag:name:min:default:max, joined by commas
  const char* instances;     // name:value, joined by commas
  const char* has_table;     // a table that must be listed ("" for none at all)
};

constexpr InfoCase kInfoCases[] = {
    // Kerning through GPOS only, colour layers, one axis with two instances.
    {"Facts", facts_font, "TrueType", "Glyphwick Facts", "Glyphwick Facts Regular",
     "Version 1.500", 3, 1024, 448, -128, false, true, true, "COLR,CPAL", "",
     "wght:Weight:100:400:900", "Thin:100,Bold:700", "fvar"},
    // A legacy kern table and nothing modern.
    {"Rects", rects_font, "TrueType", "Glyphwick Rects", nullptr, nullptr, 10, 1024, 448, -128,
     true, false, false, "", "", "", "", "kern"},
    // No outlines: no em, one 32 px strike.
    {"BitmapOnly", bitmap_font, "TrueType", "Glyphwick Bitmap", nullptr, nullptr, 2, 0, 0, 0,
     false, false, false, "", "32", "", "", "EBLC"},
    // Not an SFNT at all: no tables, the names from the BDF properties.
    {"Bdf", bdf_font, "BDF", "Glyphwick Mono", nullptr, nullptr, 2, 0, 0, 0, false, false,
     false, "", "17", "", "", ""},
};

std::string joined(const Json& array, const std::function<std::string(const Json&)>& item) {
  std::string out;
  for (const Json& j : array.items) out += (out.empty() ? "" : ",") + item(j);
  return out;
}

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

class FontInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(FontInfo, TellsTheFontsFacts) {
  const InfoCase& c = GetParam();
  Outcome o = run_sheet({c.font(), "--info"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::vector<std::string> lines = lines_of(o.out);
  ASSERT_EQ(lines.size(), 1u) << o.out;
  Json j;
  ASSERT_TRUE(JsonReader(lines[0]).read(&j)) << lines[0];
  EXPECT_EQ(j["file"].text, c.font());
  EXPECT_EQ(j["face"].i(), 0);
  EXPECT_EQ(j["faces"].i(), 1);
  EXPECT_EQ(j["format"].text, c.format);
  EXPECT_EQ(j["family"].text, c.family);
  EXPECT_EQ(j["style"].text, "Regular");
  for (auto [key, want] : {std::pair<const char*, const char*>{"full_name", c.full_name},
                           {"version", c.version}}) {
    if (want) {
      EXPECT_EQ(j[key].text, want) << key;
    } else {
      EXPECT_EQ(j[key].kind, Json::kNull) << key;
    }
  }
  EXPECT_EQ(j["glyphs"].i(), c.glyphs);
  EXPECT_EQ(j["units_per_em"].i(), c.units_per_em);
  EXPECT_EQ(j["ascender"].i(), c.ascender);
  EXPECT_EQ(j["descender"].i(), c.descender);
  EXPECT_EQ(j["kerning"]["kern_table"].boolean, c.kern_table);
  EXPECT_EQ(j["kerning"]["gpos"].boolean, c.gpos_kern);
  EXPECT_EQ(j["color"]["glyphs"].boolean, c.color_glyphs);
  const auto text = [](const Json& t) { return t.text; };
  EXPECT_EQ(joined(j["color"]["tables"], text), c.color_tables);
  EXPECT_EQ(joined(j["bitmap_strikes"], [](const Json& n) { return number_text(n.number); }),
            c.strikes);
  EXPECT_EQ(joined(j["axes"],
                   [](const Json& a) {
                     return a["tag"].text + ":" + a["name"].text + ":" +
                            number_text(a["min"].number) + ":" +
                            number_text(a["default"].number) + ":" +
                            number_text(a["max"].number);
                   }),
            c.axes);
  EXPECT_EQ(joined(j["instances"],
                   [&j](const Json& n) {
                     const std::string tag = j["axes"].items.at(0)["tag"].text;
                     return n["name"].text + ":" + number_text(n["coordinates"][tag].number);
                   }),
            c.instances);
  const std::string tables = joined(j["tables"], text);
  if (*c.has_table) {
    EXPECT_NE(("," + tables + ",").find(std::string(",") + c.has_table + ","), std::string::npos)
        << tables;
  } else {
    EXPECT_EQ(tables, "");
  }
  EXPECT_EQ(("," + tables + ",").find(",kern,") != std::string::npos, c.kern_table) << tables;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FontInfo, testing::ValuesIn(kInfoCases),
                         [](const testing::TestParamInfo<InfoCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FontInfoFaces, EveryFaceOfACollectionOrTheOneAskedFor) {
  std::vector<unsigned char> bytes = read_file(ttc_font());
  std::string families[2];
  for (long face : {0L, 1L}) {
    FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), face);
    ASSERT_TRUE(font.loaded() && font.familyName());
    families[face] = font.familyName();
  }
  ASSERT_NE(families[0], families[1]);

  Outcome all = run_sheet({ttc_font(), "--info"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::vector<std::string> lines = lines_of(all.out);
  ASSERT_EQ(lines.size(), 2u) << all.out;
  for (size_t k = 0; k < 2; ++k) {
    Json j;
    ASSERT_TRUE(JsonReader(lines[k]).read(&j)) << lines[k];
    EXPECT_EQ(j["face"].i(), static_cast<int>(k));
    EXPECT_EQ(j["faces"].i(), 2);
    EXPECT_EQ(j["family"].text, families[k]);
  }

  Outcome one = run_sheet({ttc_font(), "--info", "--face", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, lines[1] + "\n");

  Outcome none = run_sheet({ttc_font(), "--info", "--face=2"});
  EXPECT_EQ(none.status, sheet_cli::kExitFont);
  EXPECT_NE(none.err.find("has no face 2: it holds faces 0 and 1"), std::string::npos)
      << none.err;
  EXPECT_EQ(none.out, "");
}

TEST(FontInfoFaces, NotAFontIsTheFontStatus) {
  TempDir dir;
  write_bytes(dir.file("fake.ttf"), "plain text\n");
  Outcome o = run_sheet({dir.file("fake.ttf"), "--info"});
  EXPECT_EQ(o.status, sheet_cli::kExitFont);
  EXPECT_NE(o.err.find("is not a font file"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

// A font file cut short while the renderer reads it through its mapping:
// the run ends with the font's status and says why, instead of dying of a
// bus error or drawing from bytes that are gone.
TEST(FontFileDeathTest, ShortenedWhileMappedIsAFontFailure) {
  TempDir dir;
  const std::string font = dir.file("font.ttf");
  write_bytes(font, read_bytes(ttf_font()));
  EXPECT_EXIT(
      {
        FontBytes bytes;
        if (!sheet_cli::read_font(font, &bytes, stderr)) std::_Exit(100);
        FontRenderer renderer(std::move(bytes), 0);
        if (!renderer.loaded() || truncate(font.c_str(), 4096) != 0) std::_Exit(101);
        renderer.setSize(40);
        TextRect box{};
        // Glyphs whose outlines and tables lay past the cut.
        renderer.measureText(u"Quartz glyphs &@#% \u0416\u05D0", &box);
        std::_Exit(102);
      },
      ::testing::ExitedWithCode(sheet_cli::kExitFont),
      "glyphwick-sheet: font file '.*font.ttf' was shortened while it was read; nothing written");
}

// ---------------------------------------------------------------------------
// A folder as the output is named as one, before any work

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
// Shaped glyphs against HarfBuzz's own hb-shape, for the same font, size and
// settings. hb-shape is run at 64 units per pixel, so its numbers are 1/64
// pixels as --metrics's are after the factor; each must agree within the
// rounding to whole pixels.

struct HbGlyph {
  long gid = 0, cluster = 0, x_offset = 0, y_offset = 0, x_advance = 0, y_advance = 0;
};

// hb-shape's text form: [gid=cluster@x,y+xa,ya|...]; the offsets and the
// y advance appear only when they are not 0.
std::vector<HbGlyph> parse_hb_shape(const std::string& out) {
  std::vector<HbGlyph> glyphs;
  const char* p = out.c_str();
  if (*p != '[') return glyphs;
  ++p;
  while (*p && *p != ']') {
    HbGlyph g;
    char* end = nullptr;
    g.gid = std::strtol(p, &end, 10);
    if (*end != '=') return {};
    g.cluster = std::strtol(end + 1, &end, 10);
    if (*end == '@') {
      g.x_offset = std::strtol(end + 1, &end, 10);
      if (*end != ',') return {};
      g.y_offset = std::strtol(end + 1, &end, 10);
    }
    if (*end != '+') return {};
    g.x_advance = std::strtol(end + 1, &end, 10);
    if (*end == ',') g.y_advance = std::strtol(end + 1, &end, 10);
    glyphs.push_back(g);
    p = *end == '|' ? end + 1 : end;
  }
  return glyphs;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// One hb-shape call: a stretch of the line with its own settings; its
// clusters count from `first_char`, the stretch's first character.
struct HbRun {
  std::string text;
  std::vector<std::string> args;
  long first_char;
};

struct HbShapeCase {
  const char* name;
  const char* (*font)();
  std::string text;
  std::vector<std::string> sheet_args;
  std::vector<HbRun> runs;  // their glyphs, one run after another, are the line's
};

const std::vector<HbShapeCase>& hb_shape_cases() {
  static const std::vector<HbShapeCase> cases = {
      {"ArabicDejaVu", ttf_font, "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
       {"--shape", "--language=ar"},
       {{"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", {"--language=ar"}, 0}}},
      {"DevanagariFreeSerif", otf_font, "\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E",
       {"--shape", "--language=hi"},
       {{"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E", {"--language=hi"}, 0}}},
      {"LigaturesFreeSerif", otf_font, "office ffi", {"--shape", "--language=en"},
       {{"office ffi", {"--language=en"}, 0}}},
      {"LigaturesLiberation", serif_font, "office ffi", {"--shape", "--language=en"},
       {{"office ffi", {"--language=en"}, 0}}},
      {"FeaturesOff", otf_font, "office ffi AVAT", {"--features=-liga,-kern", "--language=en"},
       {{"office ffi AVAT", {"--features=-liga,-kern", "--language=en"}, 0}}},
      // A Latin run left to right, then an Arabic one right to left.
      {"MixedLatinArabic", ttf_font, "Hello \u0645\u0631\u062D\u0628\u0627", {"--shape", "--language=en"},
       {{"Hello ", {"--direction=ltr", "--script=Latn", "--language=en"}, 0},
        {"\u0645\u0631\u062D\u0628\u0627", {"--direction=rtl", "--script=Arab", "--language=en"}, 6}}},
      // The named instance Black stands at wght 900.
      {"NamedInstance", variable_font, "Wave AVA", {"--shape", "--instance=Black", "--language=en"},
       {{"Wave AVA", {"--variations=wght=900", "--language=en"}, 0}}},
      {"AxisSetting", variable_font, "Wave AVA", {"--shape", "--variations=wght=650", "--language=en"},
       {{"Wave AVA", {"--variations=wght=650", "--language=en"}, 0}}},
      {"AstralMath", math_font, "A\U0001D400\U0001D538B", {"--shape", "--language=en"},
       {{"A\U0001D400\U0001D538B", {"--language=en"}, 0}}},
      {"VerticalCjk", ttc_font, "\u6c38\u548c\u4e5d\u5e74", {"--direction=ttb", "--language=zh"},
       {{"\u6c38\u548c\u4e5d\u5e74", {"--direction=ttb", "--language=zh"}, 0}}},
  };
  return cases;
}

class HbShape : public testing::TestWithParam<HbShapeCase> {};

TEST_P(HbShape, Same) {
  const HbShapeCase& c = GetParam();
  constexpr int kSize = 40;
  std::vector<HbGlyph> expected;
  for (const HbRun& run : c.runs) {
    std::string command = "hb-shape --no-glyph-names --font-size=" + std::to_string(kSize * 64);
    for (const std::string& a : run.args) command += " " + quoted(a);
    command += " " + quoted(c.font()) + " " + quoted(run.text) + " 2>&1";
    const std::string out = command_output(command);
    std::vector<HbGlyph> glyphs = parse_hb_shape(out);
    ASSERT_FALSE(glyphs.empty()) << command << "\n" << out;
    for (HbGlyph& g : glyphs) g.cluster += run.first_char;
    expected.insert(expected.end(), glyphs.begin(), glyphs.end());
  }

  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("s.png"), "-s", std::to_string(kSize),
                                   "--metrics", "-t", c.text};
  args.insert(args.end(), c.sheet_args.begin(), c.sheet_args.end());
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  Json line;
  ASSERT_TRUE(JsonReader(lines_of(o.out).at(0)).read(&line)) << o.out;
  EXPECT_EQ(line["missing"].i(), 0);
  const std::vector<Json>& got = line["glyphs"].items;
  ASSERT_EQ(got.size(), expected.size()) << o.out;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i));
    EXPECT_EQ(got[i]["gid"].i(), expected[i].gid);
    EXPECT_EQ(got[i]["cluster"].i(), expected[i].cluster);
    EXPECT_NEAR(got[i]["x_offset"].number * 64, expected[i].x_offset, 32);
    EXPECT_NEAR(got[i]["y_offset"].number * 64, expected[i].y_offset, 32);
    EXPECT_NEAR(got[i]["x_advance"].number * 64, expected[i].x_advance, 32);
    EXPECT_NEAR(got[i]["y_advance"].number * 64, expected[i].y_advance, 32);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, HbShape, testing::ValuesIn(hb_shape_cases()),
                         [](const testing::TestParamInfo<HbShapeCase>& info) {
                           return std::string(info.param.name);
                         });

// Texts that are hard to set still make a sheet, with a warning where the
// text is not what it claims to be, and the settings are recorded.
struct HardTextCase {
  const char* name;
  const char* (*font)();
  std::string text;
  std::vector<std::string> args;
  const char* warning;  // part of standard error; "" for none
  int missing;          // of the first line
  std::map<std::string, std::string> chunks;  // text chunks the picture must hold
};

const std::vector<HardTextCase>& hard_text_cases() {
  static const std::vector<HardTextCase> cases = {
      {"InvalidUtf8", ttf_font, "a\xFF\xC3" "b", {"--shape"}, "line 1 is not valid UTF-8 at byte 2", 0,
       {{"Shaping", "yes"}}},
      // A surrogate written as UTF-8 names no character.
      {"SurrogateInUtf8", ttf_font, "a\xED\xA0\x80z", {}, "is not valid UTF-8 at byte 2", 1, {}},
      // Shaped, it is the replacement character, which FreeSerif has.
      {"SurrogateShaped", otf_font, "a\xED\xA0\x80z", {"--shape"}, "is not valid UTF-8", 0, {}},
      {"LongLine", ttf_font, std::string(10000, 'W'), {"--shape", "-s", "8"}, "", 0, {}},
      {"AbsentFeature", ttf_font, "office", {"--features=zzzz,kern"},
       "warning: the font has no feature 'zzzz'", 0, {{"Features", "zzzz,kern"}}},
      {"Recorded", variable_font, "Wave", {"--instance=Bold", "--variations=wght=650",
       "--script=Latn", "--language=en", "--direction=ltr"}, "", 0,
       {{"Shaping", "yes"}, {"Instance", "Bold"}, {"Variations", "wght=650"}, {"Script", "Latn"},
        {"Language", "en"}, {"Direction", "ltr"}}},
      // Characters the font lacks are counted, astral ones as one each.
      {"MissingCounted", serif_font, "a\u0645\U0001F600b", {}, "", 2, {}},
      {"MissingCountedShaped", serif_font, "a\u0645\U0001F600b", {"--shape"}, "", 2, {}},
  };
  return cases;
}

class HardText : public testing::TestWithParam<HardTextCase> {};

TEST_P(HardText, MakesASheet) {
  const HardTextCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("s.png"), "--metrics", "-t", c.text};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  if (*c.warning) {
    EXPECT_NE(o.err.find(c.warning), std::string::npos) << o.err;
  } else {
    EXPECT_EQ(o.err, "");
  }
  Json line;
  ASSERT_TRUE(JsonReader(lines_of(o.out).at(0)).read(&line)) << o.out;
  EXPECT_EQ(line["missing"].i(), c.missing);
  EXPECT_FALSE(line["glyphs"].items.empty());
  cli_png::Decoded png = cli_png::decode(dir.file("s.png"));
  ASSERT_TRUE(png.ok);
  for (const auto& [key, value] : c.chunks) EXPECT_EQ(png.texts[key], value) << key;
  if (c.chunks.empty()) {
    EXPECT_EQ(png.texts.count("Shaping"), c.args.empty() ? 0u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, HardText, testing::ValuesIn(hard_text_cases()),
                         [](const testing::TestParamInfo<HardTextCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Failures: a distinct status, a message naming the cause, no output file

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
     "cannot read font file"},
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
    // A lone space measures a width of 0: the line is named by number and text.
    {"UnmeasurableLine", ttf_font, "", {"-t", "fine\n\n \nnever reached", nullptr}, "",
     sheet_cli::kExitNothing, "line 3 (\" \") cannot be measured"},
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
    {"WideAdvancesShaped", huge_fixture, "", {"--shape", "-s", "100", "-f", "wide.txt", nullptr},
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
     "invalid face index"},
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
// An output that cannot be written leaves the old one and no temporary file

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

// Reads a PNG's size and pixels with libpng's default limit of a million
// rows and columns lifted (cli_png keeps the default).
bool decode_large(const std::string& path, unsigned* width, unsigned* height,
                  std::vector<unsigned char>* pixels) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_init_io(png, f);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  pixels->resize(row_bytes * *height);
  for (unsigned y = 0; y < *height; ++y) png_read_row(png, &(*pixels)[y * row_bytes], nullptr);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

struct LargeCase {
  const char* name;
  unsigned width;
  unsigned height;
  unsigned threads;
  bool fast;             // through the fast deflater where the build has it
  bool flat;             // runs of one colour (what sheets hold) instead of noise
  size_t max_band_bytes;  // the bands' share of the budget
};

// Past libpng's default limit of a million pixels per side, which a sheet of
// one long line (or a long waterfall) reaches well within its memory budget;
// and every road of the deflaters: one band or several joined into one
// stream, rows wider than the fast deflater's staging buffer, noise that
// only stored blocks hold, and bands without room that leave the picture
// to libpng's own compression.
constexpr LargeCase kLargeCases[] = {
    {"WideOneThread", 1000003, 1, 1, false, false, SIZE_MAX},
    {"WideBands", 1000003, 1, 4, false, false, SIZE_MAX},  // one row: one band
    {"TallBands", 1, 1000003, 4, false, false, SIZE_MAX},
    {"FastWide", 1000003, 1, 1, true, false, SIZE_MAX},
    {"FastTall", 1, 1000003, 4, true, false, SIZE_MAX},
    {"FastFlatBands", 3001, 3001, 4, true, true, SIZE_MAX},  // 36 MB: 2 bands
    {"FastNoiseBands", 3001, 3001, 4, true, false, SIZE_MAX},
    {"FastFlatWideRows", 100003, 9, 1, true, true, SIZE_MAX},
    {"FastNoRoom", 3001, 301, 4, true, false, 4096},
    {"ZlibNoRoom", 3001, 301, 4, false, false, 4096},
};

class LargePictures : public testing::TestWithParam<LargeCase> {};

TEST_P(LargePictures, AreWrittenWhole) {
  const LargeCase& c = GetParam();
  std::vector<unsigned char> rgba(static_cast<size_t>(c.width) * c.height * 4);
  for (size_t i = 0; i < rgba.size() / 4; ++i) {
    const size_t v = c.flat ? (i / 1000) % 7 : i;
    rgba[i * 4] = static_cast<unsigned char>(v * 7);
    rgba[i * 4 + 1] = static_cast<unsigned char>(v * 13 + 1);
    rgba[i * 4 + 2] = static_cast<unsigned char>(v * 29 + 2);
    rgba[i * 4 + 3] = static_cast<unsigned char>(255 - v);
  }
  TempDir dir;
  pngout::Encoding encoding;
  encoding.threads = c.threads;
  encoding.fast_deflate = c.fast;
  encoding.max_band_bytes = c.max_band_bytes;
  std::string error;
  ASSERT_TRUE(pngout::write_png_file_atomically(dir.file("big.png"), rgba.data(), c.width,
                                                   c.height, {}, encoding, &error))
      << error;
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(decode_large(dir.file("big.png"), &width, &height, &pixels));
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  EXPECT_TRUE(pixels == rgba);
  if (c.flat) {
    // Runs compress: no deflater may fall back to stored blocks on them.
    EXPECT_LT(std::filesystem::file_size(dir.file("big.png")), rgba.size() / 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, LargePictures, testing::ValuesIn(kLargeCases),
                         [](const testing::TestParamInfo<LargeCase>& info) {
                           return std::string(info.param.name);
                         });

// Fonts without outlines draw, from the strike nearest the size: 1-bit
// strikes as coverage of the white ink (light grey to white pixels, which
// no guide makes: the guides lean to one colour), colour glyphs in their
// own colours (the grinning face's yellow), plain and shaped, at the
// strike's size and at others.
struct StrikeFontCase {
  const char* name;
  const char* (*font)();
  const char* args[6];  // after the font, ended by null
  bool colour;
  int least;  // pixels of ink at least
};

const char* bdf_fixture() {
  static const std::string path = testing_helpers::fixture("mono.bdf");
  return path.c_str();
}
const char* sbit_fixture() {
  static const std::string path = testing_helpers::fixture("bitmaponly.ttf");
  return path.c_str();
}

constexpr StrikeFontCase kStrikeFontCases[] = {
    {"BdfAtItsSize", bdf_fixture, {"-s", "17", "-t", "A", nullptr}, false, 40},
    {"BdfAt40", bdf_fixture, {"-s", "40", "-t", "AA", nullptr}, false, 400},
    {"SbitAt40", sbit_fixture, {"-s", "40", "-t", "A", nullptr}, false, 80},
    {"SbitShaped", sbit_fixture, {"--shape", "-s", "12", "-t", "AA", nullptr}, false, 8},
    {"Emoji", testing_helpers::emoji_font, {"-s", "40", "-t", "\xF0\x9F\x98\x80", nullptr}, true,
     400},
    {"EmojiShaped", testing_helpers::emoji_font,
     {"--shape", "-s", "100", "-t", "\xF0\x9F\x98\x80", nullptr}, true, 2500},
};

class StrikeFonts : public testing::TestWithParam<StrikeFontCase> {};

TEST_P(StrikeFonts, DrawTheirGlyphs) {
  const StrikeFontCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("out.png")};
  for (const char* const* a = c.args; *a; ++a) args.push_back(*a);
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  cli_png::Decoded png = cli_png::decode(dir.file("out.png"));
  ASSERT_TRUE(png.ok);
  int ink = 0;
  for (size_t i = 0; i + 3 < png.pixels.size(); i += 4) {
    const unsigned char* p = &png.pixels[i];
    ink += c.colour ? (p[0] > 180 && p[1] > 120 && p[2] < 100)
                    : (p[0] >= 128 && p[0] == p[1] && p[1] == p[2]);
  }
  EXPECT_GE(ink, c.least);
}

INSTANTIATE_TEST_SUITE_P(Cli, StrikeFonts, testing::ValuesIn(kStrikeFontCases),
                         [](const testing::TestParamInfo<StrikeFontCase>& info) {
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

// ---------------------------------------------------------------------------
// The installed tree

TEST(Install, TreeHoldsProgramsDesktopEntryAndIcons) {
  TempDir prefix;
  std::string command = "cmake --install '" GLYPHWICK_BUILD_DIR "' --prefix '" +
                        prefix.path() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  for (const char* program : {"bin/glyphwick", "bin/glyphwick-sheet"}) {
    EXPECT_EQ(access(prefix.file(program).c_str(), X_OK), 0) << program;
  }
  std::string desktop = read_bytes(prefix.file("share/applications/glyphwick.desktop"));
  for (const char* line : {"[Desktop Entry]", "Type=Application", "Name=Glyphwick",
                           "Exec=glyphwick %f", "Icon=glyphwick", "StartupWMClass=glphwck",
                           "Categories=Graphics;Utility;"}) {
    std::vector<std::string> lines = lines_of(desktop);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  // The installed icons are the window's own picture, at every size.
  for (unsigned size : {16u, 32u, 48u, 64u, 128u, 256u}) {
    std::string n = std::to_string(size);
    cli_png::Decoded icon =
        cli_png::decode(prefix.file("share/icons/hicolor/" + n + "x" + n + "/apps/glyphwick.png"));
    ASSERT_TRUE(icon.ok) << n;
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
    EXPECT_TRUE(icon.pixels == glyphwick_icon_rgba(static_cast<int>(size))) << n;
  }
  // The installed sheet renderer runs on its own.
  const std::string installed = prefix.file("bin/glyphwick-sheet");
  EXPECT_EQ(std::system(("'" + installed + "' --version >/dev/null").c_str()), 0);
}

}  // namespace
