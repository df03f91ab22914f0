// Files written in the place of what is at a path (platform/file_replace.h)
// and the PNG writer and glyphwick-sheet on top of it: regular files
// replaced in one step with their permissions, links kept, devices and
// pipes written in place and never replaced, long names. Device nodes are
// made in the test's own folder (as root; elsewhere those cases are
// skipped), so no device of the machine is ever the target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/platform.h"
#include "pngout/png_out.h"
#include "test_helpers.h"

namespace {

using testing_helpers::read_bytes;
using testing_helpers::TempDir;
using testing_helpers::write_bytes;

struct stat stat_of(const std::string& path, bool follow = true) {
  struct stat st {};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) st.st_mode = 0;
  return st;
}

// A character device node in `dir` for the device (major, minor) — 1,3 is
// null and 1,7 full on Linux; false when the test may not make one.
bool make_device(const std::string& path, unsigned major_number, unsigned minor_number) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)) == 0;
}

bool write_through(const std::string& path, const std::string& bytes, bool sync, int* error) {
  platform::FileReplacement r;
  if (!r.begin(path, error)) return false;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), r.stream()) != bytes.size()) {
    *error = errno;
    return false;
  }
  return r.commit(sync, error);
}

TEST(FileReplace, RegularFileIsReplacedWithItsMode) {
  TempDir dir;
  const std::string path = dir.file("out.png");
  write_bytes(path, "old");
  chmod(path.c_str(), 0600);
  const ino_t before = stat_of(path).st_ino;
  int error = 0;
  ASSERT_TRUE(write_through(path, "new bytes", false, &error)) << error;
  EXPECT_EQ(read_bytes(path), "new bytes");
  EXPECT_NE(stat_of(path).st_ino, before);  // a new file, renamed over the old
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0600u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
}

TEST(FileReplace, LinkKeepsPointingAtItsReplacedTarget) {
  TempDir dir;
  write_bytes(dir.file("real.png"), "old");
  ASSERT_EQ(symlink("real.png", dir.file("link.png").c_str()), 0);
  int error = 0;
  ASSERT_TRUE(write_through(dir.file("link.png"), "new", true, &error)) << error;
  EXPECT_TRUE(S_ISLNK(stat_of(dir.file("link.png"), false).st_mode));
  EXPECT_EQ(read_bytes(dir.file("real.png")), "new");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.png", "real.png"}));
}

TEST(FileReplace, NameOf250BytesWorks) {
  TempDir dir;
  const std::string path = dir.file(std::string(246, 'n') + ".png");
  int error = 0;
  ASSERT_TRUE(write_through(path, "x", false, &error)) << error;
  ASSERT_TRUE(write_through(path, "yz", false, &error)) << error;
  EXPECT_EQ(read_bytes(path), "yz");
  EXPECT_EQ(dir.entries().size(), 1u);
}

TEST(FileReplace, PipeWithAReaderIsWrittenInPlace) {
  TempDir dir;
  const std::string path = dir.file("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string got;
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int error = 0;
  platform::FileReplacement r;
  ASSERT_TRUE(r.begin(path, &error)) << error;
  EXPECT_TRUE(r.in_place());
  std::fputs("through the pipe", r.stream());
  ASSERT_TRUE(r.commit(true, &error)) << error;
  char buffer[64];
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "through the pipe");
  EXPECT_TRUE(S_ISFIFO(stat_of(path).st_mode));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

TEST(FileReplace, PipeWithoutAReaderAndAFolderAreRefused) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  int error = 0;
  EXPECT_FALSE(write_through(dir.file("pipe"), "x", false, &error));
  EXPECT_EQ(error, ENXIO);
  EXPECT_FALSE(write_through(dir.path(), "x", false, &error));
  EXPECT_EQ(error, EISDIR);
  EXPECT_TRUE(S_ISFIFO(stat_of(dir.file("pipe")).st_mode));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

// The null and full devices (and a link to one), as root can replace them.
TEST(FileReplace, DevicesAreWrittenInPlaceNeverReplaced) {
  TempDir dir;
  if (!make_device(dir.file("null"), 1, 3) || !make_device(dir.file("full"), 1, 7))
    GTEST_SKIP() << "device nodes can be made by root only";
  ASSERT_EQ(symlink("null", dir.file("stdout").c_str()), 0);
  int error = 0;
  EXPECT_TRUE(write_through(dir.file("null"), "picture", true, &error)) << error;
  EXPECT_TRUE(write_through(dir.file("stdout"), "picture", false, &error)) << error;
  EXPECT_FALSE(write_through(dir.file("full"), std::string(1 << 16, 'p'), false, &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(S_ISCHR(stat_of(dir.file("null")).st_mode));
  EXPECT_TRUE(S_ISCHR(stat_of(dir.file("full")).st_mode));
  EXPECT_TRUE(S_ISLNK(stat_of(dir.file("stdout"), false).st_mode));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"full", "null", "stdout"}));
}

// The shared writer of the settings keeps the same rules.
TEST(FileReplace, WriteFileReplacingKeepsAFifo) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  int error = 0;
  EXPECT_FALSE(platform::write_file_replacing(dir.file("pipe").c_str(), "x", 1, &error));
  EXPECT_EQ(error, ENXIO);
  EXPECT_TRUE(S_ISFIFO(stat_of(dir.file("pipe")).st_mode));
  write_bytes(dir.file("f"), "a");
  chmod(dir.file("f").c_str(), 0640);
  EXPECT_TRUE(platform::write_file_replacing(dir.file("f").c_str(), "bc", 2, &error));
  EXPECT_EQ(read_bytes(dir.file("f")), "bc");
  EXPECT_EQ(stat_of(dir.file("f")).st_mode & 07777, 0640u);
}

// glyphwick-sheet -o onto what is not a regular file.
int run_sheet(const std::string& output, std::string* err) {
  const std::string command = std::string(GLYPHWICK_SHEET_BIN) + " " +
                              testing_helpers::ttf_font() + " -t Hg -s 12 -o '" + output +
                              "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  char buffer[512];
  size_t n;
  while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) err->append(buffer, n);
  const int raw = p ? pclose(p) : -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(SheetOutput, DevicesAndPipesAreNeverReplaced) {
  TempDir dir;
  std::string err;
  // A pipe with a reader gets the PNG (small enough for the pipe's buffer,
  // so it is read once the run is over).
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  const int reader = open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(run_sheet(dir.file("pipe"), &err), 0) << err;
  char head[8] = {};
  EXPECT_EQ(read(reader, head, sizeof head), 8);
  close(reader);
  EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_TRUE(S_ISFIFO(stat_of(dir.file("pipe")).st_mode));
  if (make_device(dir.file("null"), 1, 3) && make_device(dir.file("full"), 1, 7)) {
    err.clear();
    EXPECT_EQ(run_sheet(dir.file("null"), &err), 0) << err;
    err.clear();
    EXPECT_EQ(run_sheet(dir.file("full"), &err), 5) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_TRUE(S_ISCHR(stat_of(dir.file("null")).st_mode));
    EXPECT_TRUE(S_ISCHR(stat_of(dir.file("full")).st_mode));
  }
  // No temporary file is left beside any of them.
  for (const std::string& name : dir.entries()) EXPECT_NE(name[0], '.') << name;
}

}  // namespace
