#include "cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/version.h"

namespace sheet_cli {

const char kProgramName[] = "glyphwick-sheet";
const char kVersion[] = GLYPHWICK_VERSION_STRING;

bool parse_size(const std::string& text, int* size) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  if (errno != 0 || end == begin || *end != '\0' || !std::isfinite(value)) return false;
  double whole = std::trunc(value);
  if (whole < kMinSize || whole > kMaxSize) return false;
  *size = static_cast<int>(whole);
  return true;
}

bool parse_size_list(const std::string& text, std::vector<int>* sizes) {
  std::vector<int> out;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = text.find(',', start);
    int size = 0;
    if (!parse_size(text.substr(start, comma - start), &size)) return false;
    out.push_back(size);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *sizes = out;
  return true;
}

namespace {

enum class Opt { kOutput, kText, kFile, kSize, kSizes, kFace, kBold, kItalic, kMetrics,
                 kShape, kFeatures, kScript, kLanguage, kDirection, kVariations, kInstance,
                 kNoLabels, kInfo, kHelp, kVersion };

struct OptionName {
  char short_name;  // 0: long only
  const char* long_name;
  bool takes_value;
  Opt id;
};

constexpr OptionName kOptionNames[] = {
    {'o', "output", true, Opt::kOutput},   {'t', "text", true, Opt::kText},
    {'f', "file", true, Opt::kFile},       {'s', "size", true, Opt::kSize},
    {0, "sizes", true, Opt::kSizes},       {0, "face", true, Opt::kFace},
    {'b', "bold", false, Opt::kBold},      {'i', "italic", false, Opt::kItalic},
    {0, "metrics", false, Opt::kMetrics},  {0, "shape", false, Opt::kShape},
    {0, "features", true, Opt::kFeatures}, {0, "script", true, Opt::kScript},
    {0, "language", true, Opt::kLanguage}, {0, "direction", true, Opt::kDirection},
    {0, "variations", true, Opt::kVariations}, {0, "instance", true, Opt::kInstance},
    {0, "no-labels", false, Opt::kNoLabels}, {0, "info", false, Opt::kInfo},
    {'h', "help", false, Opt::kHelp},
    {0, "version", false, Opt::kVersion},
};

const OptionName* find_short(char c) {
  for (const OptionName& o : kOptionNames) {
    if (o.short_name == c) return &o;
  }
  return nullptr;
}

// GNU getopt accepts any unambiguous prefix of a long option; so does this.
const OptionName* find_long(const std::string& name, bool* ambiguous) {
  const OptionName* found = nullptr;
  *ambiguous = false;
  for (const OptionName& o : kOptionNames) {
    if (name == o.long_name) return &o;
    if (std::strncmp(o.long_name, name.c_str(), name.size()) == 0) {
      if (found) *ambiguous = true;
      found = &o;
    }
  }
  return *ambiguous ? nullptr : found;
}

bool parse_face(const std::string& text, long* face) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > 0xFFFF) return false;
  *face = value;
  return true;
}

// What the options given together say against each other, or "" when they
// agree. `given` holds each option's id and name as typed, in order.
std::string combination_error(const std::vector<std::pair<Opt, std::string>>& given) {
  const std::string* size = nullptr;
  const std::string* sizes = nullptr;
  bool info = false;
  const std::string* drawing = nullptr;  // the first option that makes a picture
  for (const auto& g : given) {
    switch (g.first) {
      case Opt::kSize: size = size ? size : &g.second; break;
      case Opt::kSizes: sizes = sizes ? sizes : &g.second; break;
      case Opt::kInfo: info = true; break;
      case Opt::kFace: case Opt::kHelp: case Opt::kVersion: break;
      default: drawing = drawing ? drawing : &g.second; break;
    }
  }
  if (info && (drawing || size || sizes)) {
    const std::string& first = drawing ? *drawing : size ? *size : *sizes;
    return "--info prints the font's facts and makes no picture: it takes no " + first;
  }
  if (size && sizes) {
    return "give either " + *size + " for one size or " + *sizes +
           " for a waterfall of several, not both";
  }
  return "";
}

// One reading of argv: the options applied to the result as they come,
// the operands kept, and the first error remembered.
class Parser {
 public:
  Parser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  ParseResult parse() {
    bool options_end = false;
    for (int i = 1; i < argc_; ++i) {
      std::string arg = argv_[i];
      if (options_end || arg.size() < 2 || arg[0] != '-') {
        operands_.push_back(arg);
      } else if (arg == "--") {
        options_end = true;
      } else if (arg[1] == '-') {
        parse_long(arg, &i);
      } else {
        parse_short(arg, &i);
      }
    }
    return finish();
  }

 private:
  void fail(const std::string& message) {
    if (error_.empty()) error_ = message;
  }

  // "--name", "--name=value" or "--name value", with `i` at the argument.
  void parse_long(const std::string& arg, int* i) {
    std::string::size_type eq = arg.find('=');
    std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    bool ambiguous = false;
    const OptionName* opt = find_long(name, &ambiguous);
    if (!opt) {
      fail(ambiguous ? "option '--" + name + "' is ambiguous"
                     : "unrecognized option '--" + name + "'");
      return;
    }
    std::string shown = std::string("--") + opt->long_name;
    if (!opt->takes_value) {
      if (eq != std::string::npos) {
        fail("option '" + shown + "' doesn't allow an argument");
        return;
      }
      apply_option(*opt, shown, "");
    } else if (eq != std::string::npos) {
      apply_option(*opt, shown, arg.substr(eq + 1));
    } else if (*i + 1 < argc_) {
      apply_option(*opt, shown, argv_[++*i]);
    } else {
      fail("option '" + shown + "' requires an argument");
    }
  }

  // "-bi", "-s40" or "-s 40", with `i` at the argument.
  void parse_short(const std::string& arg, int* i) {
    for (std::string::size_type k = 1; k < arg.size(); ++k) {
      const OptionName* opt = find_short(arg[k]);
      if (!opt) {
        fail(std::string("invalid option -- '") + arg[k] + "'");
        return;
      }
      std::string shown = std::string("-") + arg[k];
      if (!opt->takes_value) {
        apply_option(*opt, shown, "");
        continue;
      }
      if (k + 1 < arg.size()) {
        apply_option(*opt, shown, arg.substr(k + 1));
      } else if (*i + 1 < argc_) {
        apply_option(*opt, shown, argv_[++*i]);
      } else {
        fail("option requires an argument -- '" + std::string(1, arg[k]) + "'");
      }
      return;
    }
  }

  // One option with its value ("" for a flag), as the user spelt it in
  // `shown` for the messages.
  void apply_option(const OptionName& opt, const std::string& shown, const std::string& value) {
    Options& o = result_.options;
    given_.emplace_back(opt.id, shown);
    switch (opt.id) {
      case Opt::kOutput:
        o.output = value;
        output_given_ = true;
        break;
      case Opt::kText:
      case Opt::kFile:
        if (text_given_) fail("give the text only once, with -t or -f");
        text_given_ = true;
        o.text_from = opt.id == Opt::kText ? Options::TextFrom::kArgument
                                           : Options::TextFrom::kFile;
        o.text = value;
        break;
      case Opt::kSize: {
        int size = 0;
        if (!parse_size(value, &size)) {
          fail("invalid size '" + value + "' for " + shown + " (" + std::to_string(kMinSize) +
               " to " + std::to_string(kMaxSize) + ")");
        } else {
          o.sizes = {size};
        }
        break;
      }
      case Opt::kSizes:
        if (!parse_size_list(value, &o.sizes)) {
          fail("invalid size list '" + value + "' for " + shown + " (sizes " +
               std::to_string(kMinSize) + " to " + std::to_string(kMaxSize) +
               ", separated by commas)");
        }
        o.sizes_given = true;
        break;
      case Opt::kFace:
        if (!parse_face(value, &o.face)) fail("invalid face index '" + value + "' for " + shown);
        o.face_given = true;
        break;
      case Opt::kBold:
        o.bold = true;
        break;
      case Opt::kItalic:
        o.italic = true;
        break;
      case Opt::kMetrics:
        o.metrics = true;
        break;
      case Opt::kNoLabels:
        o.labels = false;
        break;
      case Opt::kInfo:
        o.info = true;
        break;
      case Opt::kHelp:
        help_ = true;
        break;
      case Opt::kVersion:
        version_ = true;
        break;
      default:
        apply_shaping_option(opt, shown, value);
    }
  }

  // The shaping and variation options: every shaping setting turns shaping
  // on.
  void apply_shaping_option(const OptionName& opt, const std::string& shown,
                            const std::string& value) {
    Options& o = result_.options;
    switch (opt.id) {
      case Opt::kShape:
        o.shape = true;
        break;
      case Opt::kFeatures:
        o.features = value;
        o.shape = true;
        break;
      case Opt::kScript:
        o.script = value;
        o.shape = true;
        break;
      case Opt::kLanguage:
        o.language = value;
        o.shape = true;
        break;
      case Opt::kDirection:
        if (value != "ltr" && value != "rtl" && value != "ttb" && value != "btt") {
          fail("invalid direction '" + value + "' for " + shown + " (ltr, rtl, ttb or btt)");
        }
        o.direction = value;
        o.shape = true;
        break;
      case Opt::kVariations:
        o.variations = value;
        break;
      case Opt::kInstance:
        o.instance = value;
        break;
      default:
        break;
    }
  }

  // --help and --version first, then the first error, then the operands.
  ParseResult finish() {
    ParseResult& r = result_;
    if (help_) {
      r.action = ParseResult::Action::kHelp;
      return r;
    }
    if (version_) {
      r.action = ParseResult::Action::kVersion;
      return r;
    }
    if (error_.empty()) error_ = combination_error(given_);
    if (error_.empty()) {
      if (operands_.empty()) {
        error_ = "missing font file operand";
      } else if (operands_.size() > 1) {
        error_ = "extra operand '" + operands_[1] + "'";
      } else if (!r.options.info && (!output_given_ || r.options.output.empty())) {
        error_ = "missing output file (-o OUT.png)";
      }
    }
    if (!error_.empty()) {
      r.action = ParseResult::Action::kUsageError;
      r.error = error_;
      return r;
    }
    r.options.font = operands_[0];
    return r;
  }

  const int argc_;
  const char* const* argv_;
  ParseResult result_;
  std::vector<std::string> operands_;
  bool text_given_ = false;
  bool output_given_ = false;
  bool help_ = false;
  bool version_ = false;
  std::string error_;
  std::vector<std::pair<Opt, std::string>> given_;
};

}  // namespace

ParseResult parse_options(int argc, const char* const* argv) {
  return Parser(argc, argv).parse();
}

std::string help_text() {
  std::string t;
  t += "Usage: glyphwick-sheet FONT -o OUT.png [OPTION]...\n";
  t += "  or:  glyphwick-sheet FONT --info [--face=N]\n";
  t += "Render text with FONT into the sheet that Glyphwick's window shows, and\n";
  t += "write it as an 8-bit RGBA PNG file.\n";
  t += "\n";
  t += "The text comes from -t, from -f, or else from standard input; each line\n";
  t += "becomes one framed line image, empty lines are left out.\n";
  t += "\n";
  t += "  -o, --output=FILE    write the PNG to FILE (replaced in one step)\n";
  t += "  -t, --text=TEXT      render TEXT (UTF-8; newlines separate lines)\n";
  t += "  -f, --file=FILE      render the text read from FILE\n";
  t += "  -s, --size=PIXELS    pixel size, 8 to 100 (default 40; 40.9 is 40)\n";
  t += "      --sizes=LIST     one sheet per size, e.g. 12,16,24,36, stacked top\n";
  t += "                         to bottom in one image, each with its size at\n";
  t += "                         the left (not together with -s)\n";
  t += "      --no-labels      leave the sizes of a waterfall out\n";
  t += "  -b, --bold           synthetic bold\n";
  t += "  -i, --italic         synthetic italic\n";
  t += "      --face=N         face N of a font collection (default 0)\n";
  t += "      --info           print the font's facts as JSON, one line per face\n";
  t += "                         (only face N with --face), and make no picture\n";
  t += "      --metrics        print each line's measured and rendered rectangles,\n";
  t += "                         its glyphs and its missing characters as JSON\n";
  t += "                         lines on standard output\n";
  t += "\n";
  t += "Shaping (ligatures, kerning, marks, right-to-left and complex scripts):\n";
  t += "      --shape          shape each line with the font's OpenType tables\n";
  t += "      --features=LIST  feature settings, e.g. kern,-liga,ss01,+smcp,aalt=2\n";
  t += "      --script=TAG     script of every run, ISO 15924 (Latn, Arab, Deva)\n";
  t += "      --language=TAG   language, BCP 47 (en, ar, hi)\n";
  t += "      --direction=DIR  ltr or rtl (the paragraph's direction; runs of the\n";
  t += "                         other direction still read their own way), or\n";
  t += "                         ttb or btt (vertical)\n";
  t += "  Each of these four turns shaping on; left out, they are guessed from the\n";
  t += "  text.\n";
  t += "\n";
  t += "Variable fonts (with or without shaping):\n";
  t += "      --variations=LIST  axis settings, e.g. wght=700,wdth=80\n";
  t += "      --instance=NAME    a named instance, e.g. Bold; --variations then\n";
  t += "                           goes over it\n";
  t += "  -h, --help           display this help and exit\n";
  t += "      --version        output version information and exit\n";
  t += "\n";
  t += "The PNG's text chunks record the font file, face, family, style, size,\n";
  t += "bold, italic, the shaping and variation settings, whether a waterfall\n";
  t += "is labelled, and the text, so that the sheet can be made again.\n";
  t += "\n";
  t += "Exit status:\n";
  t += "  0  the sheet was written (or the --info lines)\n";
  t += "  2  bad options or arguments, a malformed feature list, a script or\n";
  t += "     language tag that does not exist, or an axis, axis value or\n";
  t += "     instance the font does not have\n";
  t += "  3  the font file cannot be read, is not a font, has no such face, or\n";
  t += "     holds a glyph of the text that does not load (a broken font)\n";
  t += "  4  nothing to render: empty text, or no line that shows anything\n";
  t += "  5  the output file cannot be written (an old one is left untouched),\n";
  t += "     or is a folder, or the --metrics or --info lines cannot be written\n";
  t += "  6  the text file or standard input cannot be read, or holds a zero byte\n";
  t += "  7  not enough memory for the picture\n";
  t += "  8  too large: a line, or the whole picture with every size, would need\n";
  t += "     more than the 1 GiB memory budget of a Render\n";
  return t;
}

std::string version_text() {
  return std::string(kProgramName) + " (Glyphwick) " + kVersion + "\n";
}

}  // namespace sheet_cli
