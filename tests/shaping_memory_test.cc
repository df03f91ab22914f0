// glyphwick-sheet shaping a line that HarfBuzz cannot get memory for, under
// an address-space limit as under `ulimit -v`: the run ends with the
// out-of-memory status and says so, as it does for a picture that cannot
// be allocated, and never reads as a line that cannot be measured.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli/options.h"
#include "test_helpers.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Outcome {
  int status = -1;
  std::string err;
};

// glyphwick-sheet on `text_file` with the extra arguments, its address
// space limited to `limit` bytes.
Outcome run_limited(const std::string& text_file, const char* extra, rlim_t limit,
                const std::string& out) {
  int pipe_fds[2];
  Outcome r;
  if (pipe(pipe_fds) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    rlimit l{limit, limit};
    setrlimit(RLIMIT_AS, &l);
    execl(GLYPHWICK_SHEET_BIN, GLYPHWICK_SHEET_BIN, testing_helpers::ttf_font(), "-s", "8", "-f",
          text_file.c_str(), "-o", out.c_str(), extra, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    r.err.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

TEST(ShapingMemory, OutOfMemoryWhileShapingIsMemory) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  testing_helpers::TempDir dir;
  std::string line;
  while (line.size() < 2000000) line += "AVAVAV office To. ffi Wij ";
  line.resize(2000000);
  testing_helpers::write_bytes(dir.file("line.txt"), line);
  const Outcome shaped =
      run_limited(dir.file("line.txt"), "--shape", rlim_t{128} << 20, dir.file("o.png"));
  EXPECT_EQ(shaped.status, sheet_cli::kExitNoMemory) << shaped.err.substr(0, 300);
  EXPECT_NE(shaped.err.find("memory"), std::string::npos) << shaped.err.substr(0, 300);
  EXPECT_EQ(shaped.err.find("cannot be measured"), std::string::npos) << shaped.err.substr(0, 300);
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.png")));
}

}  // namespace
