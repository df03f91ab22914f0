// The POSIX platform layer: language and locale, the application-data
// folder, file kinds and opening, dropped text, and, on a real window of a
// private X server, attaching an icon and typing non-ASCII text.
#include "platform/platform.h"
#include "platform/window/window_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

extern char** environ;

#include "icon/icon.h"
#include "test_helpers.h"

namespace {

using testing_helpers::hex;
using testing_helpers::printable;

// ---------------------------------------------------------------------------
// Helpers

using testing_helpers::PrivateXServer;
using testing_helpers::ScopedEnv;
using testing_helpers::TempDir;
using testing_helpers::write_bytes;

std::string read_all(std::FILE* f) {
  std::string bytes;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  return bytes;
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Language

struct LanguageCase {
  const char* locale;
  unsigned id;
};

constexpr LanguageCase kLanguageCases[] = {
    {"ja_JP.UTF-8", 0x11},    // territory and codeset after the language
    {"zh_TW", 0x04},          // Traditional Chinese is still Chinese
    {"zh_CN.GB18030", 0x04},  // another codeset
    {"ko", 0x12},             // language alone
    {"ko_KR.EUC-KR", 0x12},
    {"en_US.UTF-8", 0x09},
    {"de_DE@euro", 0x07},  // modifier right after the territory
    {"ru", 0x19},
    {"jam_JM", 0},  // three-letter code that begins like "ja"
    {"j", 0},       // a prefix of "ja" only
    {"C", 0},       // no language at all
    {"POSIX", 0},
    {"C.UTF-8", 0},
    {"", 0},
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
  *os << '"' << printable(c.locale) << '"';
}

class LanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, PrimaryLanguageOfLocaleName) {
  EXPECT_EQ(platform::primary_language_of_locale(GetParam().locale), GetParam().id)
      << GetParam().locale;
}

INSTANTIATE_TEST_SUITE_P(Names, LanguageTest, testing::ValuesIn(kLanguageCases));

struct LanguageEnvCase {
  const char* lc_all;  // null: unset
  const char* lc_messages;
  const char* lang;
  unsigned id;
};

constexpr LanguageEnvCase kLanguageEnvCases[] = {
    {"zh_TW", "ja_JP", "ko_KR", 0x04},     // LC_ALL wins over the rest
    {nullptr, "ja_JP.UTF-8", "ko", 0x11},  // then LC_MESSAGES
    {"", "", "ko_KR.UTF-8", 0x12},         // empty values count as unset
    {nullptr, nullptr, "en_GB", 0x09},    {nullptr, nullptr, nullptr, 0},  // nothing set: unknown
    {"C", "ja_JP", "ja_JP", 0},  // LC_ALL=C is a choice, not an absence
};

void PrintTo(const LanguageEnvCase& c, std::ostream* os) {
  *os << printable(c.lc_all) << ' ' << printable(c.lc_messages) << ' ' << printable(c.lang);
}

class LanguageEnvTest : public testing::TestWithParam<LanguageEnvCase> {};

TEST_P(LanguageEnvTest, FirstSetVariableDecides) {
  const LanguageEnvCase& c = GetParam();
  ScopedEnv env;
  env.set("LC_ALL", c.lc_all);
  env.set("LC_MESSAGES", c.lc_messages);
  env.set("LANG", c.lang);
  EXPECT_EQ(platform::system_primary_language(), c.id);
}

INSTANTIATE_TEST_SUITE_P(Variables, LanguageEnvTest, testing::ValuesIn(kLanguageEnvCases));

// ---------------------------------------------------------------------------
// Locale

struct LocaleCase {
  const char* table_name;
  const char* posix_name;
};

constexpr LocaleCase kLocaleCases[] = {
    {"Chinese_China.936", "zh_CN.UTF-8"},
    {"Japanese_Japan.932", "ja_JP.UTF-8"},
    {"Korean_Korea.949", "ko_KR.UTF-8"},
    {"C", "C"},
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.table_name;
}

class LocaleTest : public testing::TestWithParam<LocaleCase> {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(LocaleTest, TableNameBecomesPosixName) {
  EXPECT_STREQ(platform::posix_locale_name(GetParam().table_name), GetParam().posix_name);
}

TEST_P(LocaleTest, EndsAtPosixNameWhereItExists) {
  const char* posix_name = GetParam().posix_name;
  // Start from a locale other than "C", so that setting "C" shows.
  const char* start = std::setlocale(LC_ALL, "C.UTF-8") ? "C.UTF-8" : "C";
  locale_t available = newlocale(LC_ALL_MASK, posix_name, nullptr);
  platform::set_process_locale(GetParam().table_name);
  std::string now = std::setlocale(LC_ALL, nullptr);
  if (available) {
    freelocale(available);
    EXPECT_EQ(now, posix_name);
  } else {
    EXPECT_EQ(now, start) << posix_name << " is not installed: the locale stays";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LocaleTest, testing::ValuesIn(kLocaleCases));

// ---------------------------------------------------------------------------
// Application-data folder

TEST(AppDataFolder, Resolution) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  ASSERT_EQ(mkdir(tmp.file("home").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.file("xdg").c_str(), 0700), 0);
  write_bytes(tmp.file("plain"), "x");

  struct Case {
    const char* what;
    const char* localappdata;  // null: unset
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const std::string home = tmp.file("home"), xdg = tmp.file("xdg"), made = tmp.file("made"),
                    below_file = tmp.file("plain/sub"), two_levels = tmp.file("no/such");
  const Case cases[] = {
      {"LOCALAPPDATA first", xdg.c_str(), "/elsewhere", home.c_str(), xdg},
      {"LOCALAPPDATA made when missing", made.c_str(), nullptr, nullptr, made},
      {"empty LOCALAPPDATA counts as unset", "", xdg.c_str(), home.c_str(), xdg},
      {"then XDG_CONFIG_HOME", nullptr, xdg.c_str(), home.c_str(), xdg},
      {"relative XDG_CONFIG_HOME is ignored", nullptr, "rel/dir", home.c_str(), home + "/.config"},
      {"then HOME/.config, made", nullptr, nullptr, home.c_str(), home + "/.config"},
      {"nothing set", nullptr, nullptr, nullptr, ""},
      {"below a regular file", below_file.c_str(), nullptr, nullptr, ""},
      {"two levels missing", two_levels.c_str(), nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.set("LOCALAPPDATA", c.localappdata);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    std::string folder = platform::local_appdata_folder();
    EXPECT_EQ(folder, c.expected) << c.what;
    if (!c.expected.empty()) {
      struct stat st;
      EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << c.what;
    }
  }
}

TEST(Paths, JoinUsesSeparator) {
  EXPECT_EQ(platform::kPathSeparator, '/');
  EXPECT_EQ(platform::join_path("/a/b", "c.cfg"), "/a/b/c.cfg");
}

// ---------------------------------------------------------------------------
// File kinds and opening

TEST(Files, MakeDirectoryOneLevelPrivate) {
  TempDir tmp;
  std::string dir = tmp.file("settings");
  EXPECT_TRUE(platform::make_directory(dir.c_str()));
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(platform::make_directory(dir.c_str())) << "it exists already";
  EXPECT_FALSE(platform::make_directory(tmp.file("a/b").c_str())) << "only one level";
}

TEST(Files, KindsAndOpening) {
  TempDir tmp;
  const std::string regular = tmp.file("font.ttf"), folder = tmp.file("folder"),
                    fifo = tmp.file("fifo"), missing = tmp.file("missing");
  // Bytes that a text-mode open would change or stop at.
  const std::string content("A\r\nB\x00\x1a\xff\n", 8);
  write_bytes(regular, content);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    bool exists, regular_or_missing, opens;
  };
  const Case cases[] = {
      {regular, true, true, true},
      {folder, true, false, false},
      {fifo, true, false, false},  // must come back at once, not wait for a writer
      {missing, false, true, false},
      {missing + "/below", false, true, false},  // below something missing
      {regular + "/below", false, true, false},  // below a regular file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::path_exists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(platform::is_regular_file_or_missing(c.path.c_str()), c.regular_or_missing) << c.path;
    std::FILE* f = platform::open_file_for_reading(c.path.c_str());
    EXPECT_EQ(f != nullptr, c.opens) << c.path;
    if (f) {
      EXPECT_EQ(read_all(f), content) << "byte mode";
      std::fclose(f);
    }
    // The whole-file reader follows the same rule, and a file is refused
    // from one byte over its size limit on.
    for (size_t limit : {content.size(), content.size() - 1}) {
      std::unique_ptr<unsigned char[]> data;
      size_t size = 99;
      int error = -1;
      const platform::FileRead got =
          platform::read_regular_file(c.path.c_str(), limit, &data, &size, &error);
      const platform::FileRead expected = !c.opens ? platform::FileRead::kCannotOpen
                                          : limit < content.size() ? platform::FileRead::kTooLarge
                                                                   : platform::FileRead::kOk;
      EXPECT_EQ(got, expected) << c.path << " limit " << limit;
      if (got == platform::FileRead::kOk) {
        ASSERT_EQ(size, content.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), content);
      } else {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
      }
      // The mapping follows the same rule and shows the same bytes.
      std::shared_ptr<const platform::MappedFile> mapped;
      EXPECT_EQ(platform::map_regular_file(c.path.c_str(), limit, 3, "cut", &mapped, &error),
                expected)
          << c.path << " limit " << limit;
      EXPECT_EQ(mapped != nullptr, expected == platform::FileRead::kOk) << c.path;
      if (mapped) {
        ASSERT_EQ(mapped->size(), content.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size()),
                  content);
      }
    }
  }
}

// A mapped file cut short under its reader ends the process with the
// mapping's own status and message, where the bare mapping would die of
// SIGBUS; the bytes before the cut still read. With two mappings, the one
// whose pages were touched speaks. An empty file maps as no bytes.
TEST(FilesDeathTest, MappedFileShortenedEndsWithItsMessage) {
  TempDir tmp;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string content(page * 5 + 123, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  write_bytes(tmp.file("font"), content);
  write_bytes(tmp.file("other"), content);
  write_bytes(tmp.file("empty"), "");
  std::shared_ptr<const platform::MappedFile> empty;
  int error = 0;
  ASSERT_EQ(platform::map_regular_file(tmp.file("empty").c_str(), SIZE_MAX, 5, "e", &empty, &error),
            platform::FileRead::kOk);
  EXPECT_EQ(empty->size(), 0u);
  const std::string font = tmp.file("font"), other = tmp.file("other");
  for (size_t touched : {page * 2, page * 5 + 100}) {
    auto cut_under_reader = [&] {
      std::shared_ptr<const platform::MappedFile> cut;
      std::shared_ptr<const platform::MappedFile> kept;
      int e = 0;
      write_bytes(font, content);  // whole again for each case
      if (platform::map_regular_file(other.c_str(), SIZE_MAX, 9, "other cut", &kept, &e) !=
              platform::FileRead::kOk ||
          platform::map_regular_file(font.c_str(), SIZE_MAX, 7, "font cut", &cut, &e) !=
              platform::FileRead::kOk ||
          truncate(font.c_str(), static_cast<off_t>(page + 10)) != 0 || cut->data()[5] != 'f' ||
          std::memcmp(kept->data(), content.data(), content.size()) != 0) {
        std::_Exit(1);
      }
      std::_Exit(static_cast<volatile const unsigned char*>(cut->data())[touched] == 0 ? 2 : 3);
    };
    EXPECT_EXIT(cut_under_reader(), ::testing::ExitedWithCode(7), "^font cut\n$")
        << "touched at " << touched;
  }
}

// A bus error that is not in one of these mappings still ends the process:
// the handler must not swallow faults it does not own.
TEST(FilesDeathTest, ForeignBusErrorStillEndsTheProcess) {
  TempDir tmp;
  write_bytes(tmp.file("mine"), std::string(100, 'x'));
  write_bytes(tmp.file("bare"), std::string(static_cast<size_t>(sysconf(_SC_PAGESIZE)) * 3, 'y'));
  std::shared_ptr<const platform::MappedFile> mine;  // installs the handler
  int error = 0;
  ASSERT_EQ(platform::map_regular_file(tmp.file("mine").c_str(), SIZE_MAX, 3, "mine", &mine,
                                       &error),
            platform::FileRead::kOk);
  const std::string bare = tmp.file("bare");
  EXPECT_EXIT(
      {
        const int fd = open(bare.c_str(), O_RDONLY);
        void* view = mmap(nullptr, 3 * static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_READ,
                          MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED || ftruncate(open(bare.c_str(), O_WRONLY), 0) != 0) std::_Exit(3);
        std::_Exit(static_cast<volatile const unsigned char*>(view)[sysconf(_SC_PAGESIZE) * 2]);
      },
      // Ended by the signal, or by a sanitizer's report of it (it was the
      // action there before ours); never by this mapping's status.
      [](int status) {
        return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS
                                   : WIFEXITED(status) && WEXITSTATUS(status) != 3 &&
                                         WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 'y';
      },
      "");
}

TEST(Files, OpensAfterNonBlockingCheck) {
  // The descriptor must be blocking again: a read of a regular file that
  // reaches its end reports the end, not EAGAIN.
  TempDir tmp;
  write_bytes(tmp.file("a"), "xyz");
  std::FILE* f = platform::open_file_for_reading(tmp.file("a").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
  std::fclose(f);
}

TEST(Files, Utf8Names) {
  TempDir tmp;
  // Cyrillic and Japanese folder and file names, written as UTF-8 bytes.
  const std::string names[] = {
      "\xd0\xa8\xd1\x80\xd0\xb8\xd1\x84\xd1\x82\xd1\x8b",  // Шрифты
      "\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xb3\xe3\x83\x88",  // フォント
  };
  for (const std::string& name : names) {
    std::string dir = tmp.file(name);
    ASSERT_TRUE(platform::make_directory(dir.c_str())) << name;
    std::string file = dir + "/" + name + ".ttf";
    write_bytes(file, name);
    EXPECT_TRUE(platform::path_exists(file.c_str()));
    std::FILE* f = platform::open_file_for_reading(file.c_str());
    ASSERT_NE(f, nullptr) << file;
    EXPECT_EQ(read_all(f), name);
    std::fclose(f);
  }
}

TEST(Files, CreateForWriting) {
  TempDir tmp;
  std::string path = tmp.file("new.cfg");
  std::FILE* f = platform::create_file_for_writing(path.c_str());
  ASSERT_NE(f, nullptr);
  std::fwrite("a\nb", 1, 3, f);
  std::fclose(f);
  f = platform::open_file_for_reading(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "a\nb");
  std::fclose(f);
  EXPECT_EQ(platform::create_file_for_writing(tmp.file("no/x").c_str()), nullptr);
}

// ---------------------------------------------------------------------------
// Files replaced in one step, folders made on the way, paths looked up

// A file made beside its target is hidden in the target's folder, starts
// empty with a plain create's permissions, and replaces the target whole.
TEST(ReplaceFile, NewFileBesideTheTargetReplacesIt) {
  TempDir tmp;
  ASSERT_TRUE(tmp.ok());
  const std::string target = tmp.file("out.png");
  testing_helpers::write_bytes(target, "old");
  std::string temp;
  int error = 0;
  std::FILE* file = platform::create_file_beside(target, &temp, &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(platform::folder_of(temp), tmp.path());
  EXPECT_EQ(platform::base_name(temp).rfind(".out.png.", 0), 0u) << temp;
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  ASSERT_GE(std::fputs("new", file), 0);
  ASSERT_EQ(std::fflush(file), 0);
  EXPECT_TRUE(platform::sync_file(file, &error)) << error;
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_TRUE(platform::replace_file(temp, target, &error)) << error;
  EXPECT_EQ(testing_helpers::read_bytes(target), "new");
  EXPECT_EQ(tmp.entries(), std::vector<std::string>{"out.png"});
}

TEST(ReplaceFile, NoFileBesideATargetInAMissingFolder) {
  TempDir tmp;
  ASSERT_TRUE(tmp.ok());
  std::string temp = "unchanged";
  int error = 0;
  EXPECT_EQ(platform::create_file_beside(tmp.file("absent/out.png"), &temp, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(temp, "unchanged");
  EXPECT_FALSE(platform::replace_file(tmp.file("absent.tmp"), tmp.file("out.png"), &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(MakeDirectories, MakesEveryMissingLevel) {
  TempDir tmp;
  ASSERT_TRUE(tmp.ok());
  EXPECT_TRUE(platform::make_directories(tmp.file("a/b/c")));
  EXPECT_TRUE(platform::is_folder(tmp.file("a/b/c").c_str()));
  EXPECT_TRUE(platform::make_directories(tmp.file("a/b")));  // there already
  testing_helpers::write_bytes(tmp.file("file"), "x");
  EXPECT_FALSE(platform::make_directories(tmp.file("file")));
  EXPECT_FALSE(platform::make_directories(tmp.file("file/below")));
}

TEST(LookUpPath, TellsRegularFilesFromTheRest) {
  TempDir tmp;
  ASSERT_TRUE(tmp.ok());
  testing_helpers::write_bytes(tmp.file("f"), "x");
  bool regular = false;
  int error = 0;
  EXPECT_TRUE(platform::look_up_path(tmp.file("f").c_str(), &regular, &error));
  EXPECT_TRUE(regular);
  EXPECT_TRUE(platform::look_up_path(tmp.path().c_str(), &regular, &error));
  EXPECT_FALSE(regular);
  EXPECT_FALSE(platform::look_up_path(tmp.file("absent").c_str(), &regular, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(platform::look_up_path(tmp.file("f/below").c_str(), &regular, &error));
  EXPECT_EQ(error, ENOTDIR);
}

// ---------------------------------------------------------------------------
// Dropped text

struct DropCase {
  const char* line;
  const char* path;
};

constexpr DropCase kDropCases[] = {
    {"file:///a%20b/c.ttf", "/a b/c.ttf"},        // what FLTK 1.3.8 delivers on X11
    {"file:///a%20b/c.ttf\r", "/a b/c.ttf"},      // a sender that keeps CR LF
    {"file://localhost/x", "/x"},                 // the local host named
    {"file://localhost", ""},                     // only the host
    {"file://localhostile/x", "localhostile/x"},  // a host that only begins alike
    {"file:///%D0%A8%E3%83%95.otf", "/\xd0\xa8\xe3\x83\x95.otf"},  // UTF-8 percent-encoded
    {"file:///%d0%a8", "/\xd0\xa8"},                               // lower-case hex
    {"file:///a%zzb", "/a%zzb"},                                   // not hex: stays
    {"file:///a%2", "/a%2"},                                       // cut escape at the end
    {"file:///a%", "/a%"},
    {"file:///a%00b", "/a%00b"},                 // a zero byte cannot be in a path: stays
    {"file:///a%0D", "/a\r"},                    // an encoded CR is part of the name
    {"file:///a%25b", "/a%b"},                   // an encoded percent sign is decoded once
    {"file:/x", "file:/x"},                      // not the file:// form: unchanged
    {"/home/u/a%20b.ttf", "/home/u/a%20b.ttf"},  // a plain path is never decoded
    {"/home/u/f.ttf\r", "/home/u/f.ttf\r"},      // a plain path keeps its CR
    {"hello world", "hello world"},
    {"", ""},
};

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << '"' << printable(c.line) << '"';
}

class DropTest : public testing::TestWithParam<DropCase> {};

TEST_P(DropTest, LineToPath) {
  EXPECT_EQ(platform::drop_line_to_path(GetParam().line), GetParam().path) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Lines, DropTest, testing::ValuesIn(kDropCases));

// ---------------------------------------------------------------------------
// Real windows on a private X server
//
// The window checks run in a child copy of this program (selected by
// PLATFORM_TEST_CHILD) with DISPLAY pointing at an Xvfb of its own, so that
// pointer moves and key presses reach no other test's windows. The child
// prints "key=value" lines; the test reads them.

struct ChildRun {
  int status = -1;
  std::map<std::string, std::string> values;
  std::string output;
};

constexpr int kNoDisplay = 4;  // the child's status when its X server was gone

ChildRun run_child_once(const std::string& mode) {
  ChildRun run;
  PrivateXServer server("800x600x24");
  if (!server.ok()) return run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);  // only stdout may hold the pipe, or a leftover helper keeps it open
    setenv("DISPLAY", server.display(), 1);
    setenv("PLATFORM_TEST_CHILD", mode.c_str(), 1);
    execl("/proc/self/exe", "platform_test", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
  close(fds[0]);
  waitpid(pid, &run.status, 0);
  size_t start = 0;
  while (start < run.output.size()) {
    size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    std::string line = run.output.substr(start, end - start);
    size_t eq = line.find('=');
    if (eq != std::string::npos) run.values[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return run;
}

// Another test's X server may be started or stopped at the same moment, so a
// server that cannot be reached is replaced by a new one, a few times.
ChildRun run_child(const std::string& mode) {
  ChildRun run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = run_child_once(mode);
    if (!(WIFEXITED(run.status) && WEXITSTATUS(run.status) == kNoDisplay)) break;
  }
  return run;
}

// Waits in the event loop until the window is on the screen.
void show_and_wait(Fl_Window* window) {
  window->show();
  for (int i = 0; i < 40 && !window->visible(); ++i) Fl::wait(0.05);
  for (int i = 0; i < 10; ++i) Fl::wait(0.02);
}

// Reads _NET_WM_ICON of the shown window and compares each image in it with
// the icon's own pixels (the property holds width, height and ARGB words).
int icon_child() {
  Fl_Window* window = new Fl_Window(200, 100, "icon");
  window->end();
  platform::attach_window_icon(window, glyphwick_icon_rgba(64), glyphwick_icon_rgba(16));
  show_and_wait(window);

  Atom property = XInternAtom(fl_display, "_NET_WM_ICON", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int rc = XGetWindowProperty(fl_display, fl_xid(window), property, 0, 1 << 20, False, XA_CARDINAL,
                              &type, &format, &count, &after, &data);
  std::printf("property=%d\n", rc == Success && data && format == 32 ? 1 : 0);
  if (rc == Success && data && format == 32) {
    const unsigned long* words = reinterpret_cast<const unsigned long*>(data);
    std::string sizes;
    int mismatches = 0;
    for (unsigned long i = 0; i + 2 <= count;) {
      unsigned long w = words[i], h = words[i + 1];
      i += 2;
      if (w != h || i + w * h > count) break;
      sizes += (sizes.empty() ? "" : ",") + std::to_string(w);
      std::vector<unsigned char> px = glyphwick_icon_rgba(static_cast<int>(w));
      for (unsigned long k = 0; k < w * h; ++k) {
        unsigned long argb = words[i + k] & 0xFFFFFFFFul;
        const unsigned char* p = &px[k * 4];
        unsigned long expected = (unsigned long)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2];
        if (argb != expected) ++mismatches;
      }
      i += w * h;
    }
    std::printf("sizes=%s\nmismatches=%d\n", sizes.c_str(), mismatches);
  }
  if (data) XFree(data);
  window->hide();
  delete window;
  return 0;
}

// Types accented Latin and Cyrillic with xdotool (lower case: an upper-case
// accented letter typed by xdotool arrives in lower case even under a UTF-8
// locale) and pastes Japanese through
// the clipboard into an input, under the locale that the start-up table
// names ("reference": a UTF-8 locale set directly), then reports the text
// the input holds and a hash of the pixels it shows.
int typing_child(const char* locale) {
  if (std::strcmp(locale, "reference") == 0)
    std::setlocale(LC_ALL, "C.UTF-8");
  else
    platform::set_process_locale(locale);
  std::printf("locale=%s\ncodeset=%s\n", std::setlocale(LC_ALL, nullptr), nl_langinfo(CODESET));

  Fl_Window* window = new Fl_Window(420, 70, "typing");
  Fl_Input* input = new Fl_Input(10, 10, 400, 50);
  input->textsize(20);
  window->end();
  show_and_wait(window);
  input->take_focus();

  std::string wid = std::to_string(fl_xid(window));
  // Japanese through the clipboard: xclip keeps serving it in the background
  // (with its output away from the pipe that the test reads to its end).
  std::system(
      "printf '\\346\\227\\245\\346\\234\\254\\350\\252\\236' |"
      " xclip -selection clipboard -i >/dev/null 2>&1");
  std::string script = "xdotool mousemove --window " + wid +
                       " 200 35 && sleep 0.2 && xdotool type --delay 60 'a\xc3\xa9\xc3\xa7 "
                       "\xd0\xb6\xd1\x8f' && sleep 0.2 && xdotool key ctrl+v";
  const std::string expected =
      "a\xc3\xa9\xc3\xa7 \xd0\xb6\xd1\x8f\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
  // xdotool maps each non-ASCII key to a spare key code only for the moment
  // of its press; on a loaded machine the press can be read after the
  // mapping is gone and the character is lost. That is the typing tool's
  // race, not the locale's: a locale that breaks input loses the text on
  // every attempt, so a few attempts keep the check and drop the race.
  int status = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    input->value("");
    pid_t pid;
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return 2;
    // The loop must run while xdotool types, to read each key while its
    // code is mapped.
    while (waitpid(pid, &status, WNOHANG) == 0) Fl::wait(0.01);
    for (int i = 0; i < 100 && expected != input->value(); ++i) Fl::wait(0.02);
    if (expected == input->value()) break;
  }
  std::printf("xdotool=%d\nvalue=%s\n", WEXITSTATUS(status), hex(input->value()).c_str());

  window->redraw();
  Fl::flush();
  window->make_current();
  unsigned char* pixels = fl_read_image(nullptr, input->x(), input->y(), input->w(), input->h());
  unsigned long long hash = 14695981039346656037ull;  // FNV-1a
  for (int i = 0; pixels && i < input->w() * input->h() * 3; ++i)
    hash = (hash ^ pixels[i]) * 1099511628211ull;
  delete[] pixels;
  std::printf("pixels=%016llx\n", hash);
  window->hide();
  delete window;
  return 0;
}

// Runs a child's window check before the test framework starts.
const int kChildMode = [] {
  const char* mode = std::getenv("PLATFORM_TEST_CHILD");
  if (!mode) return 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) std::_Exit(kNoDisplay);
  fl_open_display(display);
  int rc = std::strcmp(mode, "icon") == 0        ? icon_child()
           : std::strncmp(mode, "type:", 5) == 0 ? typing_child(mode + 5)
                                                 : 3;
  std::fflush(stdout);
  std::_Exit(rc);
}();

TEST(Window, IconAttachedAtBothSizes) {
  ChildRun run = run_child("icon");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.values["property"], "1") << run.output;
  EXPECT_EQ(run.values["sizes"], "64,16") << run.output;
  EXPECT_EQ(run.values["mismatches"], "0") << run.output;
}

TEST(Window, NonAsciiTypingUnderEveryTableLocale) {
  const std::string expected =
      hex("a\xc3\xa9\xc3\xa7 \xd0\xb6\xd1\x8f\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
  ChildRun reference = run_child("type:reference");
  ASSERT_EQ(reference.status, 0) << reference.output;
  ASSERT_EQ(reference.values["value"], expected) << reference.output;
  for (const LocaleCase& c : kLocaleCases) {
    ChildRun run = run_child(std::string("type:") + c.table_name);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.values["value"], expected) << c.table_name << "\n" << run.output;
    EXPECT_EQ(run.values["pixels"], reference.values["pixels"])
        << c.table_name << " draws the text otherwise\n"
        << run.output;
  }
}

}  // namespace
