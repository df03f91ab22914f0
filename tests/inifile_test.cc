// The INI module: what it reads, the bytes it writes, and that the settings
// file survives failed writes, refused renames and a process killed while it
// saves.
#include "inifile/inifile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;

using testing_helpers::exit_status_with_file_size_limit;
using testing_helpers::read_bytes;
using testing_helpers::TempDir;
using testing_helpers::write_bytes;

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The names in a folder other than `keep`: what a write left behind.
std::vector<std::string> others_in(const std::string& folder, const std::string& keep) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != keep) names.push_back(name);
  }
  return names;
}

using Names = std::vector<std::string>;

std::string str(const char* s) {
  return s ? s : "";
}

// ---------------------------------------------------------------------------
// Writes: the whole file after one ini_write_text, and how it got there.

enum class How {
  kUntouched,  // nothing written: bytes, inode and modification time stay
  kInPlace,    // the old line overwritten in the same file (same inode)
  kReplaced,   // a new copy renamed over the file (new inode)
  kCreated,    // there was no file
};

struct WriteCase {
  const char* before;  // null: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
  How how;
};

// clang-format off
constexpr WriteCase kWriteCases[] = {
  // A stored value equal to the new one, plain or quoted, with blanks and a comment.
  {"[USER]\nfontsize=40\n", "USER", "fontsize", "40", "[USER]\nfontsize=40\n", How::kUntouched},
  {"[USER]\nfontsize=\"40\"\n", "USER", "fontsize", "40", "[USER]\nfontsize=\"40\"\n", How::kUntouched},
  {"[USER]\nfontsize = 40 ; px\n", "USER", "fontsize", "40", "[USER]\nfontsize = 40 ; px\n", How::kUntouched},
  // LF line X=20 and X=7 with CR LF are both 5 bytes: overwritten in place.
  {"[WINDOW]\nX=20\nY=20\n", "WINDOW", "X", "7", "[WINDOW]\nX=7\r\nY=20\n", How::kInPlace},
  // X=100 is longer: the file is rewritten and only that line changes.
  {"[WINDOW]\nX=20\nY=20\n", "WINDOW", "X", "100", "[WINDOW]\nX=100\r\nY=20\n", How::kReplaced},
  // An empty value can be the same length too.
  {"[S]\nX=1\n", "S", "X", "", "[S]\nX=\r\n", How::kInPlace},
  // A missing key goes before the next header, after the section's blank and comment lines.
  {"[WINDOW]\nX=20\n\n; note\n[USER]\nfontsize=40\n", "WINDOW", "W", "800",
   "[WINDOW]\nX=20\n\n; note\nW=800\r\n[USER]\nfontsize=40\n", How::kReplaced},
  // Appended to the last section: an empty line before it after a lone LF ...
  {"[WINDOW]\nX=20\n", "WINDOW", "W", "800", "[WINDOW]\nX=20\n\r\nW=800\r\n", How::kReplaced},
  // ... none after CR LF ...
  {"[WINDOW]\r\nX=20\r\n", "WINDOW", "W", "800", "[WINDOW]\r\nX=20\r\nW=800\r\n", How::kReplaced},
  // ... one when the header is the last line ...
  {"[WINDOW]\r\n", "WINDOW", "W", "800", "[WINDOW]\r\n\r\nW=800\r\n", How::kReplaced},
  // ... and one after a run of only 2 bytes, even if they are CR LF ...
  {"[WINDOW]\r\n\r\n", "WINDOW", "W", "800", "[WINDOW]\r\n\r\n\r\nW=800\r\n", How::kReplaced},
  // ... and a line end first when the file ends without one.
  {"[WINDOW]\nX=20", "WINDOW", "W", "800", "[WINDOW]\nX=20\r\nW=800\r\n", How::kReplaced},
  // A missing section is appended with its header, after CR LF ...
  {"[WINDOW]\r\nX=20\r\n", "USER", "fontsize", "40",
   "[WINDOW]\r\nX=20\r\n[USER]\r\nfontsize=40\r\n", How::kReplaced},
  // ... or after an empty line when the file ends in LF.
  {"[WINDOW]\nX=20\n", "USER", "fontsize", "40",
   "[WINDOW]\nX=20\n\r\n[USER]\r\nfontsize=40\r\n", How::kReplaced},
  // An empty file: the new content begins with CR LF.
  {"", "USER", "fontsize", "40", "\r\n[USER]\r\nfontsize=40\r\n", How::kReplaced},
  // No file: header and key line only.
  {nullptr, "USER", "fontsize", "40", "[USER]\r\nfontsize=40\r\n", How::kCreated},
  {nullptr, "", "fontsize", "40", "fontsize=40\r\n", How::kCreated},
  // Names match without regard to case; the key line takes the caller's spelling,
  // the copied header keeps the file's.
  {"[window]\nx=20\n", "WINDOW", "X", "100", "[window]\nX=100\r\n", How::kReplaced},
  {"[window]\nx=20\n", "WINDOW", "X", "7", "[window]\nX=7\r\n", How::kInPlace},
  // The same key in another section is left alone, before and after.
  {"[A]\nX=1\n[B]\nX=2\n", "B", "X", "33", "[A]\nX=1\n[B]\nX=33\r\n", How::kReplaced},
  {"[A]\nX=1\n[B]\nX=2\n", "A", "X", "44", "[A]\nX=44\r\n[B]\nX=2\n", How::kReplaced},
  {"[A]\nX=1\n[B]\nY=2\n", "B", "X", "5", "[A]\nX=1\n[B]\nY=2\n\r\nX=5\r\n", How::kReplaced},
  // A blank inside the brackets belongs to the name: "[ USER]" is another section.
  {"[ USER]\nfontsize=40\n", "USER", "fontsize", "41",
   "[ USER]\nfontsize=40\n\r\n[USER]\r\nfontsize=41\r\n", How::kReplaced},
  // A commented-out key is not the key.
  {"[S]\n;X=1\nX=2\n", "S", "X", "3", "[S]\n;X=1\nX=3\r\n", How::kReplaced},
  // Keys before the first header belong to the empty section name.
  {"X=1\n[S]\nX=2\n", "", "X", "55", "X=55\r\n[S]\nX=2\n", How::kReplaced},
  {"X=1\n[S]\nX=2\n", nullptr, "X", "55", "X=55\r\n[S]\nX=2\n", How::kReplaced},
  // A ':' separator is replaced by a key line with '='.
  {"[S]\nX: 20\n", "S", "X", "100", "[S]\nX=100\r\n", How::kReplaced},
  // Of two equal keys the first is changed.
  {"[S]\nX=1\nX=2\n", "S", "X", "30", "[S]\nX=30\r\nX=2\n", How::kReplaced},
};
// clang-format on

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << "file " << testing::PrintToString(c.before ? std::string(c.before) : "(none)") << ", ["
      << str(c.section) << "] " << c.key << "=" << c.value;
}

// Writes `content` (null: no file) with an old modification time, so that
// any write at all would show; the file's status goes to *before.
void write_old_file(const std::string& path, const char* content, struct stat* before) {
  if (!content) return;
  write_bytes(path, content);
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
  ASSERT_EQ(stat(path.c_str(), before), 0);
}

// Checks that the file got from `before` to what it is now as `how` says.
void expect_written_so(const std::string& path, const struct stat& before, How how) {
  struct stat after = {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  switch (how) {
    case How::kUntouched:
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      break;
    case How::kInPlace:
      EXPECT_EQ(after.st_ino, before.st_ino);
      break;
    case How::kReplaced:
      EXPECT_NE(after.st_ino, before.st_ino);
      break;
    case How::kCreated:
      break;
  }
}

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, LeavesExactlyTheseBytes) {
  const WriteCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  struct stat before = {};
  ASSERT_NO_FATAL_FAILURE(write_old_file(path, c.before, &before));

  EXPECT_EQ(ini_write_text(c.section, c.key, c.value, path.c_str()), 1);

  EXPECT_EQ(read_bytes(path), c.after);
  EXPECT_EQ(others_in(dir.path(), "glyphwick.cfg"), Names{});
  expect_written_so(path, before, c.how);
  // Whatever was written reads back as written.
  char out[INI_BUFFERSIZE];
  ini_read_text(c.section, c.key, "(missing)", out, sizeof out, path.c_str());
  EXPECT_STREQ(out, c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWrite, testing::ValuesIn(kWriteCases));

// ---------------------------------------------------------------------------
// Batches: several keys in one rewrite.

struct BatchCase {
  const char* why;
  const char* before;  // null: no file
  IniChange changes[5];
  int count;
  const char* after;
  How how;
};

// clang-format off
constexpr BatchCase kBatchCases[] = {
  {"all_equal", "[WINDOW]\nX=20\nY=\"20\"\n", {{"WINDOW", "X", "20"}, {"WINDOW", "Y", "20"}}, 2,
   "[WINDOW]\nX=20\nY=\"20\"\n", How::kUntouched},
  // One of two changes, to a line of the same length: overwritten in place.
  {"one_changes_in_place", "[WINDOW]\nX=20\nY=20\n", {{"WINDOW", "X", "7"}, {"WINDOW", "Y", "20"}}, 2,
   "[WINDOW]\nX=7\r\nY=20\n", How::kInPlace},
  // Two changes are one rewrite, even when each alone could go in place.
  {"two_change", "[WINDOW]\nX=20\nY=20\n", {{"WINDOW", "X", "7"}, {"WINDOW", "Y", "9"}}, 2,
   "[WINDOW]\nX=7\r\nY=9\r\n", How::kReplaced},
  // A close over the default settings: the equal D line stays as it was.
  {"window_close", "[WINDOW]\nX=20\nY=20\nW=800\nH=500\nD=0\n[USER]\nfontsize=40\nworkingpath=\nusertexts=\n",
   {{"WINDOW", "X", "100"}, {"WINDOW", "W", "640"}, {"WINDOW", "D", "0"}, {"USER", "fontsize", "48"},
    {"USER", "usertexts", "SGk="}}, 5,
   "[WINDOW]\nX=100\r\nY=20\nW=640\r\nH=500\nD=0\n[USER]\nfontsize=48\r\nworkingpath=\nusertexts=SGk=\r\n",
   How::kReplaced},
  // Missing keys go before the next header in the order they are named.
  {"inserted_in_order", "[A]\nx=1\n[B]\n", {{"A", "k1", "1"}, {"B", "z", "0"}, {"A", "k2", "2"}}, 3,
   "[A]\nx=1\nk1=1\r\nk2=2\r\n[B]\n\r\nz=0\r\n", How::kReplaced},
  // Appended to the last section: one line end before the first of them.
  {"appended_in_order", "[A]\nx=1\n", {{"A", "k1", "1"}, {"A", "k2", "2"}}, 2,
   "[A]\nx=1\n\r\nk1=1\r\nk2=2\r\n", How::kReplaced},
  // After a replaced last line, which ends in CR LF, no line end is added.
  {"appended_after_replaced", "[user]\nfontsize=40\n", {{"USER", "fontsize", "48"}, {"User", "usertexts", "abc"}}, 2,
   "[user]\nfontsize=48\r\nusertexts=abc\r\n", How::kReplaced},
  // New sections in the order of their first mention, each with all its keys.
  {"new_sections", "[A]\r\n", {{"N", "a", "1"}, {"M", "b", "2"}, {"n", "c", "3"}}, 3,
   "[A]\r\n[N]\r\na=1\r\nc=3\r\n[M]\r\nb=2\r\n", How::kReplaced},
  // Keys of the last section come before new sections, whatever the order named.
  {"last_section_first", "[A]\n", {{"N", "a", "1"}, {"A", "k", "2"}}, 2,
   "[A]\n\r\nk=2\r\n[N]\r\na=1\r\n", How::kReplaced},
  // A key named twice: its last value and spelling, at the place of its first mention.
  {"named_twice", "[S]\nz=0\n", {{"S", "a", "1"}, {"S", "b", "2"}, {"S", "A", "3"}}, 3,
   "[S]\nz=0\n\r\nA=3\r\nb=2\r\n", How::kReplaced},
  {"named_twice_back_to_stored", "[S]\na=1\n", {{"S", "a", "5"}, {"S", "a", "1"}}, 2,
   "[S]\na=1\n", How::kUntouched},
  // No file: the keys before any header first, then each section; no leading line end.
  {"new_file", nullptr, {{"S", "a", "1"}, {nullptr, "k", "0"}, {"T", "b", "2"}}, 3,
   "k=0\r\n[S]\r\na=1\r\n[T]\r\nb=2\r\n", How::kCreated},
  // The same key in two sections is two keys.
  {"two_sections_one_key", "[A]\nX=1\n[B]\nX=2\n", {{"B", "X", "22"}, {"A", "X", "11"}}, 2,
   "[A]\nX=11\r\n[B]\nX=22\r\n", How::kReplaced},
};
// clang-format on

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.why;
}

class IniBatch : public testing::TestWithParam<BatchCase> {};

TEST_P(IniBatch, Bytes) {
  const BatchCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  struct stat before = {};
  ASSERT_NO_FATAL_FAILURE(write_old_file(path, c.before, &before));

  EXPECT_EQ(ini_write_batch(c.changes, c.count, path.c_str()), 1);

  EXPECT_EQ(read_bytes(path), c.after);
  EXPECT_EQ(others_in(dir.path(), "glyphwick.cfg"), Names{});
  expect_written_so(path, before, c.how);
  // Every key reads back with the last value named for it.
  for (int i = 0; i < c.count; ++i) {
    const char* want = c.changes[i].Value;
    for (int j = i + 1; j < c.count; ++j)
      if (strcasecmp(c.changes[j].Key, c.changes[i].Key) == 0 &&
          strcasecmp(str(c.changes[j].SectionName).c_str(), str(c.changes[i].SectionName).c_str()) == 0)
        want = c.changes[j].Value;
    char out[INI_BUFFERSIZE];
    ini_read_text(c.changes[i].SectionName, c.changes[i].Key, "(missing)", out, sizeof out,
                  path.c_str());
    EXPECT_STREQ(out, want) << c.changes[i].Key;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniBatch, testing::ValuesIn(kBatchCases),
                         [](const testing::TestParamInfo<BatchCase>& i) {
                           return std::string(i.param.why);
                         });

TEST(IniBatchSize, TooManyOrNone) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("b.ini");
  write_bytes(path, "[S]\nK=1\n");
  std::vector<std::string> keys;
  for (int i = 0; i <= INI_BATCH_MAX; ++i) keys.push_back("K" + std::to_string(i));
  std::vector<IniChange> changes;
  for (const std::string& k : keys) changes.push_back({"S", k.c_str(), "v"});
  EXPECT_EQ(ini_write_batch(changes.data(), INI_BATCH_MAX + 1, path.c_str()), 0);
  EXPECT_EQ(read_bytes(path), "[S]\nK=1\n");
  EXPECT_EQ(ini_write_batch(changes.data(), 0, path.c_str()), 1);
  EXPECT_EQ(read_bytes(path), "[S]\nK=1\n");
  ASSERT_EQ(ini_write_batch(changes.data(), INI_BATCH_MAX, path.c_str()), 1);
  EXPECT_EQ(ini_read_long("S", ("K" + std::to_string(INI_BATCH_MAX - 1)).c_str(), 0, path.c_str()), 0);
  char out[8];
  ini_read_text("S", ("K" + std::to_string(INI_BATCH_MAX - 1)).c_str(), "", out, sizeof out, path.c_str());
  EXPECT_STREQ(out, "v");
}

// ---------------------------------------------------------------------------
// The temporary file is made exclusively: whatever already has the name the
// writer would use is neither opened nor followed.

enum class Planted { kPipe, kLinkToFile, kDanglingLink, kLeftoverFile };

struct PlantCase {
  const char* why;
  bool at_own_name;  // at the writer's first name (file, '~', process id) or at file + '~' in place of its last byte
  Planted what;
};

// clang-format off
constexpr PlantCase kPlantCases[] = {
  {"pipe_at_tilde_name", false, Planted::kPipe},              // opening it would wait for a reader forever
  {"link_at_tilde_name", false, Planted::kLinkToFile},        // writing through it would overwrite the victim
  {"dangling_at_tilde_name", false, Planted::kDanglingLink},
  {"pipe_at_own_name", true, Planted::kPipe},
  {"link_at_own_name", true, Planted::kLinkToFile},
  {"dangling_at_own_name", true, Planted::kDanglingLink},
  {"leftover_at_own_name", true, Planted::kLeftoverFile},     // a save cut off by a kill
};
// clang-format on

void PrintTo(const PlantCase& c, std::ostream* os) {
  *os << c.why;
}

class IniTempName : public testing::TestWithParam<PlantCase> {};

TEST_P(IniTempName, Untouched) {
  const PlantCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  const std::string victim = dir.file("victim");
  write_bytes(path, "[S]\nK=1\n");
  write_bytes(victim, "victim's own bytes\n");

  // The writer runs in a child, which starts once the name is planted and
  // ends by itself if anything makes it wait.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(100);
    _exit(ini_write_text("S", "K", "a longer value", path.c_str()));
  }
  ASSERT_GT(pid, 0);
  std::string planted = path;
  if (c.at_own_name) {
    planted += "~" + std::to_string(pid);
  } else {
    planted.back() = '~';
  }
  switch (c.what) {
    case Planted::kPipe:
      ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
      break;
    case Planted::kLinkToFile:
      ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
      break;
    case Planted::kDanglingLink:
      ASSERT_EQ(symlink(dir.file("nowhere").c_str(), planted.c_str()), 0);
      break;
    case Planted::kLeftoverFile:
      write_bytes(planted, "half a save");
      break;
  }
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(go[0]);
  close(go[1]);
  ASSERT_TRUE(WIFEXITED(status)) << "the writer was stopped after waiting 10 s";
  EXPECT_EQ(WEXITSTATUS(status), 1);

  EXPECT_EQ(read_bytes(path), "[S]\nK=a longer value\r\n");
  struct stat st = {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the settings file is no longer a plain file";
  EXPECT_EQ(read_bytes(victim), "victim's own bytes\n");
  EXPECT_FALSE(exists(dir.file("nowhere")));
  ASSERT_EQ(lstat(planted.c_str(), &st), 0) << "what was planted is gone";
  switch (c.what) {
    case Planted::kPipe:
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      break;
    case Planted::kLinkToFile:
    case Planted::kDanglingLink:
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      break;
    case Planted::kLeftoverFile:
      EXPECT_EQ(read_bytes(planted), "half a save");
      break;
  }
  // Nothing else was left behind.
  Names others = others_in(dir.path(), "glyphwick.cfg");
  std::sort(others.begin(), others.end());
  Names expected = {fs::path(planted).filename().string(), "victim"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(others, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniTempName, testing::ValuesIn(kPlantCases),
                         [](const testing::TestParamInfo<PlantCase>& i) {
                           return std::string(i.param.why);
                         });

// ---------------------------------------------------------------------------
// A settings file that is a symbolic link (as a dotfile manager makes it):
// the file it leads to is written, and the link stays a link.

struct LinkCase {
  const char* why;
  const char* link;    // what the link in home/ holds; "@" stands for the dotfiles folder
  const char* before;  // the target's content, null: no target yet
  const char* value;
  const char* after;
};

// clang-format off
constexpr LinkCase kLinkCases[] = {
  {"absolute_rewrite", "@/glyphwick.cfg", "[S]\nK=1\n", "100", "[S]\nK=100\r\n"},
  {"absolute_in_place", "@/glyphwick.cfg", "[S]\nK=10\n", "7", "[S]\nK=7\r\n"},
  {"absolute_unchanged", "@/glyphwick.cfg", "[S]\nK=1\n", "1", "[S]\nK=1\n"},
  {"relative_rewrite", "../dotfiles/glyphwick.cfg", "[S]\nK=1\n", "100", "[S]\nK=100\r\n"},
  {"chain_rewrite", "@/second-link", "[S]\nK=1\n", "100", "[S]\nK=100\r\n"},
  {"target_not_made_yet", "@/glyphwick.cfg", nullptr, "100", "[S]\r\nK=100\r\n"},
};
// clang-format on

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.why;
}

class IniLink : public testing::TestWithParam<LinkCase> {};

TEST_P(IniLink, KeepsTheLink) {
  const LinkCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string home = dir.file("home"), dotfiles = dir.file("dotfiles");
  ASSERT_TRUE(fs::create_directory(home) && fs::create_directory(dotfiles));
  const std::string target = dotfiles + "/glyphwick.cfg";
  if (c.before) write_bytes(target, c.before);
  // The chain: home/glyphwick.cfg -> dotfiles/second-link -> glyphwick.cfg (relative).
  ASSERT_EQ(symlink("glyphwick.cfg", (dotfiles + "/second-link").c_str()), 0);
  std::string link = c.link;
  if (link[0] == '@') link = dotfiles + link.substr(1);
  const std::string path = home + "/glyphwick.cfg";
  ASSERT_EQ(symlink(link.c_str(), path.c_str()), 0);

  EXPECT_EQ(ini_write_text("S", "K", c.value, path.c_str()), 1);

  struct stat st = {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  EXPECT_EQ(fs::read_symlink(path).string(), link);
  EXPECT_EQ(read_bytes(target), c.after);
  EXPECT_EQ(others_in(home, "glyphwick.cfg"), Names{});
  EXPECT_EQ(others_in(dotfiles, "glyphwick.cfg"), Names{"second-link"});
}

INSTANTIATE_TEST_SUITE_P(Cases, IniLink, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& i) {
                           return std::string(i.param.why);
                         });

// A chain of links that never ends is refused, and changes nothing.
TEST(IniLinkLoop, IsRefused) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string a = dir.file("a"), b = dir.file("b");
  ASSERT_EQ(symlink(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(ini_write_text("S", "K", "v", a.c_str()), 0);
  EXPECT_EQ(fs::read_symlink(a).string(), b);
  EXPECT_EQ(fs::read_symlink(b).string(), a);
  EXPECT_EQ(others_in(dir.path(), "a"), Names{"b"});
}

// ---------------------------------------------------------------------------
// A new file with given content: written like every rewrite, or not at all.

TEST(IniCreate, WritesTheBytesOnlyWhereNothingIs) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  const std::string content("[A]\nk=\0v\n", 9);
  EXPECT_EQ(ini_create(content.data(), content.size(), path.c_str()), 1);
  EXPECT_EQ(read_bytes(path), content);
  EXPECT_EQ(others_in(dir.path(), "glyphwick.cfg"), Names{});
  // An existing file, even an empty one, stays as it is.
  write_bytes(path, "");
  EXPECT_EQ(ini_create(content.data(), content.size(), path.c_str()), 1);
  EXPECT_EQ(read_bytes(path), "");
  // A pipe of that name is not opened (that would wait for a writer).
  const std::string pipe_path = dir.file("pipe");
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  EXPECT_EQ(ini_create(content.data(), content.size(), pipe_path.c_str()), 1);
  // A folder that does not exist: nothing can be made.
  EXPECT_EQ(ini_create(content.data(), content.size(), dir.file("none/x.cfg").c_str()), 0);
}

// A link made before its file (a dotfile manager's layout on a new
// machine): the file is made where the link leads, and the link stays.
TEST(IniCreate, FollowsALinkToAFileNotMadeYet) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fs::create_directory(dir.file("dotfiles")));
  const std::string target = dir.file("dotfiles/glyphwick.cfg");
  const std::string path = dir.file("glyphwick.cfg");
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  EXPECT_EQ(ini_create("[S]\nK=1\n", 8, path.c_str()), 1);
  struct stat st = {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_bytes(target), "[S]\nK=1\n");
  EXPECT_EQ(others_in(dir.file("dotfiles"), "glyphwick.cfg"), Names{});
}

TEST(IniCreate, AFullDiskLeavesNoFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  const std::string content(5000, 'x');
  for (rlim_t limit : {rlim_t{0}, rlim_t{4096}}) {
    const int made = exit_status_with_file_size_limit(
        limit, [&] { return ini_create(content.data(), content.size(), path.c_str()); });
    EXPECT_EQ(made, 0) << "limit " << limit;
    EXPECT_EQ(others_in(dir.path(), ""), Names{}) << "limit " << limit;
  }
}

// ---------------------------------------------------------------------------
// Reads: what the reader makes of a line.

struct ReadCase {
  const char* content;
  const char* section;
  const char* key;
  const char* expected;  // "(fallback)" when the key must not be found
};

// clang-format off
constexpr ReadCase kReadCases[] = {
  {"[S]\nK=v ; note\n", "S", "K", "v"},              // comment after blanks
  {"[S]\nK=v#note\n", "S", "K", "v"},                // '#' comment
  {"[S]\nK=\"a;b\" ; note\n", "S", "K", "a;b"},      // ';' inside quotes is text
  {"[S]\nK=\"a\"\"b\"\n", "S", "K", "a\"b"},         // doubled quote inside quotes
  {"[S]\nK=\"a\\\"b\"\n", "S", "K", "a\"b"},         // backslash-escaped quote
  {"[S]\nK=a\"\";b\n", "S", "K", "a\"\""},           // a pair neither opens nor is unescaped outside quotes
  {"[S]\nK=\"\n", "S", "K", ""},                     // a lone quote becomes empty
  {"[S]\nK=;x\n", "S", "K", ""},                     // found, empty: not the fallback
  {"[S]\nK : v\n", "S", "K", "v"},                   // ':' separator
  {"[S]\nK:a=b\n", "S", "K:a", "b"},                 // '=' wins over an earlier ':'
  {"[S]\n  K  =  v  \r\n", "S", "K", "v"},           // blanks around key and value
  {"[S]\n\tK\t=\tv\t\n", "S", "K", "v"},             // tabs are blanks
  {"[S]\nK=\xa0v\xa0\n", "S", "K", "\xa0v\xa0"},     // bytes of 128 and up are not blanks
  {"[s]\nk=v\n", "S", "K", "v"},                     // names without regard to case
  {"[S] tail\nK=v\n", "S", "K", "v"},                // bytes after the last ']' ignored
  {"[S]x]\nK=v\n", "S", "K", "(fallback)"},          // the name runs to the last ']'
  {"[ S]\nK=v\n", "S", "K", "(fallback)"},           // blank inside the brackets
  {"[S]\n;K=v\n", "S", "K", "(fallback)"},           // comment line
  {"[S]\n# K=v\n", "S", "K", "(fallback)"},          // comment line
  {"[S]\n[T]\nK=v\n", "S", "K", "(fallback)"},       // the section ended
  {"[S]\nKK=v\n", "S", "K", "(fallback)"},           // lengths must match
  {"[S]\n=v\n", "S", "", "(fallback)"},              // an empty key part matches nothing
  {"[S]\nK v\n", "S", "K", "(fallback)"},            // no separator
  {"K=top\n[S]\nK=v\n", nullptr, "K", "top"},        // before the first header
  {"K=top\n[S]\nK=v\n", "S", "K", "v"},
  {"[T]\nK=t\n[S]\nK=s\n", "S", "K", "s"},           // the right section of two
};
// clang-format on

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << "file " << testing::PrintToString(std::string(c.content)) << ", [" << str(c.section)
      << "] " << c.key;
}

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, DeliversTheCleanedValue) {
  const ReadCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("r.ini");
  write_bytes(path, c.content);
  char out[INI_BUFFERSIZE];
  int len = ini_read_text(c.section, c.key, "(fallback)", out, sizeof out, path.c_str());
  EXPECT_STREQ(out, c.expected);
  EXPECT_EQ(len, static_cast<int>(strlen(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniRead, testing::ValuesIn(kReadCases));

TEST(IniReadText, FallbackAndBounds) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("r.ini");
  write_bytes(path, "[S]\nK=abcdef\n");
  char out[8];

  // A short buffer keeps the first OutSize - 1 bytes.
  EXPECT_EQ(ini_read_text("S", "K", "", out, 4, path.c_str()), 3);
  EXPECT_STREQ(out, "abc");
  // A missing file gives the fallback, cut the same way; null is the empty text.
  EXPECT_EQ(ini_read_text("S", "K", "fallback", out, 5, dir.file("none").c_str()), 4);
  EXPECT_STREQ(out, "fall");
  EXPECT_EQ(ini_read_text("S", "K", nullptr, out, sizeof out, dir.file("none").c_str()), 0);
  EXPECT_STREQ(out, "");
  // No room, no key or no buffer: 0 and the buffer untouched.
  strcpy(out, "keep");
  EXPECT_EQ(ini_read_text("S", "K", "x", out, 0, path.c_str()), 0);
  EXPECT_EQ(ini_read_text("S", "K", "x", out, -1, path.c_str()), 0);
  EXPECT_EQ(ini_read_text("S", nullptr, "x", out, sizeof out, path.c_str()), 0);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(ini_read_text("S", "K", "x", nullptr, sizeof out, path.c_str()), 0);
}

// ---------------------------------------------------------------------------
// Numbers.

struct LongCase {
  const char* stored;  // null: no such key
  int32_t fallback;
  int32_t expected;
};

// clang-format off
constexpr LongCase kLongCases[] = {
  {"0x1F", 7, 31},                  // hexadecimal with its prefix
  {"0X10", 7, 16},                  // capital X
  {"12abc", 7, 12},                 // stops at the first non-digit
  {"abc", 7, 0},                    // no digits: 0, not the fallback
  {"", 7, 7},                       // empty: the fallback
  {nullptr, 7, 7},                  // missing: the fallback
  {"-5", 7, -5},
  {"+8", 7, 8},
  {"019", 7, 19},                   // a leading zero is not octal
  {"-2147483648", 7, INT32_MIN},
  {"99999999999", 7, INT32_MAX},    // out of range saturates
  {"-99999999999", 7, INT32_MIN},
  {"1x5", 7, 1},                    // base 16 by the second byte: "1" then stop
};
// clang-format on

void PrintTo(const LongCase& c, std::ostream* os) {
  *os << (c.stored ? c.stored : "(no key)") << " fallback " << c.fallback;
}

class IniReadLong : public testing::TestWithParam<LongCase> {};

TEST_P(IniReadLong, ConvertsTheText) {
  const LongCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("n.ini");
  write_bytes(path, c.stored ? "[N]\nV=" + str(c.stored) + "\n" : std::string("[N]\nW=1\n"));
  EXPECT_EQ(ini_read_long("N", "V", c.fallback, path.c_str()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadLong, testing::ValuesIn(kLongCases));

TEST(IniLong, WritesDecimalAndReadsItBack) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("n.ini");
  constexpr int32_t kValues[] = {0, 7, -5, 1000000, INT32_MAX, INT32_MIN};
  for (int32_t v : kValues) {
    ASSERT_EQ(ini_write_long("N", "V", v, path.c_str()), 1);
    EXPECT_EQ(ini_read_long("N", "V", 12345, path.c_str()), v);
    char text[32];
    ini_read_text("N", "V", "", text, sizeof text, path.c_str());
    EXPECT_EQ(str(text), std::to_string(v));
  }
  EXPECT_EQ(ini_read_long("N", nullptr, 99, path.c_str()), 99);
}

// ---------------------------------------------------------------------------
// Quoting: the line written for a value and the value read back.

struct QuoteCase {
  const char* value;
  const char* line;  // the key line written for it
  const char* read;  // what comes back
};

// clang-format off
constexpr QuoteCase kQuoteCases[] = {
  {"plain", "K=plain\r\n", "plain"},
  {"a;b", "K=\"a;b\"\r\n", "a;b"},
  {"a#b", "K=\"a#b\"\r\n", "a#b"},
  {"say \"hi\"", "K=\"say \\\"hi\\\"\"\r\n", "say \"hi\""},
  {"\"", "K=\"\\\"\"\r\n", "\""},
  {"\"quoted\"", "K=\"\\\"quoted\\\"\"\r\n", "\"quoted\""},
  {"trailing ", "K=\"trailing \"\r\n", "trailing "},
  {"a\\\"b", "K=\"a\\\\\"b\"\r\n", "a\\\"b"},        // a backslash before a quote survives
  {"back\\slash", "K=back\\slash\r\n", "back\\slash"},
  {"  lead", "K=  lead\r\n", "lead"},                 // leading blanks are lost
  {"", "K=\r\n", ""},
};
// clang-format on

void PrintTo(const QuoteCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.value));
}

class IniQuoting : public testing::TestWithParam<QuoteCase> {};

TEST_P(IniQuoting, RoundTrip) {
  const QuoteCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("q.ini");
  ASSERT_EQ(ini_write_text("S", "K", c.value, path.c_str()), 1);
  EXPECT_EQ(read_bytes(path), "[S]\r\n" + str(c.line));
  char out[INI_BUFFERSIZE];
  ini_read_text("S", "K", "(missing)", out, sizeof out, path.c_str());
  EXPECT_STREQ(out, c.read);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniQuoting, testing::ValuesIn(kQuoteCases));

// Values and names too long for one line are cut so that the line stays
// within 511 bytes, and an escape pair is never split by the cut.
TEST(IniLimits, LongValuesAndNamesAreCut) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("l.ini");
  char out[INI_BUFFERSIZE];

  const std::string plain(600, 'x');
  ASSERT_EQ(ini_write_text("S", "usertexts", plain.c_str(), path.c_str()), 1);
  EXPECT_EQ(ini_read_text("S", "usertexts", "", out, sizeof out, path.c_str()), 499);
  EXPECT_EQ(read_bytes(path), "[S]\r\nusertexts=" + std::string(499, 'x') + "\r\n");

  // Key "K": the quoted value has room for 504 bytes between its quotes, so
  // the quote at position 505 (which needs two bytes) is left out.
  fs::remove(path);
  const std::string quoted = std::string(504, 'a') + "\"bc";
  ASSERT_EQ(ini_write_text("S", "K", quoted.c_str(), path.c_str()), 1);
  EXPECT_EQ(read_bytes(path), "[S]\r\nK=\"" + std::string(504, 'a') + "\"\r\n");
  ini_read_text("S", "K", "", out, sizeof out, path.c_str());
  EXPECT_EQ(str(out), std::string(504, 'a'));

  fs::remove(path);
  const std::string key(600, 'k');
  const std::string section(600, 's');
  ASSERT_EQ(ini_write_text(section.c_str(), key.c_str(), "v", path.c_str()), 1);
  EXPECT_EQ(read_bytes(path),
            "[" + std::string(507, 's') + "]\r\n" + std::string(508, 'k') + "=\r\n");
}

// ---------------------------------------------------------------------------
// Lines around the 511-byte piece size.

struct LongLineCase {
  int length;      // bytes of the line "K=vvv...\n", its LF included
  int value_read;  // how many 'v' the reader delivers (the first piece only)
};

// clang-format off
constexpr LongLineCase kLongLines[] = {
  {510, 507},   // one piece with its LF
  {511, 508},   // exactly one full piece
  {512, 509},   // one full piece, then the LF alone
  {1500, 509},  // three pieces
};
// clang-format on

void PrintTo(const LongLineCase& c, std::ostream* os) {
  *os << c.length << " bytes";
}

class IniLongLine : public testing::TestWithParam<LongLineCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    path_ = dir_.file("long.ini");
    line_ = "K=" + std::string(static_cast<size_t>(GetParam().length) - 3, 'v') + "\n";
    write_bytes(path_, "[S]\n" + line_ + "Z=1\n[T]\nK=t\n");
  }
  ino_t inode() const {
    struct stat st = {};
    stat(path_.c_str(), &st);
    return st.st_ino;
  }
  TempDir dir_;
  std::string path_;
  std::string line_;
};

TEST_P(IniLongLine, ReadsTheFirstPiece) {
  char out[INI_BUFFERSIZE];
  ini_read_text("S", "K", "", out, sizeof out, path_.c_str());
  EXPECT_EQ(str(out), std::string(static_cast<size_t>(GetParam().value_read), 'v'));
  ini_read_text("S", "Z", "", out, sizeof out, path_.c_str());
  EXPECT_STREQ(out, "1");
}

TEST_P(IniLongLine, IsCopiedByteForByte) {
  ASSERT_EQ(ini_write_text("S", "Z", "22", path_.c_str()), 1);
  EXPECT_EQ(read_bytes(path_), "[S]\n" + line_ + "Z=22\r\n[T]\nK=t\n");
}

TEST_P(IniLongLine, IsReplacedWhole) {
  ASSERT_EQ(ini_write_text("S", "K", "short", path_.c_str()), 1);
  EXPECT_EQ(read_bytes(path_), "[S]\nK=short\r\nZ=1\n[T]\nK=t\n");
}

// A new line of 511 bytes (the value cut to 507) matches the old line's
// length only when the whole old line is 511 bytes, never its first piece.
TEST_P(IniLongLine, InPlaceOnlyWhenLengthsMatch) {
  const ino_t before = inode();
  ASSERT_EQ(ini_write_text("S", "K", std::string(508, 'w').c_str(), path_.c_str()), 1);
  EXPECT_EQ(read_bytes(path_), "[S]\nK=" + std::string(507, 'w') + "\r\nZ=1\n[T]\nK=t\n");
  EXPECT_EQ(inode() == before, GetParam().length == 511);
}

INSTANTIATE_TEST_SUITE_P(Lengths, IniLongLine, testing::ValuesIn(kLongLines),
                         [](const testing::TestParamInfo<LongLineCase>& i) {
                           return std::to_string(i.param.length);
                         });

// ---------------------------------------------------------------------------
// Files much larger than the line buffer: every untouched byte is copied.

// Lines of every kind the copy must keep: LF, CR LF, a lone CR inside a line,
// lines longer than a piece, empty lines, bytes of 128 and up and a zero byte,
// a last line without a line end. None begins with '[' or holds a "K" key, and
// no piece of a long line does either.
std::string filler(int lines, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (int i = 0; i < lines; ++i) {
    switch (rng() % 8) {
      case 0:
        s += "key" + std::to_string(i) + "=value " + std::to_string(rng()) + "\n";
        break;
      case 1:
        s += "key" + std::to_string(i) + " = \"quoted ; text\"\r\n";
        break;
      case 2:
        s += "; " + std::string(300 + rng() % 1200, 'c') + "\n";
        break;
      case 3:
        s += "\n";
        break;
      case 4:
        s += "\r\n";
        break;
      case 5:
        s += "odd=a\rb=c\n";
        break;
      case 6:
        s += std::string("bin=\x01\xff\xfe", 7) + std::string(1, '\0') + "z\r\n";
        break;
      default:
        s += "w" + std::to_string(i) + ": " + std::string(rng() % 500, 'x') + "\n";
        break;
    }
  }
  return s;
}

// The target section holds "K=20\n" and filler; after the write it holds
// before + filler + after.
struct LargeCase {
  const char* why;
  const char* key;
  const char* before;
  const char* after;
};

// clang-format off
constexpr LargeCase kLargeCases[] = {
  {"replace", "K", "K=12345\r\n", ""},          // the key's line changes
  {"insert", "N", "K=20\n", "N=12345\r\n"},     // a new key just before the next header
};
// clang-format on

void PrintTo(const LargeCase& c, std::ostream* os) {
  *os << c.why;
}

class IniLargeFile : public testing::TestWithParam<LargeCase> {};

TEST_P(IniLargeFile, CopiesEveryOtherByte) {
  const LargeCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("big.ini");
  std::string head, tail;
  for (int s = 0; s < 20; ++s) head += "[PAD" + std::to_string(s) + "]\n" + filler(60, s);
  for (int s = 0; s < 20; ++s) tail += "[MORE" + std::to_string(s) + "]\r\n" + filler(60, 100 + s);
  tail += "last=line without end";
  const std::string body = filler(40, 77);
  write_bytes(path, head + "[TARGET]\nK=20\n" + body + tail);
  ASSERT_GT(head.size() + tail.size(), 100000u);

  ASSERT_EQ(ini_write_text("TARGET", c.key, "12345", path.c_str()), 1);
  const std::string expected = head + "[TARGET]\n" + c.before + body + c.after + tail;
  const std::string got = read_bytes(path);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);  // not printed: megabytes of text
}

INSTANTIATE_TEST_SUITE_P(Cases, IniLargeFile, testing::ValuesIn(kLargeCases),
                         [](const testing::TestParamInfo<LargeCase>& i) {
                           return std::string(i.param.why);
                         });

// Appending to the last section of a large file whose last line ends in CR LF.
TEST(IniLargeFileAppend, AddsTheKeyAtTheEnd) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("big.ini");
  std::string content;
  for (int s = 0; s < 30; ++s) content += "[PAD" + std::to_string(s) + "]\n" + filler(50, s);
  content += "[LAST]\n" + filler(50, 999) + "end=1\r\n";
  write_bytes(path, content);
  ASSERT_EQ(ini_write_text("LAST", "K", "v", path.c_str()), 1);
  EXPECT_TRUE(read_bytes(path) == content + "K=v\r\n");
}

// ---------------------------------------------------------------------------
// Failing writes: a child process whose files may not grow past a limit. The
// limit holds for root too, and with SIGXFSZ ignored a write past it fails
// with an error instead of killing the process.

// Runs ini_write_text in a child under the given file size limit and returns
// its result, or -1 when the child did not end normally.
int write_with_size_limit(rlim_t limit, const char* section, const char* key, const char* value,
                          const std::string& path) {
  return exit_status_with_file_size_limit(
      limit, [&] { return ini_write_text(section, key, value, path.c_str()); });
}

struct FailCase {
  const char* why;
  int size;  // bytes of filler in the file, or -1 for no file
  const char* section;
  const char* key;
  const char* value;
  int limit;  // RLIMIT_FSIZE of the writer
};

// The file is "[A]\nK=20\n" + filler + "[Z]\r\nK=20\r\n".
// clang-format off
constexpr FailCase kFailCases[] = {
  {"copy_far_too_large", 60000, "A", "K", "12345", 8192},
  {"copy_one_byte_over", 20000, "A", "K", "123", 0},    // limit: the old size exactly
  {"appended_section", 20000, "NEW", "K", "1", 0},
  {"in_place_at_end", 60000, "Z", "K", "77", 8192},      // same length, at the file's end
  {"new_file", -1, "A", "K", "1", 4},
};
// clang-format on

void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.why;
}

class IniFailingWrite : public testing::TestWithParam<FailCase> {};

// A write stopped by the limit returns 0 and keeps the file as it was.
TEST_P(IniFailingWrite, KeepsTheFile) {
  const FailCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  std::string content;
  if (c.size >= 0) {
    content = "[A]\nK=20\n" + filler(1000, 5).substr(0, static_cast<size_t>(c.size)) +
              "\n[Z]\r\nK=20\r\n";
    write_bytes(path, content);
  }
  rlim_t limit = c.limit > 0 ? static_cast<rlim_t>(c.limit) : content.size();

  EXPECT_EQ(write_with_size_limit(limit, c.section, c.key, c.value, path), 0);

  if (c.size >= 0) {
    EXPECT_TRUE(read_bytes(path) == content);
  } else {
    EXPECT_FALSE(exists(path));
  }
  EXPECT_EQ(others_in(dir.path(), "glyphwick.cfg"), Names{});
  // The same write succeeds once the limit is gone.
  EXPECT_EQ(write_with_size_limit(RLIM_INFINITY, c.section, c.key, c.value, path), 1);
  char out[INI_BUFFERSIZE];
  ini_read_text(c.section, c.key, "", out, sizeof out, path.c_str());
  EXPECT_STREQ(out, c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFailingWrite, testing::ValuesIn(kFailCases),
                         [](const testing::TestParamInfo<FailCase>& i) {
                           return std::string(i.param.why);
                         });

// ---------------------------------------------------------------------------
// A rename that fails returns 0 and leaves no temporary file.

TEST(IniRenameFails, TargetIsADirectory) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(ini_write_text("S", "K", "v", path.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(others_in(dir.path(), "glyphwick.cfg"), Names{});
}

// In a sticky folder open to everyone, a user may create files but not
// replace another user's file: the copy is made and the rename is refused.
TEST(IniRenameFails, ReplacingAnotherUsersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file owned by another user";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string path = shared + "/glyphwick.cfg";
  const std::string content = "[S]\nK=old\n";
  write_bytes(path, content);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(ini_write_text("S", "K", "longer value", path.c_str()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(path), content);
  EXPECT_EQ(others_in(shared, "glyphwick.cfg"), Names{});
}

// ---------------------------------------------------------------------------
// A process killed at any moment while it saves leaves the old or the new
// settings, complete, never a missing, empty or half-written file.

// Kills a process that saves over and over (save(i) leaves version_a for odd
// i and version_b for even i) at random moments spread over one save, up to
// 400 times in 8 seconds, and checks after each kill that the file holds one
// version whole. *runs receives the number of kills.
void kill_while_saving(const std::string& path, const std::function<void(unsigned)>& save,
                       const std::string& version_a, const std::string& version_b,
                       uint32_t seed, int* runs) {
  // How long one save takes here, to spread the kills over it.
  auto t0 = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < 10; ++i) save(i);
  const auto save_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
              .count() /
          10 +
      1;
  ASSERT_EQ(read_bytes(path), version_a);

  std::mt19937 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (*runs = 0; *runs < 400 && std::chrono::steady_clock::now() < deadline; ++*runs) {
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (unsigned i = 0;; ++i) save(i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (4 * save_us)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string now = read_bytes(path);
    ASSERT_TRUE(now == version_a || now == version_b)
        << "run " << *runs << ": " << now.size() << " bytes";
  }
}

TEST(IniKilledWhileSaving, LeavesAWholeFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  const std::string head = "[WINDOW]\nX=";
  const std::string tail = "\nY=20\nW=800\nH=500\nD=0\n[USER]\nfontsize=40\n" + filler(300, 3);
  // The two values differ in length, so every save is a rewrite.
  const std::string version_a = head + "1\r" + tail;  // "X=1\r\n" after the first save
  const std::string version_b = head + "1000\r" + tail;
  write_bytes(path, version_a);
  int runs = 0;
  kill_while_saving(
      path, [&](unsigned i) { ini_write_text("WINDOW", "X", i % 2 ? "1" : "1000", path.c_str()); },
      version_a, version_b, 12345, &runs);
  RecordProperty("runs", runs);
}

// The same for a batch: the values of one save are all old or all new.
TEST(IniKilledWhileSaving, LeavesAllValuesOfABatchOrNone) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("glyphwick.cfg");
  const IniChange save_a[] = {{"WINDOW", "X", "1"}, {"WINDOW", "W", "800"}, {"USER", "fontsize", "40"}};
  const IniChange save_b[] = {{"WINDOW", "X", "1000"}, {"WINDOW", "W", "64"}, {"USER", "fontsize", "100"}};
  auto version = [](const char* x, const char* w, const char* size) {
    return "[WINDOW]\r\nX=" + str(x) + "\r\nY=20\r\nW=" + str(w) + "\r\n" + filler(200, 4) +
           "[USER]\r\nfontsize=" + str(size) + "\r\n" + filler(100, 5);
  };
  const std::string version_a = version("1", "800", "40");
  const std::string version_b = version("1000", "64", "100");
  write_bytes(path, version_a);
  int runs = 0;
  kill_while_saving(
      path, [&](unsigned i) { ini_write_batch(i % 2 ? save_a : save_b, 3, path.c_str()); },
      version_a, version_b, 54321, &runs);
  RecordProperty("runs", runs);
}

// ---------------------------------------------------------------------------
// Broken preconditions are programming errors, caught by assertions that name
// the condition. They are compiled in only when NDEBUG is not defined.

TEST(IniPreconditionsDeathTest, AssertionsNameTheCondition) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out in this build";
#else
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("p.ini");
  EXPECT_DEATH(ini_write_text("S", "K", "v", nullptr), "Filename != NULL");
  EXPECT_DEATH(ini_write_text("S", nullptr, "v", path.c_str()), "Key != NULL");
  EXPECT_DEATH(ini_write_text("S", "K", nullptr, path.c_str()), "Value != NULL");
#endif
}

}  // namespace
