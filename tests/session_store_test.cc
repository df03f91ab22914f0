// The two files of the user's text and a session's saves over them: which
// text a start takes when the files disagree, saves killed at each of their
// steps, a disk with room for one file of two, text files that cannot be
// read, two windows on one settings folder, the leftovers of killed
// processes. Real files under a LOCALAPPDATA of the test's own.
//
// The binary is linked with kill_points.cc, so that a child process can be
// ended with SIGKILL right before or after any rename or fsync of a save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "inifile/inifile.h"
#include "kill_points.h"
#include "settings/ConfigStore.h"
#include "settings/session_store.h"
#include "settings/text_store.h"
#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;
using testing_helpers::read_bytes;
using testing_helpers::write_bytes;

// A text longer than the settings file's cut, different from its start on.
std::string long_text(const std::string& head) {
  std::string text = head;
  for (int i = 0; i < 26; ++i)
    text += "Paragraph " + std::to_string(i) + " of the notes, well past the first 374 bytes.\n";
  return text;
}

// ---------------------------------------------------------------------------
// Which text: a table over what the two places hold.

struct ChooseCase {
  const char* name;
  // What the settings file's cut and record were made from (null: no
  // record), the cut itself, and the text file.
  const char* recorded;
  const char* cut_of;
  text_store::WholeRead read;
  const char* whole;
  const char* expect;  // null: no text
  bool expect_cut;     // what comes back is the cut of `expect`
  bool aside;
  bool whole_newer = false;  // the text file was modified after the settings file
};

const std::string kOld = long_text("Old beginning. ");
const std::string kNew = long_text("New beginning! ");
const std::string kLongerOld = kOld + "one more line past the cut\n";

const ChooseCase kChooseCases[] = {
    // One save wrote both.
    {"Consistent", kNew.c_str(), kNew.c_str(), text_store::WholeRead::kRead, kNew.c_str(),
     kNew.c_str(), false, false},
    // A kill between the two files: the text file is the newer, whether the
    // change was in the cut's bytes or past them.
    {"KillEditInCut", kOld.c_str(), kOld.c_str(), text_store::WholeRead::kRead,
     kNew.c_str(), kNew.c_str(), false, false},
    {"KillEditPastCut", kOld.c_str(), kOld.c_str(), text_store::WholeRead::kRead,
     kLongerOld.c_str(), kLongerOld.c_str(), false, false},
    // A build that writes only "usertexts" saved a short text since.
    {"OlderBuildSavedSince", kOld.c_str(), "short and newer", text_store::WholeRead::kRead,
     kOld.c_str(), "short and newer", false, false},
    // ... after a save of this build was cut off between its files: which
    // came last is not known, so the text file is kept aside.
    {"OlderBuildAfterAKill", kOld.c_str(), "short and newer", text_store::WholeRead::kRead,
     kNew.c_str(), "short and newer", false, true},
    // A settings file of a build without the record.
    {"NoRecordPrefix", nullptr, kOld.c_str(), text_store::WholeRead::kRead, kOld.c_str(),
     kOld.c_str(), false, false},
    {"NoRecordOtherText", nullptr, "short", text_store::WholeRead::kRead, kOld.c_str(), "short",
     false, false},
    // ... whose text file was written after it: a save of a build that
    // keeps no record, or the first of this one, cut off between the files.
    {"NoRecordWholeNewer", nullptr, kOld.c_str(), text_store::WholeRead::kRead, kNew.c_str(),
     kNew.c_str(), false, false, true},
    // The first save of all cut off between the files.
    {"FirstSaveKilled", nullptr, "", text_store::WholeRead::kRead, kNew.c_str(),
     kNew.c_str(), false, false},
    {"WholeUnreadable", kOld.c_str(), kOld.c_str(), text_store::WholeRead::kUnusable, "",
     kOld.c_str(), true, true},
    {"WholeMissing", kOld.c_str(), kOld.c_str(), text_store::WholeRead::kMissing, "",
     kOld.c_str(), true, false},
    {"Nothing", nullptr, "", text_store::WholeRead::kMissing, "", nullptr, false, false},
};

class ChooseTest : public testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseTest, Newer) {
  const ChooseCase& c = GetParam();
  text_store::Stored s;
  s.cut = text_store::cut_of(c.cut_of);
  if (c.recorded) {
    const std::string cut = text_store::cut_of(c.recorded);
    s.record = text_store::parse_record(text_store::record_of(c.recorded, cut).c_str());
    ASSERT_TRUE(s.record.valid);
  }
  s.whole_read = c.read;
  s.whole = c.whole;
  s.whole_newer = c.whole_newer;
  if (c.read == text_store::WholeRead::kUnusable) s.unusable = "permission denied";
  const text_store::Choice got = text_store::choose(s);
  EXPECT_EQ(got.has_text, c.expect != nullptr);
  if (c.expect) {
    EXPECT_EQ(got.text, c.expect_cut ? text_store::cut_of(c.expect) : c.expect);
  }
  EXPECT_EQ(got.keep_whole_aside, c.aside) << got.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseTest, testing::ValuesIn(kChooseCases),
                         [](const testing::TestParamInfo<ChooseCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(TextRecord, ReadsBackOnlyWhatItWrote) {
  const std::string text = "abc";
  const text_store::Record r = text_store::parse_record(text_store::record_of(text, text).c_str());
  ASSERT_TRUE(r.valid);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(r.sum, text_store::checksum("abc", 3));
  for (const char* bad : {"", "3", "3-", "x-0123456789abcdef-01234567",
                          "3-0123456789abcdef-0123456", "3-0123456789abcdef-012345678",
                          "3-0123456789ABCDEF-01234567", "3-0123456789abcdef-01234567 ",
                          "99999999999999999999999-0123456789abcdef-01234567"})
    EXPECT_FALSE(text_store::parse_record(bad).valid) << bad;
}

// ---------------------------------------------------------------------------
// Real files

class FilesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.ok()); }
  std::string folder() const { return home.folder(); }
  std::string cfg() const { return home.file(); }
  std::string txt() const { return folder() + "/glyphwick.txt"; }

  // What the next start shows.
  std::string next_start_text() {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    SessionStore session(&store);
    const SessionValues v = session.load();
    return v.has_text ? v.text : "<none>";
  }

  // Names in the settings folder other than the two files.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder())) {
      const std::string n = e.path().filename().string();
      if (n != "glyphwick.cfg" && n != "glyphwick.txt") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_helpers::SettingsHome home;
};

// The reproducer's case: one character typed at the start of a long text,
// and the process killed after the text file was replaced, before the
// settings file was written. The next start shows the whole new text, and
// its first save keeps it whole.
TEST_F(FilesTest, KillBetweenTheTwoFilesKeepsTheNewerText) {
  {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    ASSERT_TRUE(store.save_user_text(kOld.c_str()));
  }
  const std::string typed = "X" + kOld;
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    kill_points::arm(2, true);  // fsync of the text's copy, then its rename
    store.save_user_text(typed.c_str());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_bytes(txt()), typed) << "the kill did not land between the two files";
  EXPECT_EQ(next_start_text(), typed);
  {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    SessionStore session(&store);
    SessionValues v = session.load();
    v.text += "!";
    ASSERT_TRUE(session.save(v).ok);
  }
  EXPECT_EQ(read_bytes(txt()), typed + "!");
}

// SIGKILL before and after every rename and fsync of a save of both files,
// each step many times over texts old and new: the next start shows one of
// the two texts whole, and the start after that leaves no temporary file.
TEST_F(FilesTest, KillAtEveryStepOfASave) {
  const std::string before = long_text("Before. ");
  const std::string after = "Typed! " + long_text("After. ");
  int steps = 0;
  {
    // Counts the calls of one whole save.
    ConfigStore store(nullptr, "glyphwick", nullptr);
    ASSERT_TRUE(store.save_user_text(before.c_str()));
    kill_points::reset();
    ConfigStore::Changes changes;
    changes.font_size(12);
    changes.user_text(after.c_str());
    ASSERT_TRUE(store.save(changes));
    steps = kill_points::calls();
    ASSERT_GE(steps, 4) << "two fsyncs and two renames";
  }
  int kills = 0;
  for (int round = 0; round < 4; ++round) {
    for (int step = 1; step <= steps; ++step) {
      for (bool after_call : {false, true}) {
        {
          ConfigStore store(nullptr, "glyphwick", nullptr);
          ConfigStore::Changes changes;
          changes.font_size(40);
          changes.user_text(before.c_str());
          ASSERT_TRUE(store.save(changes));
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          ConfigStore store(nullptr, "glyphwick", nullptr);
          SessionStore session(&store);
          SessionValues v = session.load();
          v.font_size = 12;
          v.text = after;
          kill_points::arm(step, after_call);
          session.save(v);
          _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        kills += WIFSIGNALED(status) ? 1 : 0;
        const std::string shown = next_start_text();
        EXPECT_TRUE(shown == before || shown == after)
            << "step " << step << (after_call ? " after" : " before") << ": " << shown.size()
            << " bytes";
        ConfigStore store(nullptr, "glyphwick", nullptr);
        SessionStore session(&store);
        session.remove_stale_files();
        EXPECT_EQ(others(), std::vector<std::string>())
            << "step " << step << (after_call ? " after" : " before");
      }
    }
  }
  EXPECT_EQ(kills, 4 * 2 * steps) << "every child died at its step";
  RecordProperty("kills", kills);
}

// Room on the disk for the settings file but not for the text's new copy
// (files limited to 4 KiB, the text 15 KB): the save fails, says why, and
// leaves both files as they were; the next save with room writes both.
TEST_F(FilesTest, FullDiskLeavesBothFilesAsTheyWere) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "Line " + std::to_string(i) + " of a text, long enough.\n";
  {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    ASSERT_TRUE(store.save_user_text(text.c_str()));
  }
  const std::string cfg_before = read_bytes(cfg()), txt_before = read_bytes(txt());
  ASSERT_LT(cfg_before.size(), 2048u);
  const int status = testing_helpers::exit_status_with_file_size_limit(4096, [&] {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    SessionStore session(&store);
    SessionValues v = session.load();
    v.text = "Z " + v.text;
    v.font_size = 20;
    const SessionStore::Outcome out = session.save(v);
    if (out.ok) return 1;
    if (out.message != "cannot write glyphwick.txt: file too large") return 2;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: claimed success; 2: another message";
  EXPECT_EQ(read_bytes(cfg()), cfg_before);
  EXPECT_EQ(read_bytes(txt()), txt_before);
  EXPECT_EQ(others(), std::vector<std::string>());
  EXPECT_EQ(next_start_text(), text);
}

// A text file that is there but cannot be taken is never replaced by what
// the window made of the settings file's cut: the load says so, and the
// first save of a changed text renames it aside under a dated name first.
struct UnusableCase {
  const char* name;
  void (*make)(const std::string& path);
  const char* note;  // part of the load's note
};

const UnusableCase kUnusableCases[] = {
    {"TooLarge",
     [](const std::string& p) {
       const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
       if (fd < 0 || ftruncate(fd, (off_t{64} << 20) + 1) != 0) ADD_FAILURE() << "sparse file";
       if (fd >= 0) close(fd);
     },
     "is larger than 64 MiB"},
    {"Folder", [](const std::string& p) { fs::create_directory(p); }, "is a folder"},
    {"HoldsANul",
     [](const std::string& p) { write_bytes(p, kOld + std::string(1, '\0') + "rest"); },
     "holds a NUL byte"},
};

class UnusableWholeTest : public FilesTest, public testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableWholeTest, KeptAside) {
  {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    ASSERT_TRUE(store.save_user_text(kOld.c_str()));
  }
  fs::remove(txt());
  GetParam().make(txt());
  ConfigStore store(nullptr, "glyphwick", nullptr);
  SessionStore session(&store);
  SessionValues v = session.load();
  EXPECT_EQ(v.text, text_store::cut_of(kOld));
  EXPECT_NE(session.load_note().find(std::string("glyphwick.txt ") + GetParam().note),
            std::string::npos)
      << session.load_note();
  // A save that does not change the text leaves the file alone.
  v.font_size = 22;
  ASSERT_TRUE(session.save(v).ok);
  ASSERT_TRUE(fs::exists(txt()));
  EXPECT_EQ(others(), std::vector<std::string>());
  v.text += " and more";
  const SessionStore::Outcome out = session.save(v);
  ASSERT_TRUE(out.ok) << out.message;
  const std::vector<std::string> kept = others();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].compare(0, 10, "glyphwick-"), 0) << kept[0];
  EXPECT_NE(out.message.find("kept as " + kept[0]), std::string::npos) << out.message;
  EXPECT_EQ(read_bytes(txt()), v.text);
  EXPECT_EQ(next_start_text(), v.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableWholeTest, testing::ValuesIn(kUnusableCases),
                         [](const testing::TestParamInfo<UnusableCase>& i) {
                           return std::string(i.param.name);
                         });

// Two windows on one settings folder: each writes only what it changed, and
// the text that the last one replaces is kept in a dated file it names.
TEST_F(FilesTest, TwoWindowsKeepEachOthersWork) {
  {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    ASSERT_TRUE(store.save_user_text("the text both read"));
  }
  ConfigStore store_a(nullptr, "glyphwick", nullptr), store_b(nullptr, "glyphwick", nullptr);
  SessionStore a(&store_a), b(&store_b);
  SessionValues va = a.load(), vb = b.load();
  ASSERT_EQ(va.text, "the text both read");

  vb.text = "typed in B";
  vb.font_size = 20;
  ASSERT_TRUE(b.save(vb).ok);
  // A moved and changed nothing else: B's text and size stay.
  va.x = 300;
  SessionStore::Outcome out = a.save(va);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(next_start_text(), "typed in B");
  EXPECT_EQ(ini_read_long("USER", "fontsize", 0, cfg().c_str()), 20);
  EXPECT_EQ(ini_read_long("WINDOW", "X", 0, cfg().c_str()), 300);
  EXPECT_EQ(others(), std::vector<std::string>());

  // A types and saves: its text wins, B's is kept beside and named.
  va.text = "typed in A";
  out = a.save(va);
  ASSERT_TRUE(out.ok) << out.message;
  std::vector<std::string> kept = others();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(out.message, "another window's text is kept in " + kept[0]);
  EXPECT_EQ(read_bytes(folder() + "/" + kept[0]), "typed in B");
  EXPECT_EQ(next_start_text(), "typed in A");
  EXPECT_EQ(ini_read_long("USER", "fontsize", 0, cfg().c_str()), 20);
  // A's next save replaces only its own text: nothing more is kept.
  va.text = "typed in A, more";
  out = a.save(va);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(others().size(), 1u);
  // B closes with its own text unchanged since its save: nothing written.
  ASSERT_TRUE(b.save(vb).ok);
  EXPECT_EQ(next_start_text(), "typed in A, more");
}

// What killed processes leave: temporary files of a process that is gone
// are removed at start, those of a running one and an older build's recent
// one stay; a start marker of a process that is gone tells the next start.
TEST_F(FilesTest, LeftoversOfDeadProcesses) {
  ConfigStore store(nullptr, "glyphwick", nullptr);
  ASSERT_TRUE(store.ready());
  std::fflush(nullptr);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(getppid());
  const std::vector<std::string> stale = {"glyphwick.cfg~" + dead, "glyphwick.cfg~" + dead + "-2",
                                          ".glyphwick.txt." + dead + ".aB3dE9",
                                          ".glyphwick.txt.Old123"};
  const std::vector<std::string> kept = {"glyphwick.cfg~" + alive,
                                         ".glyphwick.txt." + alive + ".aB3dE9",
                                         ".glyphwick.txt.New123", "notes.txt"};
  for (const std::string& n : stale) write_bytes(folder() + "/" + n, "x");
  for (const std::string& n : kept) write_bytes(folder() + "/" + n, "x");
  const fs::path old = folder() + "/.glyphwick.txt.Old123";
  fs::last_write_time(old, fs::last_write_time(old) - std::chrono::hours(2));
  SessionStore session(&store);
  EXPECT_EQ(session.remove_stale_files(), 4);
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(others(), want);

  for (const std::string& n : kept) fs::remove(folder() + "/" + n);
  // A marker of a running process (another window starting) is no death.
  write_bytes(folder() + "/.glyphwick-start." + alive, "");
  EXPECT_FALSE(session.begin_first_render());
  session.end_first_render();
  EXPECT_EQ(others(), std::vector<std::string>{".glyphwick-start." + alive});
  fs::remove(folder() + "/.glyphwick-start." + alive);
  write_bytes(folder() + "/.glyphwick-start." + dead, "");
  SessionStore next(&store);
  EXPECT_TRUE(next.begin_first_render());
  EXPECT_EQ(others(), std::vector<std::string>{".glyphwick-start." + std::to_string(getpid())});
  next.end_first_render();
  EXPECT_EQ(others(), std::vector<std::string>());
  SessionStore after(&store);
  EXPECT_FALSE(after.begin_first_render());
}

}  // namespace
