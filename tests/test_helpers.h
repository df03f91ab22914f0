// Shared by the test files: where the fonts and fixtures are; reading and
// writing whole files; a child process whose writes stop at a file size
// limit, as on a full disk; a temporary folder that removes itself; environment
// variables set for one scope; the settings folder a test gets of its own
// (LOCALAPPDATA pointing at an empty temporary folder); and an X server of a
// test's own, which no other test's windows, pointer moves or key presses
// reach.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testing_helpers {

inline const char* ttf_font() { return GLYPHWICK_FONT_TTF; }  // DejaVu Sans, TrueType
inline const char* otf_font() { return GLYPHWICK_FONT_OTF; }  // FreeSerif, OpenType/CFF
inline const char* ttc_font() { return GLYPHWICK_FONT_TTC; }  // WenQuanYi Micro Hei, collection
inline const char* serif_font() { return GLYPHWICK_FONT_SERIF; }  // Liberation Serif, TrueType
inline const char* math_font() { return GLYPHWICK_FONT_MATH; }    // DejaVu Math TeX Gyre
inline const char* variable_font() { return GLYPHWICK_FONT_VARIABLE; }  // Inter, axis wght
inline const char* emoji_font() { return GLYPHWICK_FONT_EMOJI; }  // Noto Color Emoji, CBDT strikes
inline const char* arabic_font() { return GLYPHWICK_FONT_ARABIC; }  // Noto Sans Arabic
inline const char* thai_font() { return GLYPHWICK_FONT_THAI; }  // Noto Sans Thai
inline const char* cjk_font() { return GLYPHWICK_FONT_CJK; }  // Noto Sans CJK, a collection
inline long cjk_face() { return GLYPHWICK_FONT_CJK_INDEX; }   // its Japanese face

inline std::string fixture(const std::string& name) {
  return std::string(GLYPHWICK_FIXTURE_DIR) + "/" + name;
}

// ---------------------------------------------------------------------------
// Whole files

/// The bytes of a file; empty when it cannot be read.
inline std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

/// The bytes of a file as a string; empty when it cannot be read.
inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Replaces the file's content with `bytes`; a file that cannot be written
/// fails the test that asked for it.
inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

/// Runs `body` in a child process whose files may not grow past `limit`
/// bytes, and returns the child's exit status (what `body` returned), or -1
/// when the child did not end normally. The limit holds for root too, and
/// with SIGXFSZ ignored a write past it fails with EFBIG, as on a full disk,
/// instead of killing the child; 100 means the limit could not be set.
inline int exit_status_with_file_size_limit(rlim_t limit, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// ---------------------------------------------------------------------------
// A fresh folder under /tmp, removed with everything in it when the object
// goes. ok() is false when the folder could not be made.
class TempDir {
 public:
  explicit TempDir(const char* prefix = "glyphwick-test") {
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(&name[0])) path_ = name;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// True when the folder was made.
  bool ok() const { return !path_.empty(); }
  /// The folder's path.
  const std::string& path() const { return path_; }
  /// The path of `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  /// The names in the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end;
         it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// ---------------------------------------------------------------------------
// Environment variables set (or unset, with a null value) for one scope; the
// values they had come back when the object goes, last set first.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const char* name, const char* value) { set(name, value); }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  /// Sets `name` to `value`, or unsets it when `value` is null.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    put(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  static void put(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// ---------------------------------------------------------------------------
// The settings of one test: LOCALAPPDATA points at an empty temporary folder
// for as long as the object lives, so that the program's settings folder
// (root() + "/glyphwick") starts out missing.
class SettingsHome {
 public:
  SettingsHome() : dir_("glyphwick-settings"), env_("LOCALAPPDATA", dir_.path().c_str()) {}

  /// True when the folder was made.
  bool ok() const { return dir_.ok(); }
  /// The folder LOCALAPPDATA names.
  const std::string& root() const { return dir_.path(); }
  /// The program's settings folder in it.
  std::string folder() const { return root() + "/glyphwick"; }
  /// The program's settings file.
  std::string file() const { return folder() + "/glyphwick.cfg"; }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

// ---------------------------------------------------------------------------
// An Xvfb of a test's own with one screen of the given geometry (for example
// "800x600x24"), reachable only through its local socket. It is stopped when
// the object goes, and dies with the test process should that be killed.
// It does not reset when its last client leaves: a client connecting during
// a reset is refused, and tests connect and leave in quick succession.
class PrivateXServer {
 public:
  explicit PrivateXServer(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // A display number of its own from a wide range, rather than the lowest
    // free one: a server of another test that is just stopping can still
    // hold the lowest number's socket, and a client would reach that server.
    // A number that is taken makes the server fail, and ok() says so.
    static unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u ^
                           static_cast<unsigned>(time(nullptr));
    seed = seed * 1103515245u + 12345u;
    const std::string number_arg = ":" + std::to_string(1000 + (seed >> 8) % 28000);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", number_arg.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen,
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number it took once it accepts clients.
    char number[32] = {0};
    const ssize_t n = pid_ > 0 ? read(fds[0], number, sizeof number - 1) : 0;
    close(fds[0]);
    if (n > 0) display_ = ":" + std::to_string(std::atoi(number));
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  /// True when the server started and took a display.
  bool ok() const { return !display_.empty(); }
  /// The display name (":N") for DISPLAY; empty when the server did not start.
  const char* display() const { return display_.c_str(); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// ---------------------------------------------------------------------------

// Short, printable case names for test listings: control and non-ASCII
// bytes and the backslash become \xNN; a null text reads "(unset)".
inline std::string printable(const char* text) {
  std::string out;
  char b[8];
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "(unset)"); *p;
       ++p) {
    if (*p >= 0x20 && *p < 0x7F && *p != '\\') {
      out += static_cast<char>(*p);
    } else {
      std::snprintf(b, sizeof b, "\\x%02X", *p);
      out += b;
    }
  }
  return out;
}

// Every byte as two lower-case hex digits, for comparing byte strings and
// for naming the ones that differ.
inline std::string hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

}  // namespace testing_helpers
