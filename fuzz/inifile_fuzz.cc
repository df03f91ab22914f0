// INI file access: the bytes of a settings file, then a short run of reads
// and writes of sections, keys and values taken from the input, in a private
// temporary folder.
//
// Each call is compared with a model of the file format (ini_model.h) that
// works on the file's pieces as the module reads them (a line, or 511 bytes
// of a longer one):
//  - a read delivers what the model finds, within the caller's buffer;
//  - a write returns 1, leaves no temporary file behind, and changes the file
//    only where it promises: the key's whole line (all its pieces) replaced
//    by the new key line, or the key line (after a CR LF and a section header
//    where those are due) inserted before the next section header or at the
//    end; every other byte stays where it was, and a value equal to the
//    stored one changes nothing;
//  - a batch of writes leaves what its writes one at a time leave, in the
//    order of where they land, for names and values without line ends;
//  - a written value reads back as written, apart from the documented cuts
//    (line length, blanks at the ends of an unquoted value), and exactly when
//    key, section and value are plain enough to survive the line syntax.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "ini_model.h"
#include "inifile/inifile.h"

namespace {

using ini_model::Change;
using ini_model::copy_text;
using ini_model::find_entry;
using ini_model::model_batch;
using ini_model::model_write;
using ini_model::Names;
using ini_model::names_of;
using ini_model::pieces_of;
using ini_model::plain_name;
using ini_model::plain_section;
using ini_model::reads_back_whole;

// GLYPHWICK_FUZZ_TRACE=1 prints every call, to turn a finding into a
// description.
bool tracing() {
  static const bool on = std::getenv("GLYPHWICK_FUZZ_TRACE") != nullptr;
  return on;
}

std::string shown(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data()); p < reinterpret_cast<const unsigned char*>(s.data() + s.size()); ++p) {
    if (*p >= 32 && *p < 127 && *p != '\\' && *p != '"') {
      out += static_cast<char>(*p);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", *p);
      out += hex;
    }
  }
  return out + "\"";
}

void trace(const char* call, const char* section, const std::string& key, const char* value) {
  if (tracing())
    std::fprintf(stderr, "%s(%s, %s, %s)\n", call, section ? shown(section).c_str() : "(null)",
                 shown(key).c_str(), shown(value).c_str());
}

// The file as it is and as the model has it, shown when a write differs.
void trace_files(const std::string& old, const std::string& now, const std::string& want) {
  if (!tracing()) return;
  std::fprintf(stderr, "  before %s\n  after  %s\n  model  %s\n", shown(old).c_str(),
               shown(now).c_str(), shown(want).c_str());
}

// The private folder once made. A failing run ends without destructors
// (libFuzzer leaves by _Exit after writing the input out), so a failure
// removes the folder itself, and nothing is left in /dev/shm either way.
std::string& made_folder() {
  static std::string dir;
  return dir;
}

// The folder and whatever a write left in it.
void remove_folder(const std::string& dir) {
  if (dir.empty()) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "inifile fuzz: %s\n", what);
  remove_folder(made_folder());
  std::abort();
}

// ---------------------------------------------------------------------------
// Files in a private folder

constexpr char kFolderPrefix[] = "glyphwick-inifuzz-";

// Folders of runs that ended by a signal (libFuzzer leaves by _Exit on an
// interrupt or a time-out, past every destructor) are found by the process
// number in their name and removed by the next run: a number no process has
// any more is a run that is over.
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
  for (const std::string& dir : abandoned) remove_folder(dir);
}

struct Folder {
  std::string dir;
  std::string file;
  Folder() {
    // In memory where the system has such a folder: every rewrite syncs its
    // copy to the disk, which a disk-backed folder pays for in milliseconds.
    remove_abandoned_folders("/dev/shm");
    remove_abandoned_folders("/tmp");
    const std::string name = kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    std::string shm_pattern = "/dev/shm/" + name;
    std::string tmp_pattern = "/tmp/" + name;
    const char* made = mkdtemp(&shm_pattern[0]);
    if (!made) made = mkdtemp(&tmp_pattern[0]);
    if (!made) fail("no temporary folder");
    dir = made;
    file = dir + "/glyphwick.cfg";
    made_folder() = dir;
  }
  ~Folder() { remove_folder(dir); }
  // Whether anything but the settings file is in the folder.
  bool has_others() const {
    bool others = false;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..") &&
            std::strcmp(e->d_name, "glyphwick.cfg"))
          others = true;
      closedir(d);
    }
    return others;
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

// Plain system calls rather than stdio, whose buffer set-up adds a status
// call and a seek to every read: the harness reads the file after every
// write, and system calls are most of what an input costs.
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

// ---------------------------------------------------------------------------
// The run of calls


const char* const kWords[] = {"USER", "WINDOW", "user", "fontsize", "usertexts", "X", "W", "",
                              "workingpath"};

// A text of the input as the module's C strings see it.
std::string c_text(FuzzedDataProvider& in, size_t max) {
  std::string s = in.ConsumeRandomLengthString(max);
  return s.c_str();
}

// A text near the line limits: a short head, then one byte repeated up to a
// length around the 507, 508 and 511 byte cuts.
std::string long_text(FuzzedDataProvider& in) {
  std::string s = c_text(in, 8);
  const char fill = static_cast<char>(in.ConsumeIntegralInRange<int>(1, 255));
  s.resize(in.ConsumeIntegralInRange<size_t>(495, 515), fill);
  return s;
}

std::string pick(FuzzedDataProvider& in, const std::vector<std::string>& from) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 4:
      return long_text(in);
    case 0:
      if (!from.empty()) return from[in.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
      [[fallthrough]];
    case 1:
      return kWords[in.ConsumeIntegralInRange<size_t>(0, sizeof kWords / sizeof *kWords - 1)];
    default:
      return c_text(in, 600);
  }
}

void check_read_text(FuzzedDataProvider& in, const std::string& file, bool exists,
                     const char* section, const std::string& key) {
  const bool null_key = in.ConsumeIntegralInRange<int>(0, 15) == 0;
  const bool null_fallback = in.ConsumeBool();
  const std::string fallback = c_text(in, 40);
  int size = in.ConsumeIntegralInRange<int>(-1, 600);
  if (in.ConsumeBool()) size = INI_BUFFERSIZE;
  // Exactly `size` bytes, so that a byte written past them is caught.
  std::vector<char> out(size > 0 ? size : 1, '\x7f');
  trace("ini_read_text", section, key, null_key ? "(null key)" : "");
  const int n = ini_read_text(section, null_key ? nullptr : key.c_str(),
                              null_fallback ? nullptr : fallback.c_str(), out.data(), size,
                              folder().file.c_str());
  if (size <= 0 || null_key) {
    if (n != 0 || out[0] != '\x7f') fail("read with no room or no key touched its output");
    return;
  }
  std::string want;
  if (!exists || find_entry(pieces_of(file), section, key.c_str(), &want, size) < 0)
    want = copy_text(null_fallback ? "" : fallback, size, QUOTE_PLAIN);
  if (std::strlen(out.data()) != want.size() || want != out.data() ||
      n != static_cast<int>(want.size()))
    fail("ini_read_text delivered another text than the file holds");
}

void check_read_long(FuzzedDataProvider& in, const std::string& file, bool exists,
                     const char* section, const std::string& key) {
  const int32_t fallback = in.ConsumeIntegral<int32_t>();
  trace("ini_read_long", section, key, "");
  const int32_t got = ini_read_long(section, key.c_str(), fallback, folder().file.c_str());
  std::string text;
  if (!exists || find_entry(pieces_of(file), section, key.c_str(), &text, 64) < 0) text.clear();
  int32_t want = fallback;
  if (!text.empty()) {
    const int base = text.size() > 1 && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
    long long v = std::strtoll(text.c_str(), nullptr, base);
    want = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  }
  if (got != want) fail("ini_read_long gave another number than the text holds");
}

// Returns the file as the write left it.
std::string check_write(const std::string& old, bool exists, const char* section,
                        const std::string& key, const std::string& value) {
  std::string want = model_write(exists, old, section, key.c_str(), value.c_str());
  trace("ini_write_text", section, key, value.c_str());
  if (ini_write_text(section, key.c_str(), value.c_str(), folder().file.c_str()) != 1)
    fail("ini_write_text failed in a writable folder");
  std::string now;
  if (!read_file(folder().file, &now)) fail("the file is gone after a write");
  if (now != want && key[0] == '[')
    want = model_write(exists, old, section, key.c_str(), value.c_str(), false);
  if (now != want) trace_files(old, now, want);
  if (now != want) fail("the write changed other bytes than its key line");

  if (!plain_name(key) || !plain_section(section)) return now;
  char out[INI_BUFFERSIZE];
  ini_read_text(section, key.c_str(), "\x01missing", out, sizeof out, folder().file.c_str());
  std::string stored;
  if (find_entry(pieces_of(now), section, key.c_str(), &stored, INI_BUFFERSIZE) < 0)
    fail("a written key cannot be found");
  if (stored != out) fail("a written value reads back otherwise than the line says");
  if (tracing()) std::fprintf(stderr, "  reads back %s\n", shown(out).c_str());
  if (reads_back_whole(key, value) && value != out) fail("a written value does not read back");
  return now;
}

// Returns the file as the batch left it.
std::string check_batch(FuzzedDataProvider& in, const std::string& old, bool exists,
                        const Names& names) {
  // Up to four changes: enough for two keys of one section, a key named
  // twice and a new section in one batch.
  std::vector<Change> changes(in.ConsumeIntegralInRange<size_t>(1, 4));
  std::vector<bool> no_section(changes.size());
  bool plain = true;
  for (size_t i = 0; i < changes.size(); ++i) {
    no_section[i] = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    changes[i].section = no_section[i] ? "" : pick(in, names.sections);
    changes[i].key = pick(in, names.keys);
    changes[i].value = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? long_text(in) : c_text(in, 100);
    plain = plain && plain_name(changes[i].key) && plain_section(changes[i].section.c_str()) &&
            changes[i].section.find(']') == std::string::npos &&
            changes[i].value.find('\n') == std::string::npos;
  }
  std::vector<IniChange> batch;
  for (size_t i = 0; i < changes.size(); ++i)
    batch.push_back({no_section[i] ? nullptr : changes[i].section.c_str(), changes[i].key.c_str(),
                     changes[i].value.c_str()});
  if (tracing())
    for (const IniChange& c : batch) trace("ini_write_batch", c.SectionName, c.Key, c.Value);
  if (ini_write_batch(batch.data(), static_cast<int>(batch.size()), folder().file.c_str()) != 1)
    fail("ini_write_batch failed in a writable folder");
  std::string now;
  if (!read_file(folder().file, &now)) fail("the file is gone after a batch");
  if (changes.size() == 1) {
    // One change is one ini_write_text.
    const char* sec = batch[0].SectionName;
    std::string want = model_write(exists, old, sec, batch[0].Key, batch[0].Value);
    if (now != want && changes[0].key[0] == '[')
      want = model_write(exists, old, sec, batch[0].Key, batch[0].Value, false);
    if (now != want) trace_files(old, now, want);
    if (now != want) fail("a batch of one changed other bytes than its key line");
    return now;
  }
  if (!plain) return now;
  // A zero byte in the old file: the module reads lines as C strings, so
  // the rest of such a line is not there for it, while the model of the
  // writes one at a time reads on (the regression inifile/batch_zero_byte
  // in fuzz/regressions/README.md); one write at a time is still checked
  // on such files above and in check_write.
  if (old.find('\0') != std::string::npos) return now;
  const std::string want = model_batch(exists, old, changes);
  if (now != want) trace_files(old, now, want);
  if (now != want) fail("a batch left another file than its writes one at a time");
  return now;
}

// The long write: the file its decimal text would give. Returns the file as
// the write left it.
std::string check_write_long(FuzzedDataProvider& in, const std::string& old, bool exists,
                             const char* section, const std::string& key) {
  const int32_t v = in.ConsumeIntegral<int32_t>();
  const std::string text = std::to_string(v);
  std::string want = model_write(exists, old, section, key.c_str(), text.c_str());
  trace("ini_write_long", section, key, text.c_str());
  if (ini_write_long(section, key.c_str(), v, folder().file.c_str()) != 1)
    fail("ini_write_long failed in a writable folder");
  std::string now;
  if (!read_file(folder().file, &now)) fail("the file is gone after a write");
  if (now != want && key[0] == '[')
    want = model_write(exists, old, section, key.c_str(), text.c_str(), false);
  if (now != want) trace_files(old, now, want);
  if (now != want) fail("ini_write_long wrote another file than its decimal text would");
  return now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Files of a few pieces and runs already hold every case of the line
  // syntax and of the copy in blocks (a line of two pieces and more, a
  // block flushed between pieces); longer ones only cost time.
  std::string file = in.ConsumeRandomLengthString(1536);
  // One byte says whether the file exists and whether a second call follows
  // the first: one call in two is enough for a write to meet what the
  // module itself wrote, and every call costs a dozen system calls.
  const int shape = in.ConsumeIntegralInRange<int>(0, 31);
  bool exists = shape % 16 != 0;
  const int steps = shape >= 16 ? 2 : 1;
  if (tracing()) std::fprintf(stderr, "file %s\n", exists ? shown(file).c_str() : "(none)");
  if (exists) write_file(folder().file, file);
  else unlink(folder().file.c_str()), file.clear();

  // Each call is checked against the model on the file the calls before it
  // left (so a write also meets the line ends and headers that the module
  // itself wrote), and a batch already makes several writes in one call.
  bool wrote = false;
  for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
    const Names names = names_of(file);
    const bool no_section = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const std::string section = pick(in, names.sections);
    const std::string key = pick(in, names.keys);
    const char* sec = no_section ? nullptr : section.c_str();
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 5:
        file = check_batch(in, file, exists, names);
        exists = wrote = true;
        break;
      case 0:
        check_read_text(in, file, exists, sec, key);
        break;
      case 1:
        check_read_long(in, file, exists, sec, key);
        break;
      case 2:
      case 3: {
        std::string value = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? long_text(in) : c_text(in, 600);
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
          // An equal value must leave the file alone.
          std::string stored;
          if (exists && find_entry(pieces_of(file), sec, key.c_str(), &stored, INI_BUFFERSIZE) >= 0)
            value = stored;
        }
        file = check_write(file, exists, sec, key, value);
        exists = wrote = true;
        break;
      }
      default:
        file = check_write_long(in, file, exists, sec, key);
        exists = wrote = true;
        break;
    }
  }
  // Once per input that wrote: a temporary file left by any of the writes
  // is still there, as no later write removes another's, and reads make
  // none.
  if (wrote && folder().has_others()) fail("a write left its temporary file behind");
  return 0;
}
