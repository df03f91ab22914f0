// The drop: text dropped on the viewer becomes a path (its first line, a
// file:// URI decoded), the file is read through the platform layer and
// loaded as a font, and the sheet is rendered with it, as the window does.
//
// The dropped text is either the input's own bytes or built from the input
// around the files of a private folder: a real font, a cut font, an empty
// file, a folder, a text file, and a real font under a folder name in
// Cyrillic and a file name in Japanese with a space and a "%". Plain paths
// and URIs (any bytes percent-encoded, with or without "localhost", with the
// CR that some senders keep) followed by more lines must name exactly that
// file, and the load must come out as that file dictates. The text's
// conversion to UTF-16 must also agree with the toolkit's own converter.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <FL/fl_utf8.h>

#include "app/fontfile.h"
#include "render/font_file.h"
#include "textutil/bounded.h"
#include "imgkit/rgbimg.h"
#include "platform/platform.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "textutil/text.h"

namespace {

void remove_target_folder();

// A failing run ends without the exit handlers (libFuzzer leaves by _Exit
// after writing the input out), so a failure removes the folder itself.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "drop fuzz: %s\n", what);
  remove_target_folder();
  std::abort();
}

enum class Kind { kFont, kCut, kText, kEmpty, kFolder, kMissing };

struct Target {
  std::string path;
  Kind kind;
};

std::string read_all(const char* path) {
  std::string bytes;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) fail("cannot read the font");
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

void write_all(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("cannot write");
  std::fclose(f);
}

// The private folder of targets(), removed with its files when the harness
// ends: libFuzzer leaves by exit(), which runs this, and nothing cleans
// /dev/shm on its own.
std::string& target_folder() {
  static std::string dir;
  return dir;
}

void remove_target_folder() {
  const std::string& dir = target_folder();
  if (dir.empty()) return;
  const std::string odd = dir + "/\u0448\u0440\u0438\u0444\u0442";
  for (const std::string& file :
       {dir + "/font.ttf", odd + "/\u30D5\u30A9\u30F3\u30C8 100%.ttf", dir + "/cut.ttf",
        dir + "/empty.ttf", dir + "/notes.txt"}) {
    unlink(file.c_str());
  }
  rmdir(odd.c_str());
  rmdir((dir + "/folder.ttf").c_str());
  rmdir(dir.c_str());
}

// The private folder with one file of every kind, made once.
std::vector<Target>& targets() {
  static std::vector<Target> t = [] {
    // In memory where the system has such a folder, and a subset of the
    // font (a few glyphs, 15 KB): every drop reads and loads its file, and
    // what the drop can get wrong does not grow with the font.
    char shm_pattern[] = "/dev/shm/glyphwick-dropfuzz-XXXXXX";
    char tmp_pattern[] = "/tmp/glyphwick-dropfuzz-XXXXXX";
    const char* made = mkdtemp(shm_pattern);
    if (!made) made = mkdtemp(tmp_pattern);
    if (!made) fail("no temporary folder");
    const std::string dir = made;
    target_folder() = dir;
    std::atexit(remove_target_folder);
    const std::string font = read_all(GLYPHWICK_SOURCE_DIR "/fuzz/corpus/font/dejavu_AVWTo.ttf");
    const std::string odd = dir + "/\u0448\u0440\u0438\u0444\u0442";
    mkdir(odd.c_str(), 0700);
    mkdir((dir + "/folder.ttf").c_str(), 0700);
    write_all(dir + "/font.ttf", font);
    write_all(odd + "/\u30D5\u30A9\u30F3\u30C8 100%.ttf", font);
    write_all(dir + "/cut.ttf", font.substr(0, 2000));
    write_all(dir + "/empty.ttf", "");
    write_all(dir + "/notes.txt", "DejaVu Sans\n");
    return std::vector<Target>{
        {dir + "/font.ttf", Kind::kFont},
        {odd + "/\u30D5\u30A9\u30F3\u30C8 100%.ttf", Kind::kFont},
        {dir + "/cut.ttf", Kind::kCut},
        {dir + "/notes.txt", Kind::kText},
        {dir + "/empty.ttf", Kind::kEmpty},
        {dir + "/folder.ttf", Kind::kFolder},
        {dir + "/missing.ttf", Kind::kMissing},
    };
  }();
  return t;
}

// A file:// URI for `path` with the bytes that `in` picks percent-encoded
// (the separators and the "%" of a name always).
std::string uri_of(FuzzedDataProvider& in, const std::string& path) {
  std::string uri = in.ConsumeBool() ? "file://localhost" : "file://";
  const bool encode_all = in.ConsumeBool();
  for (unsigned char c : path) {
    const bool must = c == '%' || c == ' ' || c >= 0x80;
    if (must || (encode_all && c != '/') || (c != '/' && in.ConsumeIntegralInRange<int>(0, 7) == 0)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, in.ConsumeBool() ? "%%%02X" : "%%%02x", c);
      uri += hex;
    } else {
      uri += static_cast<char>(c);
    }
  }
  if (in.ConsumeBool()) uri += '\r';
  return uri;
}

// The toolkit's converter, made UTF-16 where wchar_t is wider.
std::u16string toolkit_utf16(const char* text) {
  const unsigned n = static_cast<unsigned>(std::strlen(text));
  std::vector<wchar_t> wide(n + 1, 0);
  fl_utf8towc(text, n, wide.data(), n + 1);
  std::u16string out;
  for (wchar_t w : wide) {
    uint32_t c = static_cast<uint32_t>(w);
    if (c == 0) break;
    if (c > 0xFFFF) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::vector<Target>& files = targets();
  std::string text;
  const Target* target = nullptr;
  if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
    text = in.ConsumeRemainingBytesAsString();
    text.resize(std::strlen(text.c_str()));
  } else {
    target = &files[in.ConsumeIntegralInRange<size_t>(0, files.size() - 1)];
    text = in.ConsumeBool() ? uri_of(in, target->path) : target->path;
    // More dropped files or text after the first line are ignored.
    const int more = in.ConsumeIntegralInRange<int>(0, 2);
    for (int i = 0; i < more; ++i) {
      text += '\n';
      if (in.ConsumeBool()) text += files[in.ConsumeIntegralInRange<size_t>(0, files.size() - 1)].path;
      else text += std::string(in.ConsumeRandomLengthString(64).c_str());
    }
  }
  if (text.empty()) return 0;  // an empty drop does nothing

  if (utf8_to_utf16(text.c_str(), text.size()) != toolkit_utf16(text.c_str()))
    fail("the text converts otherwise than the toolkit converts it");
  const std::string path = drop_text_to_path(text.c_str());
  if (target && path != target->path) fail("the drop names another path than the dropped file");

  // The opener the window uses, and the reason it gives for each file.
  FontFile file = open_font_file(path, FontFileAccess::kRead);
  std::unique_ptr<FontRenderer> opened;
  const FontFileError error = open_font_face(&file, 0, &opened);
  static const FontFileError kExpected[] = {FontFileError::kNone,     FontFileError::kCutShort,
                                            FontFileError::kNotAFont, FontFileError::kEmpty,
                                            FontFileError::kNotRegular, FontFileError::kMissing};
  if (target && error != kExpected[static_cast<int>(target->kind)])
    fail("the file was opened otherwise than its kind");
  if (font_file_problem(error, file.system_error, message_name(path)).size() > 400)
    fail("the message about a file is not bounded");
  if (!opened) return 0;
  FontRenderer& font = *opened;
  if (target && (!font.familyName() || std::strcmp(font.familyName(), "DejaVu Sans") != 0))
    fail("the dropped font has another family");

  // The Render command with the new font, whether or not its face loaded.
  SheetLines lines;
  RgbImagePtr sheet = make_sheet(font, "AV \u0416\n\nW", 16, false, false, kSheetBackgroundColor, &lines);
  if (sheet == nullptr) fail("a loaded font made no sheet");
  return 0;
}
