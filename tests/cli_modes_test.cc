// glyphwick-sheet's --hinting, --antialias, --foreground and --background,
// run as a process: bad values are usage errors that name the choices, the
// PNG's text chunks and the --metrics lines record what was given, the
// default values spelt out draw the default sheet, and black on white gives
// an opaque picture with dark text.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli_png.h"
#include "cli_run.h"
#include "json_reader.h"
#include "test_helpers.h"

namespace {

using cli_testing::Outcome;
using cli_testing::run_sheet;
using namespace testing_helpers;
using test_json::Json;
using test_json::JsonReader;

// The newline splits the sample into two lines of text. The metrics test counts on that: it
// expects two lines of JSON, one for each line of text.
const char kText[] = "Hamburgefonstiv\nwave 0123";

// Each case is a complete, valid command line with one bad setting added at the end, so status 2
// can only come from that setting. The cases also pin down that values are matched with their case
// ("Full" is refused), that a colour takes no leading '#', and that an abbreviated option such as
// --hint is reported under its full name.
TEST(CliModes, BadValuesAreUsageErrorsNamingTheChoices) {
  const struct {
    std::vector<std::string> args;
    // The whole message after the program's name, up to the end of its line.
    const char* says;
  } cases[] = {
      {{"--hinting", "normal"}, "invalid hinting 'normal' for --hinting (full, light, auto, none)"},
      {{"--hinting="}, "invalid hinting '' for --hinting (full, light, auto, none)"},
      {{"--hint", "Full"}, "invalid hinting 'Full' for --hinting (full, light, auto, none)"},
      {{"--antialias", "subpixel"},
       "invalid anti-aliasing 'subpixel' for --antialias (gray, mono, lcd, lcd-bgr, lcd-v)"},
      {{"--antialias=grey"},
       "invalid anti-aliasing 'grey' for --antialias (gray, mono, lcd, lcd-bgr, lcd-v)"},
      {{"--foreground", "#000000"},
       "invalid colour '#000000' for --foreground (RRGGBB or RRGGBBAA, hexadecimal digits)"},
      {{"--background", "FFF"},
       "invalid colour 'FFF' for --background (RRGGBB or RRGGBBAA, hexadecimal digits)"},
      {{"--background", "FFFFFFFFF"},
       "invalid colour 'FFFFFFFFF' for --background (RRGGBB or RRGGBBAA, hexadecimal digits)"},
      {{"--foreground", "00000g"},
       "invalid colour '00000g' for --foreground (RRGGBB or RRGGBBAA, hexadecimal digits)"},
      {{"--info", "--antialias", "lcd"},
       "--info prints the font's facts and makes no picture: "
       "it takes no --antialias"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::vector<std::string> args = {ttf_font(), "-t", "x", "-o", dir.file("x.png")};
    // --info refuses -o as well, so the usual arguments would add a second mistake and might
    // change which one the message names. The font alone leaves --antialias as the only thing to
    // refuse.
    if (c.args[0] == "--info") args = {ttf_font()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run_sheet(args);
    EXPECT_EQ(o.status, 2) << c.says;
    // The program's name in front and the newline behind make this a match of the whole line. A
    // choice added to the end of the list, or a changed closing bracket, fails here.
    EXPECT_NE(o.err.find(std::string("glyphwick-sheet: ") + c.says + "\n"), std::string::npos)
        << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png"))) << c.says;
  }
}

// The two records follow different rules. A text chunk appears only when its option was given,
// even if the value is the default: --hinting=full writes "full", while no option writes no chunk.
// The metrics state the setting in force either way, so they say "full" in both cases. Colours
// come back in one form, upper case with alpha: 336699 becomes 336699FF, and ffffff80 becomes
// FFFFFF80.
TEST(CliModes, TextChunksAndMetricsRecordWhatWasGiven) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> chunks;  // "" for a chunk that must be absent
    // Only the two colours may be null here. The hinting and antialias values are compared as text
    // in every case, so a new case must fill them in.
    const char *hinting, *antialias, *foreground, *background;  // nullptr for null
  } cases[] = {
      {{},
       {{"Hinting", ""}, {"Anti-aliasing", ""}, {"Foreground", ""}, {"Background", ""}},
       "full",
       "gray",
       nullptr,
       nullptr},
      {{"--hinting", "light", "--antialias", "lcd-bgr"},
       {{"Hinting", "light"}, {"Anti-aliasing", "lcd-bgr"}, {"Foreground", ""}, {"Background", ""}},
       "light",
       "lcd-bgr",
       nullptr,
       nullptr},
      {{"--hinting=full", "--foreground", "336699", "--background", "ffffff80"},
       {{"Hinting", "full"},
        {"Anti-aliasing", ""},
        {"Foreground", "336699FF"},
        {"Background", "FFFFFF80"}},
       "full",
       "gray",
       "336699FF",
       "FFFFFF80"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {ttf_font(), "-t",        kText, "-s",
                                     "16",       "--metrics", "-o",  dir.file("m.png")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run_sheet(args);
    // Every case writes to the same m.png, so a failed run has to stop the test here. Otherwise
    // the next step would decode the picture left by the case before.
    ASSERT_EQ(o.status, 0) << o.err;
    const cli_png::Decoded png = cli_png::decode(dir.file("m.png"));
    ASSERT_TRUE(png.ok);
    for (const auto& chunk : c.chunks) {
      const auto found = png.texts.find(chunk.first);
      // An empty string stands for absence, so this table cannot express a chunk that is present
      // but empty.
      if (chunk.second.empty()) {
        EXPECT_EQ(found, png.texts.end()) << chunk.first;
      } else {
        // This must be fatal, because the next line dereferences the iterator.
        ASSERT_NE(found, png.texts.end()) << chunk.first;
        EXPECT_EQ(found->second, chunk.second) << chunk.first;
      }
    }
    const std::vector<std::string> lines = cli_testing::lines_of(o.out);
    ASSERT_EQ(lines.size(), 2u);
    // The settings are repeated on each line of the metrics, so both lines are checked against the
    // same values.
    for (const std::string& line : lines) {
      Json j;
      ASSERT_TRUE(JsonReader(line).read(&j)) << line;
      EXPECT_EQ(j["hinting"].text, c.hinting);
      EXPECT_EQ(j["antialias"].text, c.antialias);
      for (const auto& colour : {std::make_pair("foreground", c.foreground),
                                 std::make_pair("background", c.background)}) {
        if (colour.second) {
          EXPECT_EQ(j[colour.first].text, colour.second) << line;
        } else {
          EXPECT_EQ(j[colour.first].kind, Json::kNull) << line;
        }
      }
    }
  }
}

// Sheet a uses the defaults, b spells them out and c turns hinting off. The third sheet keeps the
// test honest: if --hinting had no effect at this size, a and b would match whatever the default
// was.
TEST(CliModes, DefaultsSpeltOutDrawTheDefaultSheet) {
  TempDir dir;
  ASSERT_EQ(run_sheet({ttf_font(), "-t", kText, "-s", "13", "-o", dir.file("a.png")}).status, 0);
  ASSERT_EQ(run_sheet({ttf_font(), "-t", kText, "-s", "13", "-o", dir.file("b.png"), "--hinting",
                       "full", "--antialias", "gray"})
                .status,
            0);
  ASSERT_EQ(
      run_sheet({ttf_font(), "-t", kText, "-s", "13", "-o", dir.file("c.png"), "--hinting", "none"})
          .status,
      0);
  const cli_png::Decoded a = cli_png::decode(dir.file("a.png"));
  const cli_png::Decoded b = cli_png::decode(dir.file("b.png"));
  const cli_png::Decoded c = cli_png::decode(dir.file("c.png"));
  ASSERT_TRUE(a.ok && b.ok && c.ok);
  // The decoded pictures are compared rather than the files, since b was given --hinting and so
  // carries a text chunk that a lacks.
  EXPECT_TRUE(a.width == b.width && a.height == b.height && a.pixels == b.pixels);
  // A difference in width, height or pixels is enough, as unhinted text may also measure
  // differently.
  EXPECT_FALSE(a.width == c.width && a.height == c.height && a.pixels == c.pixels);
}

TEST(CliModes, BlackOnWhiteIsOpaqueWithDarkText) {
  TempDir dir;
  for (const char* antialias : {"gray", "mono", "lcd"}) {
    const Outcome o =
        run_sheet({otf_font(), "-t", kText, "-s", "30", "-o", dir.file("bw.png"), "--foreground",
                   "000000", "--background", "FFFFFF", "--antialias", antialias});
    ASSERT_EQ(o.status, 0) << o.err;
    const cli_png::Decoded png = cli_png::decode(dir.file("bw.png"));
    ASSERT_TRUE(png.ok);
    size_t translucent = 0, dark = 0;
    // Four bytes a pixel, in the order red, green, blue, alpha. Writing the bound as i + 3 < size
    // keeps it right for an empty buffer, where size - 3 would wrap round to a huge number.
    for (size_t i = 0; i + 3 < png.pixels.size(); i += 4) {
      const unsigned char* p = &png.pixels[i];
      translucent += p[3] != 255 ? 1 : 0;
      // All three channels must be low, so a coloured lcd fringe such as (0, 0, 255) does not
      // count as dark text.
      dark += p[0] < 64 && p[1] < 64 && p[2] < 64 ? 1 : 0;
    }
    EXPECT_EQ(translucent, 0u) << antialias;
    // Without this check a blank white sheet would pass, being fully opaque too.
    EXPECT_GT(dark, 500u) << antialias;
  }
}

// Two grids are drawn that differ only in --antialias, and their coloured pixels are compared.
// Black on white keeps the text itself free of colour in the gray grid, so the extra fringes in
// the other must come from the lcd mode.
TEST(CliModes, TheGlyphGridTakesTheModeAndColours) {
  TempDir dir;
  // Pixels whose red, green and blue all differ: the text's fringes, and
  // where the guides' frames cross, which both grids have alike.
  auto fringed = [](const cli_png::Decoded& png) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < png.pixels.size(); i += 4) {
      const unsigned char* p = &png.pixels[i];
      // All three pairs must differ: (10, 80, 200) counts, but (10, 10, 200) does not because red
      // equals green.
      n += p[0] != p[1] && p[1] != p[2] && p[0] != p[2] ? 1 : 0;
    }
    return n;
  };
  const std::vector<std::string> grid = {ttf_font(),      "--glyphs", "--range",
                                         "U+0041-U+0048", "-s",       "24"};
  std::vector<std::string> plain = grid, lcd = grid;
  plain.insert(plain.end(),
               {"-o", dir.file("plain.png"), "--background", "FFFFFF", "--foreground", "000000"});
  lcd.insert(lcd.end(), {"-o", dir.file("lcd.png"), "--antialias", "lcd", "--background", "FFFFFF",
                         "--foreground", "000000"});
  ASSERT_EQ(run_sheet(plain).status, 0);
  const Outcome o = run_sheet(lcd);
  ASSERT_EQ(o.status, 0) << o.err;
  const cli_png::Decoded a = cli_png::decode(dir.file("plain.png"));
  const cli_png::Decoded b = cli_png::decode(dir.file("lcd.png"));
  ASSERT_TRUE(a.ok && b.ok);
  // The count from the plain grid is the baseline, since guide crossings are fringed in both. If
  // it were 40, the lcd grid would need at least 341.
  EXPECT_GT(fringed(b), fringed(a) + 300) << fringed(a);
  EXPECT_EQ(b.pixels[0], 255);  // the picture's own background, opaque white
  EXPECT_EQ(b.pixels[3], 255);
  EXPECT_EQ(b.texts.at("Anti-aliasing"), "lcd");
}

}  // namespace
