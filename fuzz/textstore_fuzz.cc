// The two files of the user's text: a settings file and a text file made
// from the input, then a session's load and saves over them, in a private
// temporary folder.
//
// Promises checked:
//  - choose() on what the input claims the two places hold gives one of the
//    texts there (the text file whole or the cut), never a mix; a pair one
//    save wrote comes back as its text, nothing kept aside;
//  - a record reads back as written;
//  - a session loads what choose() picks from the files, and a save of a
//    changed text comes back exactly (an empty text as none) from a fresh
//    start, with no temporary file left;
//  - a text file that the load did not take and that no save recorded is
//    kept aside, byte for byte, when the save replaces it;
//  - a save cut off between its two files (the settings file put back as
//    the save before left it) comes back as the newer text;
//  - of two sessions on the folder, the one that saves last wins and the
//    other's text is kept in a file beside it.
//
// Input: the last byte picks how the files are made and what runs on them
// (a checksum of the whole input picks whether the files are made at all),
// then the settings file's extra lines, its "usertexts" bytes, its record's
// text, the text file's bytes, and the texts the sessions save.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/ConfigStore.h"
#include "settings/base64.h"
#include "settings/session_store.h"
#include "settings/text_store.h"

namespace {

// GLYPHWICK_FUZZ_TRACE=1 prints what a finding compared.
bool tracing() {
  static const bool on = std::getenv("GLYPHWICK_FUZZ_TRACE") != nullptr;
  return on;
}

std::string& made_folder() {
  static std::string dir;
  return dir;
}

void remove_folder(const std::string& dir, bool itself) {
  if (dir.empty() || (itself && unlink(dir.c_str()) == 0)) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      const std::string path = dir + "/" + e->d_name;
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    closedir(d);
  }
  if (itself) rmdir(dir.c_str());
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "textstore fuzz: %s\n", what);
  remove_folder(made_folder() + "/glyphwick", true);
  remove_folder(made_folder(), true);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

constexpr char kFolderPrefix[] = "glyphwick-textfuzz-";

// Folders of runs that ended by a signal, found by the process number in
// their name.
void remove_abandoned_folders(const char* parent) {
  DIR* d = opendir(parent);
  if (!d) return;
  std::vector<std::string> abandoned;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name + sizeof kFolderPrefix - 1, &end, 10);
    if (pid <= 0 || pid > INT_MAX || *end != '-') continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      abandoned.push_back(std::string(parent) + "/" + e->d_name);
  }
  closedir(d);
  for (const std::string& dir : abandoned) {
    remove_folder(dir + "/glyphwick", true);
    remove_folder(dir, true);
  }
}

struct Folder {
  std::string base;  // what the store is given
  std::string dir;   // base/glyphwick
  Folder() {
    // In memory where the system has such a folder: every save syncs.
    remove_abandoned_folders("/dev/shm");
    remove_abandoned_folders("/tmp");
    const std::string name = kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    std::string shm = "/dev/shm/" + name, tmp = "/tmp/" + name;
    const char* made = mkdtemp(&shm[0]);
    if (!made) made = mkdtemp(&tmp[0]);
    if (!made) fail("no temporary folder");
    base = made;
    made_folder() = base;
    dir = base + "/glyphwick";
  }
  ~Folder() {
    remove_folder(dir, true);
    remove_folder(base, true);
  }
  std::string cfg() const { return dir + "/glyphwick.cfg"; }
  std::string txt() const { return dir + "/glyphwick.txt"; }
};

Folder& folder() {
  static Folder f;
  return f;
}

bool read_file(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->clear();
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

void write_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    fail("cannot write");
  close(fd);
}

// The names in the folder other than the two files.
std::vector<std::string> others(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != "glyphwick.cfg" && n != "glyphwick.txt")
        names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

std::string encoded(const std::string& bytes) {
  char* text = nullptr;
  base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<int>(bytes.size()), &text);
  std::string out = text ? text : "";
  delete[] text;
  return out;
}

// A text as the window holds one: no NUL.
std::string window_text(FuzzedDataProvider& in, size_t most) {
  std::string s = in.ConsumeRandomLengthString(most);
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.erase(nul);
  return s;
}

// What a fresh start shows.
struct Start {
  bool has_text;
  std::string text;
};
// A start's text is the choice over what the two places hold (the other
// values it reads are the INI module's, fuzzed on their own).
Start fresh_start(const std::string& base) {
  ConfigStore store(base.c_str(), "glyphwick", "glyphwick.cfg");
  const text_store::Choice c = text_store::choose(store.load_stored_text());
  return {c.has_text, c.text};
}

void expect_back(const std::string& base, const std::string& text, const char* what) {
  const Start s = fresh_start(base);
  if (tracing())
    std::fprintf(stderr, "%s: want %zu bytes [%s], got %d %zu [%s]\n", what, text.size(),
                 text.c_str(), s.has_text, s.text.size(), s.text.c_str());
  if (text.empty()) check(!s.has_text, what);
  else check(s.has_text && s.text == text, what);
}

}  // namespace

// Every INI read of a load allocates its line buffers and paths anew: a
// quarantine of 64 MB instead of 256 MB lets freed blocks be used again
// while their pages are still mapped, and ten frames of each allocation's
// stack are unwound instead of thirty; a fault is still reported with where
// the block came from.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64:malloc_context_size=10";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  const std::string lines = in.ConsumeRandomLengthString(200);
  const std::string cut_bytes = in.ConsumeRandomLengthString(400);
  // A record as a save writes it (of a text whose cut is the settings
  // file's: a save cut off between its files leaves that), or the input's.
  std::string record_text = in.ConsumeRandomLengthString(60);
  if (flags & 0x04) record_text = text_store::record_of(cut_bytes, text_store::cut_of(cut_bytes));
  const std::string whole = in.ConsumeRandomLengthString(2000);
  const std::string a = window_text(in, 1000);
  const std::string b = window_text(in, 1000);

  // The choice itself, on what the input claims.
  text_store::Stored claimed;
  claimed.cut = text_store::cut_of(cut_bytes);
  claimed.record = text_store::parse_record(record_text.c_str());
  claimed.whole_read = static_cast<text_store::WholeRead>(flags % 3);
  if (claimed.whole_read == text_store::WholeRead::kRead) claimed.whole = whole;
  if (claimed.whole_read == text_store::WholeRead::kUnusable) claimed.unusable = "is a folder";
  claimed.whole_newer = (flags & 0x08) != 0;
  const text_store::Choice got = text_store::choose(claimed);
  if (got.has_text)
    check(got.text == claimed.cut ||
              (claimed.whole_read == text_store::WholeRead::kRead && got.text == claimed.whole),
          "a text that is in neither place");
  else
    check(claimed.cut.empty(), "a cut that did not come back");
  if (got.keep_whole_aside) {
    check(claimed.whole_read != text_store::WholeRead::kMissing, "kept aside a missing file");
    // A text file that is a text is kept aside only when another is shown.
    const bool a_text = claimed.whole_read == text_store::WholeRead::kRead &&
                        !claimed.whole.empty() && claimed.whole.find('\0') == std::string::npos;
    check(!a_text || !got.has_text || got.text != claimed.whole, "kept aside what is shown");
  }
  {
    text_store::Stored pair;
    pair.whole_read = text_store::WholeRead::kRead;
    pair.whole = a;
    pair.cut = text_store::cut_of(pair.whole);
    const std::string record = text_store::record_of(pair.whole, pair.cut);
    pair.record = text_store::parse_record(record.c_str());
    check(pair.record.valid && pair.record.length == pair.whole.size(), "a record read back");
    const text_store::Choice c = text_store::choose(pair);
    if (!pair.whole.empty()) check(c.has_text && c.text == pair.whole, "one save's pair");
    check(!c.keep_whole_aside, "one save's pair kept aside");
  }
  // The files cost a hundred system calls: one input in eight goes on to
  // them, picked by a checksum of the whole input, so that the mutants of
  // an input that reached them do so one time in eight as well (a flag
  // bit would keep nearly all of them there), and an input always takes
  // the same way.
  if (text_store::checksum(reinterpret_cast<const char*>(data), size) % 8 != 0) return 0;

  // The files as the input makes them.
  Folder& f = folder();
  remove_folder(f.dir, true);
  if (mkdir(f.dir.c_str(), 0700) != 0) fail("no settings folder");
  std::string cfg = "[USER]\n";
  if (flags & 0x80) cfg += "usertexts=" + encoded(cut_bytes) + "\n";
  if (flags & 0x04) cfg += "textcheck=" + record_text + "\n";
  cfg += lines;
  write_file(f.cfg(), cfg);
  if (claimed.whole_read == text_store::WholeRead::kRead) write_file(f.txt(), whole);
  if (claimed.whole_read == text_store::WholeRead::kUnusable) mkdir(f.txt().c_str(), 0700);

  {
    ConfigStore store(f.base.c_str(), "glyphwick", "glyphwick.cfg");
    if (!store.ready()) return 0;
    SessionStore session(&store);
    SessionValues v = session.load();
    // The load's note is there exactly when the text file is to be kept.
    const bool keep_whole = !session.load_note().empty();
    const bool changed = !v.has_text || v.text != a;
    v.has_text = true;
    v.text = a;
    const SessionStore::Outcome out = session.save(v);
    check(out.ok, out.message.c_str());
    if (!changed) return 0;
    std::string now;
    check(read_file(f.txt(), &now) && now == a, "the saved text file");
    // What the load did not take is kept, byte for byte.
    const std::vector<std::string> kept = others(f.dir);
    check(kept.size() == (keep_whole ? 1u : 0u), "files beside the two");
    if (keep_whole && claimed.whole_read == text_store::WholeRead::kRead) {
      std::string aside;
      check(read_file(f.dir + "/" + kept[0], &aside) && aside == whole, "the kept text file");
    }
    if (!kept.empty()) remove_folder(f.dir + "/" + kept[0], true);
    expect_back(f.base, a, "a saved text");

    // One in eight of these: a save cut off, one in eight: two sessions.
    const int extra = flags & 0x07;
    if (extra == 1 && !b.empty() && b != a) {
      // A save of b cut off after its text file, before its settings file.
      std::string before;
      check(read_file(f.cfg(), &before), "the settings file");
      v.text = b;
      check(session.save(v).ok, "the second save");
      write_file(f.cfg(), before);
      expect_back(f.base, b, "the newer text after a cut-off save");
      v.text = a;
      check(session.save(v).ok, "a save after the cut-off one");
    }
    if (extra == 2 && !b.empty() && b != a) {
      // A second session saves b, then this one saves a changed text.
      ConfigStore store2(f.base.c_str(), "glyphwick", "glyphwick.cfg");
      SessionStore two(&store2);
      SessionValues v2 = two.load();
      v2.has_text = true;  // a window always holds a text
      v2.text = b;
      check(two.save(v2).ok, "the second window's save");
      v.text = a + "!";
      check(session.save(v).ok, "the first window's save");
      expect_back(f.base, v.text, "the last window's text");
      const std::vector<std::string> kept = others(f.dir);
      // The same text in both windows is nothing to keep.
      check(kept.size() == (b == v.text ? 0u : 1u), "the other window's text kept");
      std::string aside;
      if (!kept.empty()) {
        check(read_file(f.dir + "/" + kept[0], &aside) && aside == b, "the other window's text");
        remove_folder(f.dir + "/" + kept[0], true);
      }
    }
    check(others(f.dir).empty(), "temporary or kept files left");
  }
  return 0;
}
