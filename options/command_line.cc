/*
 * Turns a command line into a Parsed record and builds the help text, both driven by one table of
 * options. Parser walks argv once, finds each option's row by short letter or by long name, and
 * hands the value to the row's apply function, which stores it in Parsed::options and returns an
 * error text or an empty string. Errors do not stop the walk: the first one is kept in
 * Parsed::error and the rest of the line is still read. option_help goes through the same table
 * group by group, so a new row is both parsed and documented. The value parsers at the top and
 * bottom leave their outputs alone when they return false.
 */
#include "options/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/version.h"

namespace cmdline {

// Reads the number as a double so that fractions are accepted, then drops the fraction. "40.9"
// gives 40, while "40px" fails because strtod stops at the 'p' and not at the end of the text.
bool parse_size(const std::string& text, int* size) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  // strtod also accepts "inf" and "nan". A NaN compares false with both limits below and would get
  // as far as the cast to int, so it has to be turned away here. errno is cleared before the call
  // because strtod sets it only on a range error and never resets it.
  if (errno != 0 || end == begin || *end != '\0' || !std::isfinite(value)) return false;
  // Truncating before the range test lets the largest size plus a fraction pass as the largest
  // size.
  double whole = std::trunc(value);
  if (whole < kMinSheetSize || whole > kMaxSheetSize) return false;
  *size = static_cast<int>(whole);
  return true;
}

// Collects into a local list and assigns it only after the last item has parsed, so a bad item
// anywhere leaves *sizes as it was. Order and duplicates are kept.
bool parse_size_list(const std::string& text, std::vector<int>* sizes) {
  std::vector<int> out;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = text.find(',', start);
    int size = 0;
    // On the last item comma is npos, and substr cuts the huge count down to the rest of the text.
    // For "12,16" the pieces are "12" from 0 and "16" from 3. An empty piece, as in "12,,16" or
    // after a trailing comma, is refused by parse_size.
    if (!parse_size(text.substr(start, comma - start), &size)) return false;
    out.push_back(size);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *sizes = out;
  return true;
}

// Takes decimal text only. The empty text needs its own test, because strtol would return 0 for it
// with *end at the terminator, which looks just like a valid face 0.
bool parse_face(const std::string& text, long* face) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > kMaxFace) return false;
  *face = value;
  return true;
}

std::string version_text(const char* program) {
  return std::string(program) + " (Glyphwick) " + kGlyphwickVersion + "\n";
}

namespace {

// What an option does with its value ("" for a flag), given the name as the
// user spelt it for the messages; returns an error, or "".
using Apply = std::string (*)(Parsed& p, const std::string& value, const std::string& shown);

// The groups of --help, in order: a heading above, a note below.
enum class Group { kGeneral, kShaping, kVariations, kRendering, kGlyphs, kCompare, kProgram };

// One option, for the parser and for the help alike. A null value makes it a flag: the parser then
// takes no argument for it and calls apply with an empty value.
struct Row {
  Opt id;
  char short_name;     // 0: long only
  const char* name;    // the long name
  const char* alias;   // a second long name (hb-view's), or nullptr
  const char* value;   // what the value is called in --help; nullptr for a flag
  unsigned programs;   // Program bits
  Group group;
  const char* help;    // '\n' starts a continuation line
  Apply apply;
};

constexpr unsigned kBoth = kSheetProgram | kWindowProgram;

// Used by the error messages and by the {range} mark in the help, so both quote the limits that
// parse_size enforces.
std::string range() {
  return std::to_string(kMinSheetSize) + " to " + std::to_string(kMaxSheetSize);
}

// Shared by -t and -f, so giving one of each is an error just as giving one of them twice is.
std::string set_text(Parsed& p, const std::string& value, Options::TextFrom from) {
  Options& o = p.options;
  // Must be read before text_from is overwritten: kStdin stands for no text option so far, and
  // neither caller passes it as from.
  const bool again = o.text_from != Options::TextFrom::kStdin;
  o.text_from = from;
  o.text = value;
  return again ? "give the text only once, with -t or -f" : "";
}

// Every shaping setting turns shaping on.
std::string set_shaping(Parsed& p, std::string* field, const std::string& value) {
  *field = value;
  p.options.shape = true;
  return "";
}

// Within a group, the order of the rows is their order in the help. The lambdas capture nothing,
// so they convert to Apply, but only if their return type is exactly std::string. That is why they
// return std::string() and not "", which would be deduced as const char*.
const Row kRows[] = {
    {Opt::kOutput, 'o', "output", "output-file", "FILE", kSheetProgram, Group::kGeneral,
     "write the PNG to FILE (replaced in one step),\nor to standard output for -",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.output = v;
       p.options.output_given = true;
       return std::string();
     }},
    {Opt::kText, 't', "text", nullptr, "TEXT", kSheetProgram, Group::kGeneral,
     "render TEXT (UTF-8; newlines separate lines)",
     [](Parsed& p, const std::string& v, const std::string&) {
       return set_text(p, v, Options::TextFrom::kArgument);
     }},
    {Opt::kFile, 'f', "file", "text-file", "FILE", kSheetProgram, Group::kGeneral,
     "render the text read from FILE",
     [](Parsed& p, const std::string& v, const std::string&) {
       return set_text(p, v, Options::TextFrom::kFile);
     }},
    {Opt::kSize, 's', "size", "font-size", "PIXELS", kSheetProgram, Group::kGeneral,
     "pixel size, {range} (default 40; 40.9 is 40)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       int size = 0;
       if (!parse_size(v, &size)) return "invalid size '" + v + "' for " + shown + " (" + range() + ")";
       // Replaces the whole list. --sizes writes the same vector, so with both options the later
       // one on the command line decides its content.
       p.options.sizes = {size};
       return std::string();
     }},
    {Opt::kSizes, 0, "sizes", nullptr, "LIST", kSheetProgram, Group::kGeneral,
     "one sheet per size, e.g. 12,16,24,36, stacked top\nto bottom in one image, each with its "
     "size at\nthe left (not together with -s)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       // Set before the list is parsed, so it records that the option was given even when its
       // value is bad.
       p.options.sizes_given = true;
       if (parse_size_list(v, &p.options.sizes)) return std::string();
       return "invalid size list '" + v + "' for " + shown + " (sizes " + range() +
              ", separated by commas)";
     }},
    {Opt::kNoLabels, 0, "no-labels", nullptr, nullptr, kSheetProgram, Group::kGeneral,
     "leave the sizes of a waterfall out",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.labels = false;
       return std::string();
     }},
    {Opt::kBold, 'b', "bold", nullptr, nullptr, kSheetProgram, Group::kGeneral, "synthetic bold",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.bold = true;
       return std::string();
     }},
    {Opt::kItalic, 'i', "italic", nullptr, nullptr, kSheetProgram, Group::kGeneral,
     "synthetic italic",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.italic = true;
       return std::string();
     }},
    {Opt::kFace, 0, "face", "face-index", "N", kBoth, Group::kGeneral,
     "face N of a font collection (default 0)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       p.options.face_given = true;
       if (parse_face(v, &p.options.face)) return std::string();
       return "invalid face number '" + v + "' for " + shown + " (0 to " +
              std::to_string(kMaxFace) + ")";
     }},
    {Opt::kInfo, 0, "info", nullptr, nullptr, kSheetProgram, Group::kGeneral,
     "print the font's facts as JSON, one line per face\n(only face N with --face), and make no "
     "picture",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.info = true;
       return std::string();
     }},
    {Opt::kMetrics, 0, "metrics", nullptr, nullptr, kSheetProgram, Group::kGeneral,
     "print each line's measured and rendered rectangles,\nits glyphs and its missing characters "
     "as JSON\nlines on standard output",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.metrics = true;
       return std::string();
     }},
    {Opt::kShape, 0, "shape", nullptr, nullptr, kSheetProgram, Group::kShaping,
     "shape each line with the font's OpenType tables",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.shape = true;
       return std::string();
     }},
    {Opt::kFeatures, 0, "features", nullptr, "LIST", kSheetProgram, Group::kShaping,
     "feature settings, e.g. kern,-liga,ss01,+smcp,aalt=2",
     [](Parsed& p, const std::string& v, const std::string&) {
       return set_shaping(p, &p.options.features, v);
     }},
    {Opt::kScript, 0, "script", nullptr, "TAG", kSheetProgram, Group::kShaping,
     "script of every run, ISO 15924 (Latn, Arab, Deva)",
     [](Parsed& p, const std::string& v, const std::string&) {
       return set_shaping(p, &p.options.script, v);
     }},
    {Opt::kLanguage, 0, "language", nullptr, "TAG", kSheetProgram, Group::kShaping,
     "language, BCP 47 (en, ar, hi)",
     [](Parsed& p, const std::string& v, const std::string&) {
       return set_shaping(p, &p.options.language, v);
     }},
    {Opt::kDirection, 0, "direction", nullptr, "DIR", kSheetProgram, Group::kShaping,
     "ltr or rtl (the paragraph's direction; runs of the\nother direction still read their own "
     "way), or\nttb or btt (vertical)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       // The returned text is always empty and is dropped; the call is made to store the value and
       // turn shaping on. The check that follows only decides the message, so a wrong direction is
       // stored as well.
       set_shaping(p, &p.options.direction, v);
       if (v == "ltr" || v == "rtl" || v == "ttb" || v == "btt") return std::string();
       return "invalid direction '" + v + "' for " + shown + " (ltr, rtl, ttb or btt)";
     }},
    {Opt::kVariations, 0, "variations", nullptr, "LIST", kSheetProgram, Group::kVariations,
     "axis settings, e.g. wght=700,wdth=80",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.variations = v;
       return std::string();
     }},
    {Opt::kInstance, 0, "instance", nullptr, "NAME", kSheetProgram, Group::kVariations,
     "a named instance, e.g. Bold; --variations then\ngoes over it",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.instance = v;
       return std::string();
     }},
    {Opt::kHinting, 0, "hinting", nullptr, "MODE", kSheetProgram, Group::kRendering,
     "full (the default), light, auto (the\nauto-hinter) or none",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.hinting = v;
       return std::string();
     }},
    {Opt::kAntialias, 0, "antialias", nullptr, "MODE", kSheetProgram, Group::kRendering,
     "gray (the default), mono, lcd, lcd-bgr or\nlcd-v (subpixels across or down)",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.antialias = v;
       return std::string();
     }},
    {Opt::kForeground, 0, "foreground", nullptr, "COLOR", kSheetProgram, Group::kRendering,
     "text colour, RRGGBB or RRGGBBAA (hex)",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.foreground = v;
       return std::string();
     }},
    {Opt::kBackground, 0, "background", nullptr, "COLOR", kSheetProgram, Group::kRendering,
     "background of the lines and the picture,\nRRGGBB or RRGGBBAA",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.background = v;
       return std::string();
     }},
    {Opt::kGlyphs, 0, "glyphs", nullptr, nullptr, kSheetProgram, Group::kGlyphs,
     "draw every glyph of the face in a grid, by\ncharacter (glyphs no character reaches after\n"
     "them), each cell labelled with its code point and\nname, instead of a text",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.glyphs = true;
       return std::string();
     }},
    {Opt::kColumns, 0, "columns", nullptr, "N", kSheetProgram, Group::kGlyphs,
     "cells per row of the grid (default 16)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       char* end = nullptr;
       const unsigned long n = std::strtoul(v.c_str(), &end, 10);
       // strtoul accepts a minus sign and wraps the result around, so the first character must be
       // a digit. A number too large for unsigned long comes back as its maximum and is left to
       // the kMaxColumns test, which is why errno is not consulted.
       if (v.empty() || v[0] < '0' || v[0] > '9' || *end != '\0' || n == 0 ||
           n > kMaxColumns) {
         return "invalid column count '" + v + "' for " + shown + " (1 to " +
                std::to_string(kMaxColumns) + ")";
       }
       p.options.columns = static_cast<unsigned>(n);
       return std::string();
     }},
    {Opt::kRange, 0, "range", nullptr, "RANGE", kSheetProgram, Group::kGlyphs,
     "only the characters of RANGE, e.g. U+0000-U+00FF",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       p.options.ranged = true;
       if (parse_code_range(v, &p.options.range_first, &p.options.range_last)) {
         return std::string();
       }
       return "invalid range '" + v + "' for " + shown +
              " (U+XXXX-U+YYYY within U+0000 to U+10FFFF, the first not past the last)";
     }},
    {Opt::kGlyphOrder, 0, "glyph-order", nullptr, "ORDER", kSheetProgram, Group::kGlyphs,
     "character (the default: by character, the glyphs\nno character reaches after them) or "
     "index (every\nglyph by its index)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       if (v != "character" && v != "index") {
         return "invalid glyph order '" + v + "' for " + shown + " (character or index)";
       }
       // Assigned for either word, so a later --glyph-order character undoes an earlier index.
       p.options.by_index = v == "index";
       return std::string();
     }},
    {Opt::kCoverage, 0, "coverage", nullptr, nullptr, kSheetProgram, Group::kGlyphs,
     "print the characters the face covers per Unicode\nblock as JSON lines, and the total, and "
     "make no\npicture",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.coverage = true;
       return std::string();
     }},
    {Opt::kCompare, 0, "compare", nullptr, "FONT", kSheetProgram, Group::kCompare,
     "draw each line with FONT (B) under the first font\n(A), and under both the line with the "
     "pixels\nthat differ marked: added ink (B only) sky blue,\nremoved ink (A only) orange",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       p.options.compare = v;
       return v.empty() ? "option '" + shown + "' needs a font file" : std::string();
     }},
    {Opt::kCompareFace, 0, "compare-face", nullptr, "N", kSheetProgram, Group::kCompare,
     "face N of B (default 0)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       if (parse_face(v, &p.options.compare_face)) return std::string();
       return "invalid face number '" + v + "' for " + shown + " (0 to " +
              std::to_string(kMaxFace) + ")";
     }},
    {Opt::kCompareVariations, 0, "compare-variations", nullptr, "LIST", kSheetProgram,
     Group::kCompare, "B's axis settings (A takes --variations)",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.compare_variations = v;
       return std::string();
     }},
    {Opt::kCompareInstance, 0, "compare-instance", nullptr, "NAME", kSheetProgram,
     Group::kCompare, "B's named instance (A takes --instance)",
     [](Parsed& p, const std::string& v, const std::string&) {
       p.options.compare_instance = v;
       return std::string();
     }},
    {Opt::kDiffOnly, 0, "diff-only", nullptr, nullptr, kSheetProgram, Group::kCompare,
     "write the marked lines alone",
     [](Parsed& p, const std::string&, const std::string&) {
       p.options.diff_only = true;
       return std::string();
     }},
    {Opt::kTolerance, 0, "tolerance", nullptr, "N", kSheetProgram, Group::kCompare,
     "a line counts as changed only with more than N\npixels that differ (default 0)",
     [](Parsed& p, const std::string& v, const std::string& shown) {
       char* end = nullptr;
       errno = 0;
       // An empty or signed text becomes -1 without calling strtol, and end then stays null. The
       // next test must therefore check n < 0 first, so that *end is not read in that case.
       const long n = v.empty() || v[0] == '-' || v[0] == '+' ? -1 : std::strtol(v.c_str(), &end, 10);
       if (n < 0 || errno != 0 || *end != '\0') {
         return "invalid pixel count '" + v + "' for " + shown + " (a whole number, 0 or more)";
       }
       p.options.tolerance = n;
       return std::string();
     }},
    {Opt::kHelp, 'h', "help", nullptr, nullptr, kBoth, Group::kProgram,
     "display this help and exit",
     [](Parsed& p, const std::string&, const std::string&) {
       // Parsing goes on after --help, so help and an error from elsewhere on the line can both be
       // set; the caller has to choose which one counts.
       p.help = true;
       return std::string();
     }},
    {Opt::kVersion, 0, "version", nullptr, nullptr, kBoth, Group::kProgram,
     "output version information and exit",
     [](Parsed& p, const std::string&, const std::string&) {
       p.version = true;
       return std::string();
     }},
};

struct GroupText {
  Group group;
  const char* heading;  // nullptr: none
  const char* note;     // nullptr: none
};

// The order of this table, not that of the enum, is the order of the groups in the help. A Group
// without an entry here would have its options parsed but left out of the help.
const GroupText kGroups[] = {
    {Group::kGeneral, nullptr, nullptr},
    {Group::kShaping, "Shaping (ligatures, kerning, marks, right-to-left and complex scripts):",
     "  Each of these four turns shaping on; left out, they are guessed from the\n  text.\n"},
    {Group::kVariations, "Variable fonts (with or without shaping):", nullptr},
    {Group::kRendering, "Rendering (with every other option):",
     "  Either colour lays the text over the background; without them the text is\n"
     "  opaque white on the dark translucent lines, as in the window.\n"},
    {Group::kGlyphs, "The font's glyphs:", nullptr},
    {Group::kCompare, "Comparing two fonts, or two builds of one:",
     "  The exit status is then 1 when some line differs; --metrics tells each\n"
     "  line's changed pixels and their box, both fonts' advances and the glyphs\n"
     "  that differ.\n"},
    {Group::kProgram, nullptr, nullptr},
};

bool takes(const Row& row, Program program) { return (row.programs & program) != 0; }

// Long-only rows have short_name 0. They are not matched by accident, since c comes from inside an
// argument string and so is not a NUL.
const Row* find_short(Program program, char c) {
  for (const Row& row : kRows) {
    if (takes(row, program) && row.short_name == c) return &row;
  }
  return nullptr;
}

// A long name or any unambiguous prefix of one, as GNU getopt takes it; a
// prefix of an option and of its alias is that option. `spelt` is the full
// name that matched.
const Row* find_long(Program program, const std::string& name, bool* ambiguous,
                     const char** spelt) {
  const Row* found = nullptr;
  *ambiguous = false;
  // Rows of the other program are skipped before matching, so they cannot make a prefix ambiguous:
  // --h means --help for the window program, but for the sheet program it could also be --hinting.
  for (const Row& row : kRows) {
    if (!takes(row, program)) continue;
    for (const char* n : {row.name, row.alias}) {
      if (!n) continue;
      // An exact name wins at once, whatever prefixes matched before it. Without this, --size
      // would be ambiguous with --sizes, and --compare with --compare-face.
      if (name == n) {
        *ambiguous = false;
        *spelt = n;
        return &row;
      }
      if (std::strncmp(n, name.c_str(), name.size()) == 0) {
        // Comparing rows rather than names keeps --out unambiguous, although it starts both output
        // and output-file. --glyph starts the names of two rows and is refused. An empty name,
        // from an argument such as --=x, is a prefix of every name and so ends as ambiguous.
        if (found && found != &row) *ambiguous = true;
        if (!found) *spelt = n;
        found = &row;
      }
    }
  }
  return *ambiguous ? nullptr : found;
}

// State for one pass over one command line. parsed_ gathers the results and is not reset, so an
// object is meant for a single parse() call.
class Parser {
 public:
  Parser(Program program, int argc, const char* const* argv)
      : program_(program), argc_(argc), argv_(argv) {}

  Parsed parse() {
    bool options_end = false;
    for (int i = 1; i < argc_; ++i) {
      std::string arg = argv_[i];
      // A lone "-" and an empty argument count as operands, as does everything after "--".
      // Operands and options may be mixed in any order.
      if (options_end || arg.size() < 2 || arg[0] != '-') {
        parsed_.operands.push_back(arg);
      } else if (arg == "--") {
        options_end = true;
      } else if (arg[1] == '-') {
        // Passes the index itself, because an option whose value is the next argument moves it on;
        // the loop then continues behind that value.
        parse_long(arg, &i);
      } else {
        parse_short(arg, &i);
      }
    }
    return parsed_;
  }

 private:
  // Keeps the first message only. An empty message changes nothing, which lets apply() pass on a
  // row's result without testing it.
  void fail(const std::string& message) {
    if (parsed_.error.empty()) parsed_.error = message;
  }

  void apply(const Row& row, const std::string& shown, const std::string& value) {
    // Recorded before the value is checked, so given lists the options in command-line order,
    // including repeated ones and those whose value was refused.
    parsed_.given.emplace_back(row.id, shown);
    fail(row.apply(parsed_, value, shown));
  }

  // "--name", "--name=value" or "--name value", with `i` at the argument.
  void parse_long(const std::string& arg, int* i) {
    std::string::size_type eq = arg.find('=');
    // Only the first '=' separates name and value. In --variations=wght=700 it stands at 12, so
    // the name is the 10 characters from 2 and the value is "wght=700".
    std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    bool ambiguous = false;
    const char* spelt = nullptr;
    const Row* row = find_long(program_, name, &ambiguous, &spelt);
    if (!row) {
      fail(ambiguous ? "option '--" + name + "' is ambiguous"
                     : "unrecognized option '--" + name + "'");
      return;
    }
    // Messages show the full name that matched, not the shortened one typed: --font is reported as
    // --font-size.
    std::string shown = std::string("--") + spelt;
    if (!row->value) {
      if (eq != std::string::npos) {
        fail("option '" + shown + "' doesn't allow an argument");
        return;
      }
      apply(*row, shown, "");
    } else if (eq != std::string::npos) {
      // "--output=" gives an empty value here; it does not reach for the next argument.
      apply(*row, shown, arg.substr(eq + 1));
    } else if (*i + 1 < argc_) {
      // The next argument is taken whatever it looks like, even if it starts with a dash or is
      // "--". This is what lets "--output -" name standard output.
      apply(*row, shown, argv_[++*i]);
    } else {
      fail("option '" + shown + "' requires an argument");
    }
  }

  // "-bi", "-s40" or "-s 40", with `i` at the argument.
  void parse_short(const std::string& arg, int* i) {
    // Flags can be run together, and the first letter that needs a value ends the word: -bis40 is
    // -b, -i and -s with "40". An unknown letter drops the rest of the word.
    for (std::string::size_type k = 1; k < arg.size(); ++k) {
      const Row* row = find_short(program_, arg[k]);
      if (!row) {
        fail(std::string("invalid option -- '") + arg[k] + "'");
        return;
      }
      std::string shown = std::string("-") + arg[k];
      if (!row->value) {
        apply(*row, shown, "");
        continue;
      }
      if (k + 1 < arg.size()) {
        // The rest of the word is the value as it stands, with no '=' removed, so -s=40 hands
        // "=40" to parse_size, which refuses it.
        apply(*row, shown, arg.substr(k + 1));
      } else if (*i + 1 < argc_) {
        apply(*row, shown, argv_[++*i]);
      } else {
        fail("option requires an argument -- '" + std::string(1, arg[k]) + "'");
      }
      return;
    }
  }

  const Program program_;
  const int argc_;
  const char* const* argv_;
  Parsed parsed_;
};

// "  -o, --output=FILE" and its text from column 23 (further right when the
// name is longer), each continuation line two columns further in.
void help_line(std::string* out, char short_name, const char* name, const char* value,
               const std::string& text) {
  std::string head = short_name ? std::string("  -") + short_name + ", " : std::string(6, ' ');
  head += std::string("--") + name;
  if (value) head += std::string("=") + value;
  // Leaves at least two spaces after the name. "  -o, --output=FILE" is 19 long, so its text
  // starts at 23; "      --compare-variations=LIST" is 31 long, so its text starts at 33 and its
  // continuation lines at 35.
  const size_t column = head.size() + 2 > 23 ? head.size() + 2 : 23;
  head.resize(column, ' ');
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find('\n', start);
    *out += (start == 0 ? head : std::string(column + 2, ' ')) + text.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace

Parsed parse(Program program, int argc, const char* const* argv) {
  return Parser(program, argc, argv).parse();
}

std::string option_help(Program program) {
  std::string out;
  for (const GroupText& g : kGroups) {
    std::string lines;
    for (const Row& row : kRows) {
      // Going through all rows for each group means that rows of one group need not stand together
      // in kRows.
      if (row.group != g.group || !takes(row, program)) continue;
      std::string text = row.help;
      const std::string::size_type at = text.find("{range}");
      if (at != std::string::npos) text.replace(at, 7, range());
      help_line(&lines, row.short_name, row.name, row.value, text);
      // The alias gets a line of its own without the short letter, pointing to the main name
      // instead of repeating the text.
      if (row.alias) {
        help_line(&lines, 0, row.alias, row.value, std::string("the same as --") + row.name);
      }
    }
    // A group in which the program has no options is dropped along with its heading and note. The
    // window program, which takes only --face, --help and --version, thus shows two groups with a
    // blank line between them.
    if (lines.empty()) continue;
    if (!out.empty()) out += "\n";
    if (g.heading) out += std::string(g.heading) + "\n";
    out += lines;
    if (g.note) out += g.note;
  }
  return out;
}

namespace {

// One code point: "U+" or "u+" and hex digits, or hex digits alone.
bool parse_code_point(const std::string& text, unsigned* code) {
  size_t i = 0;
  if (text.size() >= 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') i = 2;
  // Refuses a missing number, as in "" or "U+". The limit of six digits, leading zeros included,
  // keeps value at 0xFFFFFF or less, so the loop below cannot overflow.
  if (i == text.size() || text.size() - i > 6) return false;
  unsigned value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  // Six digits can still exceed the last Unicode code point: "110000" passes the length test and
  // is refused here.
  if (value > 0x10FFFF) return false;
  *code = value;
  return true;
}

}  // namespace

// Splits at the first dash. Any further dash ends up in the second part, where parse_code_point
// refuses it as a non-digit, and a dash at either end leaves an empty part, which fails too.
bool parse_code_range(const std::string& text, unsigned* first, unsigned* last) {
  const size_t dash = text.find('-');
  unsigned a = 0, b = 0;
  if (dash == std::string::npos) {
    if (!parse_code_point(text, &a)) return false;
    // A single code point is a range of one character: "U+0041" gives 0x41 for both ends.
    b = a;
  } else if (!parse_code_point(text.substr(0, dash), &a) ||
             !parse_code_point(text.substr(dash + 1), &b)) {
    return false;
  }
  if (a > b) return false;
  *first = a;
  *last = b;
  return true;
}

}  // namespace cmdline
