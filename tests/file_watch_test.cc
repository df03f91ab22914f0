// The font file's watch: the system's notices about one file, as the
// platform layer reads them (each notice is queued by the call that caused
// it, so it is there to read as soon as the call returns), and the window's
// watch that the main loop wakes for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <FL/Fl.H>

#include "app/font_watch.h"
#include "platform/file_watch.h"
#include "test_helpers.h"

namespace {

using testing_helpers::read_bytes;
using testing_helpers::TempDir;
using testing_helpers::write_bytes;

struct NoticeCase {
  const char* why;
  std::function<void(const TempDir&)> act;  // on font.ttf and the files beside it
  bool noticed;
};

const NoticeCase kNoticeCases[] = {
    {"RewrittenInPlace", [](const TempDir& d) { write_bytes(d.file("font.ttf"), "new bytes"); },
     true},
    {"ReplacedByRename",
     [](const TempDir& d) {
       write_bytes(d.file("font.ttf.part"), "new bytes");
       ASSERT_EQ(std::rename(d.file("font.ttf.part").c_str(), d.file("font.ttf").c_str()), 0);
     },
     true},
    {"Removed", [](const TempDir& d) { ASSERT_EQ(unlink(d.file("font.ttf").c_str()), 0); }, true},
    {"TimeStampSet",
     [](const TempDir& d) {
       const timespec times[2] = {{1, 0}, {1, 0}};
       ASSERT_EQ(utimensat(AT_FDCWD, d.file("font.ttf").c_str(), times, 0), 0);
     },
     true},
    {"WrittenThroughAnotherName",
     [](const TempDir& d) {
       ASSERT_EQ(link(d.file("font.ttf").c_str(), d.file("other-name.ttf").c_str()), 0);
       const int fd = open(d.file("other-name.ttf").c_str(), O_WRONLY | O_APPEND);
       ASSERT_GE(fd, 0);
       ASSERT_EQ(write(fd, "x", 1), 1);
       close(fd);
     },
     true},
    {"OtherFileWritten", [](const TempDir& d) { write_bytes(d.file("font.ttf2"), "x"); }, false},
    {"ReadOnly", [](const TempDir& d) { (void)read_bytes(d.file("font.ttf")); }, false},
};

class FileNotices : public testing::TestWithParam<NoticeCase> {};

TEST_P(FileNotices, Tell) {
  const NoticeCase& c = GetParam();
  TempDir dir;
  write_bytes(dir.file("font.ttf"), "old bytes");
  platform::FileWatch watch;
  ASSERT_TRUE(watch.follow(dir.file("font.ttf")));
  ASSERT_GE(watch.descriptor(), 0);
  EXPECT_FALSE(watch.take_notices()) << "a notice before anything happened";
  c.act(dir);
  EXPECT_EQ(watch.take_notices(), c.noticed);
  EXPECT_FALSE(watch.take_notices()) << "the same notice read twice";
}

INSTANTIATE_TEST_SUITE_P(Of, FileNotices, testing::ValuesIn(kNoticeCases),
                         [](const testing::TestParamInfo<NoticeCase>& info) {
                           return std::string(info.param.why);
                         });

// After a rename over the file, following the name again watches the new
// file; a path no longer followed says nothing.
TEST(FileWatch, FollowsTheNameNotTheOldFile) {
  TempDir dir;
  write_bytes(dir.file("a.ttf"), "a");
  write_bytes(dir.file("b.ttf"), "b");
  platform::FileWatch watch;
  ASSERT_TRUE(watch.follow(dir.file("a.ttf")));
  write_bytes(dir.file("a.part"), "a2");
  ASSERT_EQ(std::rename(dir.file("a.part").c_str(), dir.file("a.ttf").c_str()), 0);
  EXPECT_TRUE(watch.take_notices());
  ASSERT_TRUE(watch.follow(dir.file("a.ttf")));
  write_bytes(dir.file("a.ttf"), "a3");
  EXPECT_TRUE(watch.take_notices());

  ASSERT_TRUE(watch.follow(dir.file("b.ttf")));
  write_bytes(dir.file("a.ttf"), "a4");
  EXPECT_FALSE(watch.take_notices()) << "a file no longer followed";
  write_bytes(dir.file("b.ttf"), "b2");
  EXPECT_TRUE(watch.take_notices());
}

TEST(FileWatch, FolderThatIsMissingGivesNoWatch) {
  platform::FileWatch watch;
  EXPECT_FALSE(watch.follow("/nonexistent-folder-of-glyphwick/font.ttf"));
}

// The window's watch runs its callback from the main loop once the file is
// written, with no timer of its own: the loop is woken by the descriptor.
TEST(FontWatch, MainLoopCallsBackAfterAWrite) {
  TempDir dir;
  write_bytes(dir.file("font.ttf"), "old");
  int calls = 0;
  FontWatch watch([&calls] { ++calls; });
  watch.follow(dir.file("font.ttf"));
  Fl::wait(0.0);
  EXPECT_EQ(calls, 0);
  write_bytes(dir.file("font.ttf"), "new");
  // Bounded: a missing wake-up ends the loop after 10 s, and fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (calls == 0 && std::chrono::steady_clock::now() < deadline) Fl::wait(1.0);
  EXPECT_EQ(calls, 1);
  write_bytes(dir.file("font.ttf.tmp"), "beside");
  Fl::wait(0.0);
  EXPECT_EQ(calls, 1) << "a write beside the file";
}

}  // namespace
