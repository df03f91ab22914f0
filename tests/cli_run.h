// Shared by the glyphwick-sheet tests: the program run as a separate process
// with given arguments and standard input (its status and both outputs),
// the lines of its output, a shell command's output, and the composition's
// own sheet made in this process for comparison.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace cli_testing {

// ---------------------------------------------------------------------------
// Running the program

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Reads both pipes to their end, whichever has data, so that neither can
// fill up and stall the program.
inline void drain(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
}

// Runs glyphwick-sheet with `args`, `input` on its standard input; with a
// file size limit, writing a file past it fails with EFBIG as on a full
// disk (standard output and error are pipes, which the limit spares). The
// limit's signal keeps its default action, which ends a process that does
// not ignore it, as under a shell's `ulimit -f`.
inline Outcome run_sheet(const std::vector<std::string>& args, const std::string& input = "",
                  long file_size_limit = -1) {
  testing_helpers::TempDir io;
  testing_helpers::write_bytes(io.file("in"), input);
  int out_pipe[2], err_pipe[2];
  Outcome o;
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return o;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(io.file("in").c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(GLYPHWICK_SHEET_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GLYPHWICK_SHEET_BIN, argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  drain(out_pipe[0], err_pipe[0], &o.out, &o.err);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    o.status = WEXITSTATUS(status);
  }
  return o;
}

inline std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> lines;
  std::stringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// `s` quoted for the shell.
inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// What a shell command writes on its standard output.
inline std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// ---------------------------------------------------------------------------
// The composition's own sheet, made in this process for comparison

struct Reference {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> pixels;
  SheetLines lines;
  std::string family;
  std::string style;
};

inline Reference reference_sheet(const char* font_path, long face, const std::string& text, int size,
                          bool bold, bool italic) {
  std::vector<unsigned char> bytes = testing_helpers::read_file(font_path);
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), face);
  Reference r;
  EXPECT_TRUE(font.loaded()) << font_path << " face " << face;
  if (font.familyName()) r.family = font.familyName();
  if (font.styleName()) r.style = font.styleName();
  RgbImagePtr sheet =
      make_sheet(font, text, size, bold, italic, kSheetBackgroundColor, &r.lines);
  if (!sheet) {
    ADD_FAILURE() << "the composition made no sheet";
    return r;
  }
  EXPECT_EQ(sheet->d(), 4);
  r.width = sheet->w();
  r.height = sheet->h();
  const unsigned char* p = sheet->pixels();
  r.pixels.assign(p, p + static_cast<size_t>(r.width) * r.height * 4);
  return r;
}

}  // namespace cli_testing
