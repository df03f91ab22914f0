// The real main window saving under kills, full disks, unreadable files and
// a second window, on the X display of the test run. Every window runs in a
// child process of its own (the test process never opens the display), fed
// with the toolkit's own events: key presses through Fl::handle, pastes and
// drops as the paste event the field gets. A child reports through a pipe
// and its exit status; the next start is a new child, or the settings store
// reading the files as a start does.
//
// The binary is linked with kill_points.cc, so that a child can be ended
// right before or after any rename or fsync of a save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Value_Input.H>

#include "app/WMain.h"
#include "app/startup.h"
#include "kill_points.h"
#include "platform/platform.h"
#include "settings/ConfigStore.h"
#include "settings/session_store.h"
#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;
using testing_helpers::read_bytes;
using testing_helpers::write_bytes;

// What the field shows when no text is stored.
const char kPrompt[] =
    "Load or drag font below area and type any text here.\nYou can write multiple lines.";

double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Lets the window run for `seconds`: its timers (the save's among them) fire.
void run_for(double seconds) {
  const double end = now_seconds() + seconds;
  for (double left = seconds; left > 0; left = end - now_seconds()) Fl::wait(left);
}

// A key press as the X event loop hands it on: to the window's dispatch,
// which gives it to the focused field.
void key(WMain& wm, int keysym, const char* text, int state = 0) {
  Fl::e_keysym = Fl::e_original_keysym = keysym;
  Fl::e_state = state;
  Fl::e_text = const_cast<char*>(text);
  Fl::e_length = static_cast<int>(std::strlen(text));
  Fl::handle(FL_KEYBOARD, wm.window);
  Fl::e_text = nullptr;
  Fl::e_length = 0;
  Fl::e_state = 0;
}

void type(WMain& wm, const std::string& text) {
  for (char c : text) {
    const char one[2] = {c, '\0'};
    key(wm, static_cast<unsigned char>(c), one);
  }
}

// A paste, or a drop at the field's (x, y): the toolkit ends both with a
// paste event holding the text.
void paste(WMain& wm, const std::string& text, bool drop = false, int x = 0, int y = 0) {
  if (drop) {
    Fl::e_x = wm.inpText->x() + x;
    Fl::e_y = wm.inpText->y() + y;
    wm.inpText->handle(FL_DND_ENTER);
    wm.inpText->handle(FL_DND_DRAG);
    wm.inpText->handle(FL_DND_RELEASE);
  }
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  Fl::e_text = copy.data();
  Fl::e_length = static_cast<int>(text.size());
  wm.inpText->handle(FL_PASTE);
  Fl::e_text = nullptr;
  Fl::e_length = 0;
}

std::string info(WMain& wm) {
  return wm.boxFontInfo->label() ? wm.boxFontInfo->label() : "";
}

// A window in a child process: `body` runs once it is up, and what it
// writes to `out` reaches the parent; its result is the child's status.
struct Child {
  pid_t pid = -1;
  int out = -1;  // the parent's end of the pipe
};

Child start_window(const std::function<int(WMain&, int out)>& body,
                   const std::function<void()>& before = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return Child();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    platform::ignore_file_size_signal();
    InitLocale();
    InitToolkitDefaults();
    if (before) before();
    int status = 0;
    {
      WMain wm;
      for (int i = 0; i < 5; ++i) Fl::check();
      status = body(wm, fds[1]);
    }
    _exit(status);
  }
  close(fds[1]);
  Child c;
  c.pid = pid;
  c.out = fds[0];
  return c;
}

void say(int out, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(out, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// What the child wrote, once it ended; `status` is its wait status.
std::string finish(Child& c, int* status) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(c.out, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(c.out);
  int st = 0;
  waitpid(c.pid, &st, 0);
  if (status) *status = st;
  return text;
}

void kill_child(Child& c) {
  kill(c.pid, SIGKILL);
}

class AutosaveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ok());
    fs::create_directories(home.folder());
  }
  std::string folder() const { return home.folder(); }
  std::string cfg() const { return home.file(); }
  std::string txt() const { return folder() + "/glyphwick.txt"; }

  // Settings as a session leaves them: `text` saved whole, and a font.
  void saved_state(const std::string& text, const char* font = nullptr, int size = 0) {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    ConfigStore::Changes changes;
    changes.user_text(text.c_str());
    if (font) changes.font_choice(font, 0);
    if (size > 0) changes.font_size(size);
    ASSERT_TRUE(store.save(changes));
  }

  // What the next start shows, read as the window's start reads it.
  std::string next_start_text() {
    ConfigStore store(nullptr, "glyphwick", nullptr);
    SessionStore session(&store);
    const SessionValues v = session.load();
    return v.has_text ? v.text : "<none>";
  }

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

std::string notes_text() {
  std::string text;
  for (int i = 0; i < 26; ++i)
    text += "Paragraph " + std::string(i < 10 ? "0" : "") + std::to_string(i) +
            " of the user's notes on the font, well past the first 374 bytes.\n";
  return text;
}

// ---------------------------------------------------------------------------
// The reproducers' cases

// A key every 0.4 s for 3.2 s and no pause, then SIGKILL: what was typed
// up to a second before the kill is saved.
TEST_F(AutosaveTest, SteadyTypingIsSaved) {
  saved_state("start ");
  Child c = start_window([](WMain& wm, int out) {
    wm.inpText->position(wm.inpText->size());
    for (int i = 0; i < 100; ++i) {
      type(wm, "x");
      say(out, std::to_string(now_seconds()) + "\n");
      run_for(0.4);
    }
    return 0;
  });
  char first = 0;
  ASSERT_EQ(read(c.out, &first, 1), 1) << "no key typed";
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  kill_child(c);
  const double killed = now_seconds();
  int status = 0;
  std::string times = first + finish(c, &status);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Keys typed more than a second before the kill.
  int old_keys = 0, keys = 0;
  for (size_t at = 0; at < times.size();) {
    const size_t end = times.find('\n', at);
    if (end == std::string::npos) break;
    ++keys;
    if (std::atof(times.substr(at, end - at).c_str()) < killed - 1.0) ++old_keys;
    at = end + 1;
  }
  ASSERT_GE(old_keys, 4) << keys << " keys";
  const std::string text = next_start_text();
  ASSERT_EQ(text.compare(0, 6, "start "), 0) << text;
  EXPECT_GE(text.size() - 6, static_cast<size_t>(old_keys))
      << "of " << keys << " keys, " << old_keys << " came over a second before the kill";
}

// One character typed at the start of a 2,002-byte text and the process
// killed after the text file was replaced, before the settings file was
// written: the next start shows the whole new text, and its first save
// keeps it whole.
class KillBetweenTest : public AutosaveTest, public testing::WithParamInterface<bool> {};

TEST_P(KillBetweenTest, NewerTextComesBack) {
  const std::string text = notes_text();
  saved_state(text);
  if (!GetParam()) {
    // The settings file as a build that keeps no record of the text left
    // it (the reproducer's own): written after the text file.
    std::string cfg_text = read_bytes(cfg());
    const size_t at = cfg_text.find("textcheck=");
    ASSERT_NE(at, std::string::npos);
    cfg_text.erase(at, cfg_text.find('\n', at) + 1 - at);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write_bytes(cfg(), cfg_text);
  }
  Child c = start_window([](WMain& wm, int) {
    wm.inpText->position(0);
    kill_points::arm(2, true);  // the text's copy synced, then renamed
    type(wm, "X");
    run_for(3.0);
    return 0;
  });
  int status = 0;
  finish(c, &status);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save did not reach its kill point";
  Child next = start_window([](WMain& wm, int out) {
    say(out, std::string(wm.inpText->value()) + "\x01");
    wm.inpText->position(wm.inpText->size());
    type(wm, "!");
    run_for(1.2);
    return 0;
  });
  const std::string shown = finish(next, &status);
  EXPECT_EQ(shown, "X" + text + "\x01") << shown.size() << " bytes shown";
  EXPECT_EQ(read_bytes(txt()), "X" + text + "!");
}

INSTANTIATE_TEST_SUITE_P(Record, KillBetweenTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Kept" : "None");
                         });

// Saves that fail: the info box says so from the failed save until one
// succeeds, the files stay as they were, and a later save writes them.
struct FailCase {
  const char* name;
  // Makes saves fail (in the child), and mends that.
  void (*fail)(const std::string& folder);
  void (*mend)(const std::string& folder);
  const char* says;
  bool keeps_files;  // the failed save leaves both files byte for byte
};

void limit_files(rlim_t bytes) {
  rlimit rl{};
  getrlimit(RLIMIT_FSIZE, &rl);
  rl.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &rl);
}

const FailCase kFailCases[] = {
    // Room for the settings file's rewrite, not for the text's new copy.
    {"FullDisk", [](const std::string&) { limit_files(4096); },
     [](const std::string&) { limit_files(RLIM_INFINITY); },
     "not saved: cannot write glyphwick.txt: file too large", true},
    // The settings file replaced by a folder under the running window.
    {"CfgIsAFolder",
     [](const std::string& f) {
       fs::rename(f + "/glyphwick.cfg", f + "/cfg.away");
       fs::create_directory(f + "/glyphwick.cfg");
     },
     [](const std::string& f) {
       fs::remove(f + "/glyphwick.cfg");
       fs::rename(f + "/cfg.away", f + "/glyphwick.cfg");
     },
     "not saved: cannot write glyphwick.cfg", false},
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FailedSaveTest : public AutosaveTest, public testing::WithParamInterface<FailCase> {};

TEST_P(FailedSaveTest, SaidUntilASave) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "Line " + std::to_string(i) + " of a text, long enough.\n";
  saved_state(text);
  const std::string cfg_before = read_bytes(cfg()), txt_before = read_bytes(txt());
  const FailCase& fc = GetParam();
  const std::string dir = folder();
  const std::string cfg_path = cfg(), txt_path = txt();
  Child c = start_window([&](WMain& wm, int out) {
    fc.fail(dir);
    wm.inpText->position(0);
    type(wm, "Z ");
    run_for(1.2);
    const bool kept = fc.keeps_files && read_bytes(cfg_path) == cfg_before &&
                      read_bytes(txt_path) == txt_before;
    say(out, info(wm) + (kept ? " [files kept]" : " [files changed]") + "\x01");
    // Other messages come and go; the failure stays.
    wm.OpenFont("/nonexistent.ttf", 0);
    say(out, info(wm) + "\x01");
    fc.mend(dir);
    wm.inpText->position(0);
    type(wm, "Y");
    run_for(1.2);
    say(out, info(wm) + "\x01" + wm.inpText->value());
    return 0;
  });
  int status = 0;
  const std::string said = finish(c, &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const size_t one = said.find('\x01'), two = said.find('\x01', one + 1),
               three = said.find('\x01', two + 1);
  ASSERT_NE(three, std::string::npos) << said;
  EXPECT_NE(said.substr(0, one).find(fc.says), std::string::npos) << said.substr(0, one);
  if (fc.keeps_files) {
    EXPECT_NE(said.substr(0, one).find("[files kept]"), std::string::npos);
  }
  const std::string after_font = said.substr(one + 1, two - one - 1);
  EXPECT_NE(after_font.find("nonexistent.ttf"), std::string::npos) << after_font;
  EXPECT_NE(after_font.find(fc.says), std::string::npos) << after_font;
  const std::string mended = said.substr(two + 1, three - two - 1);
  EXPECT_EQ(mended.find("not saved"), std::string::npos) << mended;
  EXPECT_EQ(read_bytes(txt()), said.substr(three + 1));
  EXPECT_EQ(next_start_text(), "YZ " + text);
  EXPECT_EQ(others(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSaveTest, testing::ValuesIn(kFailCases),
                         [](const testing::TestParamInfo<FailCase>& i) {
                           return std::string(i.param.name);
                         });

// A text file that cannot be read is never replaced by the settings
// file's cut: the window says so at start, and the first save of a
// changed text keeps the file aside under a dated name it gives.
TEST_F(AutosaveTest, UnreadableTextIsKeptAside) {
  const std::string text = notes_text();
  saved_state(text);
  const bool root = geteuid() == 0;
  // Root reads a file of mode 000; a NUL byte makes it no text for anyone.
  const std::string bytes = root ? text + std::string(1, '\0') : text;
  write_bytes(txt(), bytes);
  if (!root) chmod(txt().c_str(), 0);
  Child c = start_window([](WMain& wm, int out) {
    say(out, info(wm) + "\x01");
    wm.inpText->position(wm.inpText->size());
    type(wm, " and more");
    run_for(1.2);
    say(out, info(wm) + "\x01" + wm.inpText->value());
    return 0;
  });
  int status = 0;
  const std::string said = finish(c, &status);
  if (!root) chmod(txt().c_str(), 0644);
  const size_t one = said.find('\x01'), two = said.find('\x01', one + 1);
  ASSERT_NE(two, std::string::npos) << said;
  EXPECT_NE(said.substr(0, one).find(root ? "glyphwick.txt holds a NUL byte"
                                          : "glyphwick.txt cannot be read: permission denied"),
            std::string::npos)
      << said.substr(0, one);
  const std::vector<std::string> kept = others();
  ASSERT_EQ(kept.size(), 1u);
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().filename() == kept[0]) chmod(e.path().c_str(), 0644);
  EXPECT_EQ(read_bytes(folder() + "/" + kept[0]), bytes);
  EXPECT_NE(said.substr(one + 1, two - one - 1).find("kept as " + kept[0]), std::string::npos)
      << said.substr(one + 1, two - one - 1);
  EXPECT_EQ(read_bytes(txt()), said.substr(two + 1));
}

// Two windows with one settings folder: the one that saves last keeps the
// other's text beside it and says where; neither writes what it did not
// change.
TEST_F(AutosaveTest, TwoWindowsKeepEachOthersText) {
  saved_state("the text both read");
  Child a = start_window([](WMain& wm, int) {
    wm.inpText->position(wm.inpText->size());
    type(wm, ", typed in A");
    run_for(1.5);
    wm.window->do_callback();
    return 0;
  });
  const std::string whole = txt();
  Child b = start_window([whole](WMain& wm, int out) {
    for (int i = 0; i < 100 && read_bytes(whole).find("typed in A") == std::string::npos; ++i)
      run_for(0.1);
    wm.inpFontSize->value(20);
    wm.inpText->position(0);
    type(wm, "B: ");
    run_for(1.2);
    say(out, info(wm));
    wm.window->do_callback();
    return 0;
  });
  int status = 0;
  finish(a, &status);
  const std::string said = finish(b, &status);
  EXPECT_EQ(next_start_text(), "B: the text both read");
  const std::vector<std::string> kept = others();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_bytes(folder() + "/" + kept[0]), "the text both read, typed in A");
  EXPECT_NE(said.find("another window's text is kept in " + kept[0]), std::string::npos) << said;
}

// The start marker of this process, and a timer that ends the process at
// the first time it runs while the marker is there.
std::string render_marker;
void die_once_rendering(void*) {
  if (fs::exists(render_marker)) raise(SIGKILL);
  Fl::repeat_timeout(0.01, die_once_rendering);
}

// A start that died before its first render had finished: the next start
// shows the text without rendering it and says so; Render renders it, and
// the start after that renders at once.
TEST_F(AutosaveTest, NoRenderAfterAStartThatDiedRendering) {
  // A render that lasts long enough on an idle machine for the window to
  // answer its timers in the middle of it (it first does so 20 ms in): 200
  // lines of about 40 characters at 100 px, some tens of milliseconds at
  // the least; 400 short lines at 40 px could end within the 20 ms.
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "Hamburgefonstiv line " + std::to_string(i) + " AVAWAY Wy fi 0123\n";
  }
  saved_state(text, testing_helpers::ttf_font(), 100);
  // The first start dies inside its first render (which lets the window's
  // timers run while it works): at the first timer once its marker is
  // there, that is once the render has begun.
  const std::string marker_prefix = folder() + "/.glyphwick-start.";
  Child first = start_window([](WMain&, int) { return 0; }, [&marker_prefix] {
    render_marker = marker_prefix + std::to_string(getpid());
    Fl::add_timeout(0.01, die_once_rendering);
  });
  int status = 0;
  finish(first, &status);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(marker_prefix + std::to_string(first.pid)))
      << "the first render had ended";

  Child second = start_window([](WMain& wm, int out) {
    say(out, std::string(wm.sheet ? "sheet" : "none") + "\x01" + info(wm) + "\x01");
    wm.btnRender->do_callback();
    say(out, wm.sheet ? "sheet" : "none");
    return 0;
  });
  const std::string said = finish(second, &status);
  EXPECT_EQ(said.substr(0, said.find('\x01')), "none");
  EXPECT_NE(said.find("not rendered: the last start ended while rendering"), std::string::npos)
      << said;
  EXPECT_EQ(said.substr(said.rfind('\x01') + 1), "sheet");
  EXPECT_EQ(others(), std::vector<std::string>());
  Child third = start_window([](WMain& wm, int out) {
    say(out, wm.sheet ? "sheet" : "none");
    return 0;
  });
  EXPECT_EQ(finish(third, &status), "sheet");
}

// ---------------------------------------------------------------------------
// The kill test: windows typed, pasted and dropped into, killed at random
// moments and at every rename and fsync of a save. After each kill the next
// start's text must be a state the field really had, and one that was still
// the field's a second before the kill; and once that start has looked at
// the folder, no temporary file is left in it.

// One state of the field, as the child logged it right after the change
// (before any save could see it).
struct State {
  double at;
  std::string text;
};

void log_state(int fd, const std::string& text) {
  const double at = now_seconds();
  const uint32_t size = static_cast<uint32_t>(text.size());
  std::string record(reinterpret_cast<const char*>(&at), sizeof at);
  record.append(reinterpret_cast<const char*>(&size), sizeof size);
  record += text;
  say(fd, record);  // one write: a kill leaves whole records
}

std::vector<State> read_states(const std::string& path) {
  std::vector<State> states;
  const std::string bytes = read_bytes(path);
  for (size_t at = 0; at + sizeof(double) + sizeof(uint32_t) <= bytes.size();) {
    State s;
    uint32_t size = 0;
    std::memcpy(&s.at, bytes.data() + at, sizeof s.at);
    std::memcpy(&size, bytes.data() + at + sizeof s.at, sizeof size);
    at += sizeof s.at + sizeof size;
    if (at + size > bytes.size()) break;
    s.text = bytes.substr(at, size);
    at += size;
    states.push_back(std::move(s));
  }
  return states;
}

// Edits as a person makes them: bursts of keys, backspaces, pastes and
// drops of mixed scripts, a selection deleted, and pauses; each logged.
[[noreturn]] void edit_forever(WMain& wm, int log, unsigned seed) {
  static const char* const kPieces[] = {
      "Hamburgefonstiv ", "\xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC ",
      "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA ", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 ",
      "\xF0\x9F\x99\x82 ", "\n", "0123456789 "};
  std::mt19937 rng(seed);
  auto logged = [&] { log_state(log, wm.inpText->value()); };
  logged();
  for (;;) {
    const int action = static_cast<int>(rng() % 10);
    if (action < 4) {
      const int keys = 1 + static_cast<int>(rng() % 20);
      for (int k = 0; k < keys; ++k) {
        const char c = static_cast<char>('a' + rng() % 26);
        const char one[2] = {c, '\0'};
        key(wm, c, one);
        logged();
        run_for((rng() % 150) / 1000.0);
      }
    } else if (action < 6) {
      std::string text;
      const int pieces = 1 + static_cast<int>(rng() % 40);
      for (int p = 0; p < pieces; ++p) text += kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
      const bool drop = action == 5;
      if (!drop) wm.inpText->position(static_cast<int>(rng() % (wm.inpText->size() + 1)));
      paste(wm, text, drop, static_cast<int>(rng() % 300), static_cast<int>(rng() % 100));
      logged();
    } else if (action == 6) {
      key(wm, FL_BackSpace, "");
      logged();
    } else if (action == 7 || wm.inpText->size() > 12000) {
      const int size = wm.inpText->size();
      const int a = static_cast<int>(rng() % (size + 1)), b = static_cast<int>(rng() % (size + 1));
      wm.inpText->position(std::min(a, b), std::max(a, b));
      key(wm, FL_BackSpace, "");
      logged();
    } else {
      run_for((rng() % 2500) / 1000.0);
    }
  }
}

// Temporary files of saves in the folder.
int temporaries_in(const std::string& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("glyphwick.cfg~", 0) == 0 || name.rfind(".glyphwick.txt.", 0) == 0) ++n;
  }
  return n;
}

// One settings folder and the windows started on it one after another.
struct Worker {
  std::string base, folder, log;
  std::mt19937 rng;
  std::string restored = kPrompt;  // what the last start showed
  int round = 0;
  Child child;
  bool at_step = false;
  double started = 0, kill_at = 0;
};

TEST(KillTest, WindowsKilledWhileEditing) {
  // Windows at once: each mostly waits, so more of them end the test sooner.
  // The test process stays single-threaded: a child forked while another
  // thread held a lock could never take it.
  constexpr int kWorkers = 20;
  constexpr int kRandomKillsEach = 26;
  // Steps of a save: the text's copy synced and renamed, the settings
  // file's synced and renamed; each killed before and after.
  constexpr int kSteps = 4;
  constexpr int kRounds = kRandomKillsEach + 2 * kSteps;
  // A child killed at a step ends itself within a second of its first
  // change once it is up (a sanitizer build on a loaded machine takes
  // seconds to start); one that never gets there is stopped.
  constexpr double kStepWaitSeconds = 30;
  testing_helpers::TempDir root("glyphwick-kills");
  ASSERT_TRUE(root.ok());
  std::vector<Worker> workers(kWorkers);
  for (int w = 0; w < kWorkers; ++w) {
    workers[w].base = root.file("w" + std::to_string(w));
    workers[w].folder = workers[w].base + "/glyphwick";
    workers[w].log = workers[w].base + "/states";
    workers[w].rng.seed(4242 + w);
    fs::create_directories(workers[w].folder);
  }
  std::vector<std::string> faults;
  int kills = 0, step_kills = 0, unsaved = 0;
  double oldest = 0;

  auto start = [](Worker& k) {
    const bool at_step = k.round >= kRandomKillsEach;
    const int step = at_step ? 1 + (k.round - kRandomKillsEach) / 2 : 0;
    const bool after = at_step && (k.round - kRandomKillsEach) % 2 == 1;
    const unsigned seed = static_cast<unsigned>(k.rng());
    std::remove(k.log.c_str());
    const std::string log = k.log, base = k.base;
    k.at_step = at_step;
    k.started = now_seconds();
    k.kill_at = at_step ? k.started + kStepWaitSeconds
                        : k.started + (20000 + k.rng() % 1600000) / 1e6;
    k.child = start_window(
        [=](WMain& wm, int) -> int {
          const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
          if (at_step) kill_points::arm(step, after);
          edit_forever(wm, fd, seed);
        },
        [base] { setenv("LOCALAPPDATA", base.c_str(), 1); });
  };

  // The next start's text, read as a start reads it, after it has removed
  // what killed processes left.
  auto next_start = [](const Worker& k) {
    ConfigStore store(k.base.c_str(), "glyphwick", "glyphwick.cfg");
    SessionStore session(&store);
    session.remove_stale_files();
    const SessionValues v = session.load();
    return v.has_text ? v.text : std::string(kPrompt);
  };

  auto judge = [&](Worker& k, int w, double killed) {
    ++kills;
    const std::vector<State> states = read_states(k.log);
    const std::string shown = next_start(k);
    const std::string where =
        "worker " + std::to_string(w) + " round " + std::to_string(k.round) + ": ";
    if (!states.empty() && states[0].text != k.restored)
      faults.push_back(where + "the start showed another text than the store gave");
    bool ok = states.empty() && shown == k.restored;
    for (size_t i = 0; i < states.size() && !ok; ++i) {
      if (states[i].text != shown) continue;
      if (i + 1 == states.size() || states[i + 1].at > killed - 1.0) ok = true;
    }
    if (!states.empty() && shown != states.back().text) {
      ++unsaved;
      // The first change the start lost.
      for (size_t i = states.size(); i-- > 0;) {
        if (states[i].text == shown) {
          if (i + 1 < states.size()) oldest = std::max(oldest, killed - states[i + 1].at);
          break;
        }
      }
    }
    if (!ok) {
      bool had = false;
      for (const State& s : states) had = had || s.text == shown;
      faults.push_back(where + (had ? "a state over a second old came back ("
                                    : "a text the field never had came back (") +
                       std::to_string(shown.size()) + " bytes)");
    }
    if (temporaries_in(k.folder) != 0)
      faults.push_back(where + "temporary files left after a start");
    k.restored = shown;
    ++k.round;
  };

  for (bool busy = true; busy;) {
    busy = false;
    for (int w = 0; w < kWorkers; ++w) {
      Worker& k = workers[w];
      if (k.child.pid < 0) {
        if (k.round >= kRounds) continue;
        start(k);
      }
      busy = true;
      int status = 0;
      const bool ended = waitpid(k.child.pid, &status, WNOHANG) == k.child.pid;
      const double now = now_seconds();
      if (!ended && now < k.kill_at) continue;
      // A kill from here happens after `now`: the time after it is the one
      // the second is counted back from.
      double killed = now;
      if (!ended) {
        if (k.at_step)
          faults.push_back("worker " + std::to_string(w) + " round " + std::to_string(k.round) +
                           ": the save step never came");
        kill_child(k.child);
        killed = now_seconds();
        waitpid(k.child.pid, &status, 0);
      }
      close(k.child.out);
      k.child = Child();
      if (k.at_step) ++step_kills;
      judge(k, w, killed);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GE(kills, 500);
  RecordProperty("kills", kills);
  RecordProperty("step_kills", step_kills);
  RecordProperty("kills_with_unsaved_changes", unsaved);
  RecordProperty("oldest_lost_change_ms", static_cast<int>(oldest * 1000));
  std::printf("%d kills (%d at save steps), %d found unsaved changes, the oldest lost change "
              "%.0f ms old\n",
              kills, step_kills, unsaved, oldest * 1000);
}

}  // namespace
