// The base64 codec and the settings store, on files under a temporary
// LOCALAPPDATA.
#include "settings/ConfigStore.h"
#include "settings/base64.h"
#include "inifile/inifile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_helpers.h"

namespace {

using testing_helpers::printable;

// ---------------------------------------------------------------------------
// Codec

struct EncodeCase {
  const char* source;
  const char* text;
  int size;  // including the terminator
};

// RFC 4648's own vectors: every remainder of a group of three.
constexpr EncodeCase kEncodeCases[] = {
    {"", "", 1},
    {"f", "Zg==", 5},
    {"fo", "Zm8=", 5},
    {"foo", "Zm9v", 5},
    {"foob", "Zm9vYg==", 9},
    {"fooba", "Zm9vYmE=", 9},
    {"foobar", "Zm9vYmFy", 9},
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << '"' << c.source << '"';
}

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, TextAndSize) {
  const EncodeCase& c = GetParam();
  char* text = nullptr;
  int size = base64_encode(reinterpret_cast<const unsigned char*>(c.source),
                           static_cast<int>(std::strlen(c.source)), &text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(size, c.size);
  EXPECT_STREQ(text, c.text);
  EXPECT_EQ(static_cast<int>(std::strlen(text)) + 1, size);
  delete[] text;
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, EncodeTest, testing::ValuesIn(kEncodeCases));

TEST(Base64, RoundTripsEveryByteValue) {
  std::mt19937 random(20240613);
  std::vector<std::vector<unsigned char>> sources;
  std::vector<unsigned char> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  sources.push_back(all);
  for (int length = 0; length < 70; ++length) {
    std::vector<unsigned char> bytes(length);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    sources.push_back(bytes);
  }
  for (const std::vector<unsigned char>& source : sources) {
    char* text = nullptr;
    int size = base64_encode(source.data(), static_cast<int>(source.size()), &text);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(size, 4 * ((static_cast<int>(source.size()) + 2) / 3) + 1);
    std::vector<unsigned char> back(source.size() + 3, 0xA5);
    int n = base64_decode(text, back.data(), static_cast<int>(source.size()));
    EXPECT_EQ(n, static_cast<int>(source.size()));
    back.resize(source.size() + 3);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), back.begin())) << text;
    for (size_t i = source.size(); i < back.size(); ++i) EXPECT_EQ(back[i], 0xA5) << "guard";
    delete[] text;
  }
}

struct DecodeCase {
  const char* text;
  const char* bytes;  // expected output
  int length;
};

constexpr DecodeCase kDecodeCases[] = {
    {"Zm9v YmFy", "foobar", 6},         // a blank inside
    {"Zm9v\r\nYmFy\r\n", "foobar", 6},  // CR LF line breaks
    {" \tZ m 9 v ", "foo", 3},          // blanks everywhere
    {"Zm=9v", "foo", 3},                // "=" in the middle is skipped
    {"=Zm9vYg", "foob", 4},             // padding need not be there
    {"QQ==QQ==", "\x41\x04\x10", 3},    // two encodings of 0x41 make one stream
    {"Q", "", 0},                       // one sextet: no byte
    {"QQ", "A", 1},                     // two sextets: one byte
    {"QUI", "AB", 2},                   // three sextets: two bytes
    {"QUJD", "ABC", 3},
    {"Q\xc3\xa9Q", "A", 1},  // bytes 128..255 are not alphabet
    {"!!==\r\n-_.", "", 0},  // nothing of the alphabet
    {"", "", 0},
    {"////", "\xff\xff\xff", 3},  // the highest sextets
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << '"' << printable(c.text) << '"';
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Lenient) {
  const DecodeCase& c = GetParam();
  unsigned char out[32];
  std::memset(out, 0xA5, sizeof out);
  int n = base64_decode(c.text, out, 16);
  ASSERT_EQ(n, c.length) << c.text;
  EXPECT_EQ(std::memcmp(out, c.bytes, n), 0) << c.text;
  EXPECT_EQ(out[n], 0xA5) << "no terminator is written";
}

INSTANTIATE_TEST_SUITE_P(Texts, DecodeTest, testing::ValuesIn(kDecodeCases));

TEST(Base64, CapacityLimitsOutput) {
  // "foobar"; each row keeps the first `capacity` bytes and leaves the guard.
  for (int capacity : {0, 1, 2, 4, 5}) {
    unsigned char out[8];
    std::memset(out, 0xA5, sizeof out);
    int n = base64_decode("Zm9vYmFy", out, capacity);
    EXPECT_EQ(n, capacity);
    EXPECT_EQ(std::memcmp(out, "foobar", capacity), 0) << capacity;
    for (int i = capacity; i < 8; ++i) EXPECT_EQ(out[i], 0xA5) << capacity << " byte " << i;
  }
}

// ---------------------------------------------------------------------------
// Store helpers

using testing_helpers::exit_status_with_file_size_limit;
using testing_helpers::read_bytes;
using testing_helpers::ScopedEnv;
using testing_helpers::SettingsHome;
using testing_helpers::write_bytes;

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int entries_in(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
  }
  return n;
}

const char kDefaultContent[] =
    "[WINDOW]\nX=20\nY=20\nW=800\nH=500\nD=0\n[USER]\nfontsize=40\nworkingpath=\nusertexts=\n";

// Every test gets an empty LOCALAPPDATA of its own.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.ok()); }
  std::string folder() const { return home.folder(); }
  std::string file() const { return home.file(); }
  // A store over a settings file that holds `content`.
  ConfigStore* store_with(const std::string& content) {
    mkdir(folder().c_str(), 0700);
    write_bytes(file(), content);
    return new ConfigStore(nullptr, "glyphwick", nullptr);
  }

  SettingsHome home;
  const std::string root = home.root();
};

bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

std::string text_back(ConfigStore& store) {
  char* text = nullptr;
  if (!store.load_user_text(&text)) return "<none>";
  std::string s = text;
  delete[] text;
  return s;
}

// The text as a build that keeps only the settings file's cut reads it:
// without the whole-text file beside it.
std::string cut_back(ConfigStore& store) {
  std::remove(store.full_text_path().c_str());
  return text_back(store);
}

// ---------------------------------------------------------------------------
// Store

TEST_F(StoreTest, FirstStartCreatesFolderAndDefaultFile) {
  ConfigStore store(nullptr, "glyphwick", nullptr);
  ASSERT_TRUE(store.ready());
  EXPECT_STREQ(store.path(), file().c_str());
  EXPECT_TRUE(is_directory(folder()));
  struct stat st;
  ASSERT_EQ(stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string content = read_bytes(file());
  EXPECT_EQ(content.size(), 78u);
  EXPECT_EQ(content, kDefaultContent);

  int x = -1, y = -1, w = -1, h = -1, d = -1, size = -1;
  EXPECT_TRUE(store.load_window_geometry(&x, &y, &w, &h, &d));
  EXPECT_EQ((std::vector<int>{x, y, w, h, d}), (std::vector<int>{20, 20, 800, 500, 0}));
  EXPECT_TRUE(store.load_font_size(&size));
  EXPECT_EQ(size, 40);
  char* text = nullptr;
  EXPECT_FALSE(store.load_user_text(&text));
  EXPECT_EQ(text, nullptr);
}

TEST_F(StoreTest, SavesSurviveARestart) {
  {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    ASSERT_TRUE(store.ready());
    EXPECT_TRUE(store.save_window_geometry(-30, 45, 1024, 768, 1));
    EXPECT_TRUE(store.save_font_size(72));
    EXPECT_TRUE(store.save_user_text("two\nlines \xd0\xb6"));
  }
  ConfigStore store(nullptr, "glyphwick", nullptr);
  int x, y, w, h, d, size;
  store.load_window_geometry(&x, &y, &w, &h, &d);
  EXPECT_EQ((std::vector<int>{x, y, w, h, d}), (std::vector<int>{-30, 45, 1024, 768, 1}));
  store.load_font_size(&size);
  EXPECT_EQ(size, 72);
  EXPECT_EQ(text_back(store), "two\nlines \xd0\xb6");
  EXPECT_NE(read_bytes(file()).find("workingpath=\n"), std::string::npos) << "left as it was";
}

struct GeometryCase {
  const char* content;
  int x, y, w, h, d;
};

constexpr GeometryCase kGeometryCases[] = {
    // "X" removed: its fallback is 10, not the 20 of the default content.
    {"[WINDOW]\nY=20\nW=800\nH=500\nD=0\n", 10, 20, 800, 500, 0},
    // No "WINDOW" section at all.
    {"[USER]\nfontsize=40\n", 10, 10, 800, 500, 0},
    // Values handed back as read, with no range check.
    {"[window]\nx=-5\ny=0x10\nw=0\nh=abc\nd=3\n", -5, 16, 0, 0, 3},
    // An empty file.
    {"", 10, 10, 800, 500, 0},
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
  *os << '"' << printable(c.content) << '"';
}

class GeometryTest : public StoreTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, FallbacksAndValues) {
  const GeometryCase& c = GetParam();
  ConfigStore* store = store_with(c.content);
  ASSERT_TRUE(store->ready());
  int x, y, w, h, d;
  EXPECT_TRUE(store->load_window_geometry(&x, &y, &w, &h, &d));
  EXPECT_EQ((std::vector<int>{x, y, w, h, d}), (std::vector<int>{c.x, c.y, c.w, c.h, c.d}));
  delete store;
}

INSTANTIATE_TEST_SUITE_P(Files, GeometryTest, testing::ValuesIn(kGeometryCases));

struct FontSizeCase {
  const char* content;
  int size;
};

constexpr FontSizeCase kFontSizeCases[] = {
    {"[USER]\nfontsize=0\n", 40},     // 0 counts as missing
    {"[USER]\nfontsize=abc\n", 40},   // letters read as 0
    {"[USER]\nfontsize=0x30\n", 48},  // hexadecimal with its prefix
    {"[USER]\nfontsize=-5\n", -5},    // negative values as read
    {"[USER]\nfontsize=\n", 40},      // empty
    {"[USER]\nworkingpath=\n", 40},   // missing
    {"[USER]\nfontsize=120\n", 120},  // outside the input's range, as read
};

void PrintTo(const FontSizeCase& c, std::ostream* os) {
  *os << '"' << printable(c.content) << '"';
}

class FontSizeTest : public StoreTest, public testing::WithParamInterface<FontSizeCase> {};

TEST_P(FontSizeTest, Values) {
  ConfigStore* store = store_with(GetParam().content);
  int size = -1;
  EXPECT_TRUE(store->load_font_size(&size));
  EXPECT_EQ(size, GetParam().size) << GetParam().content;
  delete store;
}

INSTANTIATE_TEST_SUITE_P(Files, FontSizeTest, testing::ValuesIn(kFontSizeCases));

// The shaping toggle: a file from before it existed reads as off.
struct ShapingCase {
  const char* content;  // the settings file
  bool on;
};

constexpr ShapingCase kShapingCases[] = {
    {"[USER]\nfontsize=40\n", false},
    {"[USER]\nshaping=1\n", true},
    {"[USER]\nshaping=0\n", false},
    {"[USER]\nshaping=7\n", true},
    {"[USER]\nshaping=yes\n", false},  // not a number
    {"[WINDOW]\nshaping=1\n", false},  // another section's key
};

class ShapingTest : public StoreTest, public testing::WithParamInterface<ShapingCase> {};

TEST_P(ShapingTest, ReadAndWritten) {
  std::unique_ptr<ConfigStore> store(store_with(GetParam().content));
  bool on = !GetParam().on;
  ASSERT_TRUE(store->load_shaping(&on));
  EXPECT_EQ(on, GetParam().on);
  // Saved the other way round, it reads back so.
  ASSERT_TRUE(store->save_shaping(!GetParam().on));
  ASSERT_TRUE(store->load_shaping(&on));
  EXPECT_EQ(on, !GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Files, ShapingTest, testing::ValuesIn(kShapingCases));

TEST_F(StoreTest, EmptyTextSavedGivesNoText) {
  ConfigStore store(nullptr, "glyphwick", nullptr);
  ASSERT_TRUE(store.save_user_text("something"));
  EXPECT_TRUE(store.save_user_text(""));
  EXPECT_EQ(text_back(store), "<none>");
  EXPECT_FALSE(store.save_user_text(nullptr));
}

TEST_F(StoreTest, DamagedTextDecodesWhatIsThere) {
  ConfigStore* store = store_with("[USER]\nusertexts=Zm9v!!YmFy\n");
  EXPECT_EQ(text_back(*store), "foobar");
  delete store;
  store = store_with("[USER]\nusertexts=====\n");
  EXPECT_EQ(text_back(*store), "<none>") << "decodes to nothing";
  delete store;
}

TEST_F(StoreTest, TextOf374BytesComesBackWhole) {
  ConfigStore store(nullptr, "glyphwick", nullptr);
  std::string text;
  for (int i = 0; i < 374; ++i) text += static_cast<char>('!' + i % 90);
  ASSERT_TRUE(store.save_user_text(text.c_str()));
  EXPECT_EQ(text_back(store), text);
  ASSERT_TRUE(store.save_user_text((text + "xyz").c_str()));
  EXPECT_EQ(text_back(store), text + "xyz") << "the whole text comes back";
  EXPECT_EQ(cut_back(store), text) << "the settings file keeps its first 374 bytes";
}

TEST_F(StoreTest, LongTextComesBackWhole) {
  ConfigStore store(nullptr, "glyphwick", nullptr);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += i % 61 == 60 ? '\n' : static_cast<char>('a' + i % 26);
  text += "\xe6\xbc\xa2\xe5\xad\x97";  // two Han characters at the end
  ASSERT_TRUE(store.save_user_text(text.c_str()));
  EXPECT_EQ(text_back(store), text);
  // A second store (the next start) reads the same.
  ConfigStore again(nullptr, "glyphwick", nullptr);
  EXPECT_EQ(text_back(again), text);
}

// Which text comes back when the two files disagree.
TEST_F(StoreTest, StaleWholeTextLosesToTheCut) {
  ConfigStore store(nullptr, "glyphwick", nullptr);
  const std::string long_text = std::string(400, 'L') + " end";
  ASSERT_TRUE(store.save_user_text(long_text.c_str()));
  // A build that keeps only the cut saved another text since (it writes
  // "usertexts" alone and leaves the text file and the record as they
  // were): its cut wins over the stale whole text beside it.
  ASSERT_EQ(ini_write_text("USER", "usertexts", "bmV3ZXIsIHNob3J0", store.path()), 1);
  EXPECT_EQ(text_back(store), "newer, short");
  // A whole-text file that is not text (a zero byte) is not taken either.
  ASSERT_TRUE(store.save_user_text(long_text.c_str()));
  write_bytes(store.full_text_path(), std::string(400, 'L') + std::string(1, '\0') + "x");
  EXPECT_EQ(text_back(store), std::string(374, 'L'));
}

struct CutCase {
  int ascii;  // ASCII bytes before `character`
  const char* character;
  int repeat;   // copies of `character`
  size_t kept;  // bytes that come back
};

constexpr CutCase kCutCases[] = {
    {373, "\xc3\xa9", 1, 373},          // é over bytes 373..374: left out whole
    {372, "\xc3\xa9", 1, 374},          // é ends at 373: 374 bytes fit
    {374, "\xc3\xa9", 1, 374},          // é starts right after the limit
    {372, "\xe2\x82\xac", 1, 372},      // € over 372..374
    {373, "\xe2\x82\xac", 1, 373},      // € over 373..375
    {371, "\xf0\x9f\x98\x80", 1, 371},  // four-byte emoji over 371..374
    {372, "\xf0\x9f\x98\x80", 1, 372}, {373, "\xf0\x9f\x98\x80", 1, 373},
    {370, "\xf0\x9f\x98\x80", 1, 374},  // the emoji ends at 373
    {0, "\xd0\xb6", 200, 374},          // Cyrillic throughout: 187 whole characters
    {0, "\xe6\x97\xa5", 134, 372},      // Japanese throughout: 124 whole characters
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.ascii << " ASCII + " << c.repeat << " x " << printable(c.character);
}

class CutTest : public StoreTest, public testing::WithParamInterface<CutCase> {};

TEST_P(CutTest, LongTextComesBackAsWholeCharacters) {
  const CutCase& c = GetParam();
  std::string text(c.ascii, 'a');
  for (int i = 0; i < c.repeat; ++i) text += c.character;
  while (text.size() < 400) text += 'b';
  ConfigStore store(nullptr, "glyphwick", nullptr);
  ASSERT_TRUE(store.save_user_text(text.c_str()));
  EXPECT_EQ(text_back(store), text);
  std::string back = cut_back(store);
  EXPECT_EQ(back.size(), c.kept);
  EXPECT_EQ(back, text.substr(0, back.size())) << "a prefix of the text";
  EXPECT_TRUE(valid_utf8(back));
}

INSTANTIATE_TEST_SUITE_P(Texts, CutTest, testing::ValuesIn(kCutCases));

TEST_F(StoreTest, ExistingFileIsNeverReplaced) {
  for (const char* content : {"", "[USER]\nfontsize=12\n"}) {
    ConfigStore* store = store_with(content);
    EXPECT_TRUE(store->ready());
    EXPECT_EQ(read_bytes(file()), content);
    delete store;
  }
}

TEST_F(StoreTest, NotReadyLeavesEverythingAlone) {
  // LOCALAPPDATA names a regular file: no folder can be made under it.
  write_bytes(root + "/plain", "x");
  struct Case {
    const char* what;
    std::string appdata;
  };
  const Case cases[] = {
      {"appdata is a file", root + "/plain"},
      {"appdata below a file", root + "/plain/sub"},
  };
  for (const Case& c : cases) {
    ScopedEnv appdata("LOCALAPPDATA", c.appdata.c_str());
    ConfigStore store(nullptr, "glyphwick", nullptr);
    EXPECT_FALSE(store.ready()) << c.what;
    EXPECT_EQ(store.path(), nullptr);
    int x = 1, y = 2, w = 3, h = 4, d = 5, size = 6;
    char* text = nullptr;
    EXPECT_FALSE(store.load_window_geometry(&x, &y, &w, &h, &d));
    EXPECT_FALSE(store.load_font_size(&size));
    EXPECT_FALSE(store.load_user_text(&text));
    EXPECT_EQ((std::vector<int>{x, y, w, h, d, size}), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(store.save_window_geometry(1, 2, 3, 4, 5));
    EXPECT_FALSE(store.save_font_size(6));
    EXPECT_FALSE(store.save_user_text("x"));
  }
  EXPECT_EQ(read_bytes(root + "/plain"), "x");
}

TEST_F(StoreTest, SettingsNameThatIsNoRegularFile) {
  ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
  ASSERT_EQ(mkdir(file().c_str(), 0700), 0);
  EXPECT_FALSE(ConfigStore(nullptr, "glyphwick", nullptr).ready()) << "a folder";
  ASSERT_EQ(rmdir(file().c_str()), 0);
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  EXPECT_FALSE(ConfigStore(nullptr, "glyphwick", nullptr).ready()) << "a FIFO";
}

TEST_F(StoreTest, BasePathAndFileName) {
  // The caller's folder is used as it is; nothing is created there.
  EXPECT_FALSE(ConfigStore(root.c_str(), "mine", "my.ini").ready()) << "folder missing";
  EXPECT_FALSE(is_directory(root + "/mine"));
  ASSERT_EQ(mkdir((root + "/mine").c_str(), 0700), 0);
  ConfigStore store(root.c_str(), "mine", "my.ini");
  ASSERT_TRUE(store.ready());
  EXPECT_EQ(std::string(store.path()), root + "/mine/my.ini");
  EXPECT_EQ(read_bytes(root + "/mine/my.ini"), kDefaultContent);
  EXPECT_FALSE(ConfigStore(root.c_str(), nullptr, "my.ini").ready()) << "no folder name";
  // A file name without a base path is ignored.
  ConfigStore defaults(nullptr, "glyphwick", "other.ini");
  EXPECT_STREQ(defaults.path(), file().c_str());
}

// Makes an existing folder whose path is exactly `length` bytes long.
std::string folder_of_length(const std::string& base, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    size_t part = std::min<size_t>(100, length - path.size() - 1);
    if (part == 0) {  // one byte left: lengthen the last component instead
      path += 'e';
      if (mkdir(path.c_str(), 0700) != 0) return "";
      continue;
    }
    path += "/" + std::string(part, 'd');
    if (mkdir(path.c_str(), 0700) != 0) return "";
  }
  return path;
}

TEST_F(StoreTest, PathThatDoesNotFitIsNotUsed) {
  // "/glyphwick/glyphwick.cfg" is 24 bytes; 511 bytes fit, 512 do not.
  struct Case {
    size_t appdata_length;
    bool ready;
  };
  const Case cases[] = {{487, true}, {488, false}, {505, false}};
  int n = 0;
  for (const Case& c : cases) {
    std::string base = root + "/" + std::to_string(n++);
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    std::string appdata = folder_of_length(base, c.appdata_length);
    ASSERT_EQ(appdata.size(), c.appdata_length);
    ScopedEnv env_appdata("LOCALAPPDATA", appdata.c_str());
    ConfigStore store(nullptr, "glyphwick", nullptr);
    EXPECT_EQ(store.ready(), c.ready) << c.appdata_length;
    if (c.ready) {
      EXPECT_EQ(read_bytes(store.path()), kDefaultContent);
      EXPECT_EQ(std::strlen(store.path()), 511u);
    } else {
      // Nothing was made at a shorter path than asked for.
      int made = entries_in(appdata);
      EXPECT_LE(made, 1);
      if (made == 1) {
        EXPECT_EQ(entries_in(appdata + "/glyphwick"), 0);
      }
    }
  }
}

TEST_F(StoreTest, SavesReportFailedWrites) {
  ConfigStore store(nullptr, "glyphwick", nullptr);
  ASSERT_TRUE(store.ready());
  // In a child limited to 1-byte files, every write beyond the first byte
  // fails (EFBIG, with SIGXFSZ ignored); the file keeps its content.
  const int bits = exit_status_with_file_size_limit(1, [&] {
    int claimed = 0;
    if (store.save_window_geometry(1, 2, 3, 4, 5)) claimed |= 1;
    if (store.save_font_size(33)) claimed |= 2;
    if (store.save_user_text("hello")) claimed |= 4;
    return claimed;
  });
  EXPECT_EQ(bits, 0) << "bit set: that save claimed success";
  EXPECT_EQ(read_bytes(file()), kDefaultContent);

  // The file replaced by a folder after set-up: nothing can be written.
  ASSERT_EQ(std::remove(file().c_str()), 0);
  ASSERT_EQ(mkdir(file().c_str(), 0700), 0);
  write_bytes(file() + "/keep", "x");
  EXPECT_FALSE(store.save_window_geometry(1, 2, 3, 4, 5));
  EXPECT_FALSE(store.save_font_size(33));
  EXPECT_FALSE(store.save_user_text("hello"));
  EXPECT_TRUE(is_directory(file()));
}

}  // namespace

namespace {

// The settings of one save, as the file holds them after it.
struct SavedSet {
  int x, y, w, h, d, size;
  std::string text;
};

bool operator==(const SavedSet& a, const SavedSet& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.d == b.d && a.size == b.size &&
         a.text == b.text;
}

SavedSet saved_set(ConfigStore& store) {
  SavedSet s{};
  store.load_window_geometry(&s.x, &s.y, &s.w, &s.h, &s.d);
  store.load_font_size(&s.size);
  s.text = text_back(store);
  return s;
}

// A first start on a full disk: the default content is written as every
// save is, so no file is left at all (never an empty or a cut one), the
// store is not ready, and the next start makes the file.
TEST_F(StoreTest, FirstStartOnAFullDiskLeavesNoFile) {
  for (rlim_t limit : {rlim_t{0}, rlim_t{40}}) {
    const int ready = exit_status_with_file_size_limit(
        limit, [] { return ConfigStore(nullptr, "glyphwick", nullptr).ready() ? 1 : 0; });
    EXPECT_EQ(ready, 0) << "limit " << limit << ": the store says it is ready";
    EXPECT_EQ(entries_in(folder()), 0) << "limit " << limit;
  }
  ConfigStore store(nullptr, "glyphwick", nullptr);
  EXPECT_TRUE(store.ready());
  EXPECT_EQ(read_bytes(file()), kDefaultContent);
}

// One save is one rewrite: a process killed at any moment while it saves
// leaves the values of one save or of the other, never some of each.
struct KillCase {
  const char* why;
  bool whole_save;  // all settings in one Changes, or the geometry alone
};

constexpr KillCase kKillCases[] = {
    {"geometry", false},
    {"whole_save", true},
};

class KilledSaving : public StoreTest, public testing::WithParamInterface<KillCase> {};

TEST_P(KilledSaving, OneSaveWhole) {
  const SavedSet a{1, 2, 800, 500, 0, 40, "first text"};
  const SavedSet b{1000, 2000, 64, 48, 1, 100, "the second text, longer"};
  const bool whole = GetParam().whole_save;
  auto save = [whole](ConfigStore& store, const SavedSet& s) {
    if (!whole) return store.save_window_geometry(s.x, s.y, s.w, s.h, s.d);
    ConfigStore::Changes changes;
    changes.window_geometry(s.x, s.y, s.w, s.h, s.d);
    changes.font_size(s.size);
    changes.user_text(s.text.c_str());
    return store.save(changes);
  };
  ConfigStore store(nullptr, "glyphwick", nullptr);
  ASSERT_TRUE(store.ready());
  ConfigStore::Changes first;
  first.font_size(a.size);
  first.user_text(a.text.c_str());
  ASSERT_TRUE(store.save(first));
  ASSERT_TRUE(save(store, b));
  ASSERT_TRUE(save(store, a));
  SavedSet expect_b = b;
  if (!whole) expect_b.size = a.size, expect_b.text = a.text;
  ASSERT_EQ(saved_set(store), a);

  std::mt19937 rng(777);
  int runs = 0, mixed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  for (; runs < 300 && std::chrono::steady_clock::now() < deadline; ++runs) {
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (unsigned i = 0;; ++i) save(store, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The text file is written before the settings file, so a kill between
    // the two leaves the text of the save that was cut off beside the
    // settings of the one before it: that text is the newer, and the one
    // that comes back. The settings file's values stay those of one save.
    SavedSet now = saved_set(store);
    const bool text_of_one = now.text == a.text || now.text == expect_b.text;
    now.text = a.text;
    SavedSet b_values = expect_b;
    b_values.text = a.text;
    if (!text_of_one || (!(now == a) && !(now == b_values))) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "of " << runs << " kills, " << mixed << " left values of two saves";
  RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledSaving, testing::ValuesIn(kKillCases),
                         [](const testing::TestParamInfo<KillCase>& i) {
                           return std::string(i.param.why);
                         });

}  // namespace
