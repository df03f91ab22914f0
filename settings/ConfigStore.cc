#include "settings/ConfigStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "inifile/inifile.h"
#include "platform/platform.h"
#include "platform/save_files.h"
#include "settings/base64.h"
#include "settings/text_store.h"

namespace {

// The settings file's path is formatted into buffers of 511 bytes and a
// terminator; a longer path would name another file.
constexpr size_t kMaxPathLength = 511;

// What a newly made settings file holds: LF line ends, no terminator.
constexpr char kDefaultContent[] =
    "[WINDOW]\n"
    "X=20\n"
    "Y=20\n"
    "W=800\n"
    "H=500\n"
    "D=0\n"
    "[USER]\n"
    "fontsize=40\n"
    "workingpath=\n"
    "usertexts=\n";
static_assert(sizeof kDefaultContent - 1 == 78, "the default settings file is 78 bytes");

const char kWindowSection[] = "WINDOW";
const char kUserSection[] = "USER";
const char kUserTextKey[] = "usertexts";
const char kTextCheckKey[] = "textcheck";
const char kFontFileKey[] = "fontfile";
const char kFontFaceKey[] = "fontface";
const char kBoldKey[] = "bold";
const char kItalicKey[] = "italic";
const char kShapingKey[] = "shaping";
const char kWorkingPathKey[] = "workingpath";
const char kExportPathKey[] = "exportpath";

// A path kept as a plain value must fit on its key line and hold no line
// end; the writer quotes what needs quoting.
bool fits_on_a_line(const std::string& key, const std::string& value) {
  return key.size() + 1 + value.size() + 2 + 2 < INI_BUFFERSIZE &&
         value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

ConfigStore::ConfigStore(const char* base_path, const char* folder_name, const char* file_name)
    : ini_path(nullptr), isReady(false) {
  setup(base_path, folder_name, file_name);
}

ConfigStore::~ConfigStore() {
  delete[] ini_path;
  ini_path = nullptr;
  isReady = false;
}

void ConfigStore::setup(const char* base_path, const char* folder_name_arg,
                        const char* file_name_arg) {
  delete[] ini_path;
  ini_path = nullptr;
  isReady = false;
  folder_path.clear();
  file_name = "glyphwick.cfg";
  if (folder_name_arg) folder_name = folder_name_arg;

  if (base_path && file_name_arg) {
    // A caller that names base and file picks the folder itself; nothing is
    // created here.
    file_name = file_name_arg;
    if (folder_name.empty()) return;
    folder_path = platform::join_path(base_path, folder_name);
    if (folder_path.size() > kMaxPathLength) folder_path.clear();
  } else {
    use_default_folder();
  }
  if (folder_path.empty()) return;

  std::string path = platform::join_path(folder_path, file_name);
  if (path.size() > kMaxPathLength) return;

  // A folder or a pipe under the settings name is nothing to read or write
  // settings in.
  if (!platform::is_regular_file_or_missing(path.c_str())) return;
  // The default content is written as every save is (a synced copy renamed
  // into place), so a full disk leaves no file rather than an empty one. An
  // existing file is kept as it is, whatever it holds.
  if (!platform::path_exists(path.c_str()) &&
      ini_create(kDefaultContent, sizeof kDefaultContent - 1, path.c_str()) == 0)
    return;

  ini_path = new char[path.size() + 1];
  std::memcpy(ini_path, path.c_str(), path.size() + 1);
  isReady = true;
}

void ConfigStore::use_default_folder() {
  if (folder_name.empty()) return;
  std::string appdata = platform::local_appdata_folder();
  if (!appdata.empty()) {
    std::string folder = platform::join_path(appdata, folder_name);
    // A cut folder path would make a folder somewhere else.
    if (folder.size() <= kMaxPathLength) folder_path = folder;
  }
  if (folder_path.empty()) return;
  if (platform::path_exists(folder_path.c_str())) return;
  if (!platform::make_directory(folder_path.c_str())) folder_path.clear();
}

bool ConfigStore::load_window_geometry(int* x, int* y, int* w, int* h, int* screen) {
  if (!isReady || !ini_path) return false;
  *x = ini_read_long(kWindowSection, "X", 10, ini_path);
  *y = ini_read_long(kWindowSection, "Y", 10, ini_path);
  *w = ini_read_long(kWindowSection, "W", 800, ini_path);
  *h = ini_read_long(kWindowSection, "H", 500, ini_path);
  *screen = ini_read_long(kWindowSection, "D", 0, ini_path);
  return true;
}

bool ConfigStore::save_window_geometry(int x, int y, int w, int h, int screen) {
  Changes changes;
  changes.window_geometry(x, y, w, h, screen);
  return save(changes);
}

bool ConfigStore::load_font_size(int* size) {
  if (!isReady || !ini_path) return false;
  int value = ini_read_long(kUserSection, "fontsize", 0, ini_path);
  *size = value == 0 ? 40 : value;
  return true;
}

bool ConfigStore::save_font_size(int size) {
  Changes changes;
  changes.font_size(size);
  return save(changes);
}

std::string ConfigStore::full_text_path() const {
  // "glyphwick.cfg" keeps its whole text in "glyphwick.txt" beside it.
  std::string path = ini_path ? ini_path : "";
  size_t slash = path.find_last_of(platform::kPathSeparator);
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + ".txt";
}

text_store::Stored ConfigStore::load_stored_text() {
  text_store::Stored stored;
  if (!isReady || !ini_path) return stored;
  char value[INI_BUFFERSIZE];
  ini_read_text(kUserSection, kUserTextKey, "", value, sizeof value, ini_path);
  const int length = static_cast<int>(std::strlen(value));
  if (length > 0) {
    // Base64 never decodes to more bytes than it has characters.
    std::unique_ptr<unsigned char[]> scratch(new unsigned char[length]());
    const int decoded = base64_decode(value, scratch.get(), length);
    stored.cut.assign(reinterpret_cast<const char*>(scratch.get()), static_cast<size_t>(decoded));
  }
  ini_read_text(kUserSection, kTextCheckKey, "", value, sizeof value, ini_path);
  stored.record = text_store::parse_record(value);
  const std::string whole_path = full_text_path();
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
  int error = 0;
  const platform::FileRead read = platform::read_regular_file(
      whole_path.c_str(), text_store::kMaxWholeTextBytes, &bytes, &size, &error);
  if (read == platform::FileRead::kOk) {
    stored.whole_read = text_store::WholeRead::kRead;
    stored.whole.assign(reinterpret_cast<const char*>(bytes.get()), size);
    const platform::FileStamp whole_stamp = platform::file_stamp(whole_path.c_str());
    const platform::FileStamp settings_stamp = platform::file_stamp(ini_path);
    stored.whole_newer = whole_stamp.exists && settings_stamp.exists &&
                         whole_stamp.modified_ns > settings_stamp.modified_ns;
  } else if (platform::path_exists(whole_path.c_str()) || read != platform::FileRead::kCannotOpen) {
    stored.whole_read = text_store::WholeRead::kUnusable;
    stored.unusable = read == platform::FileRead::kTooLarge
                          ? std::string("is larger than 64 MiB")
                          : platform::unreadable_reason(whole_path.c_str());
  }
  return stored;
}

std::string ConfigStore::folder() const {
  return isReady ? folder_path : std::string();
}

bool ConfigStore::load_user_text(char** text) {
  if (!isReady || !ini_path) return false;
  const text_store::Choice choice = text_store::choose(load_stored_text());
  if (!choice.has_text) return false;
  char* result = new char[choice.text.size() + 1];
  std::memcpy(result, choice.text.data(), choice.text.size());
  result[choice.text.size()] = '\0';
  *text = result;
  return true;
}

std::string ConfigStore::load_plain_text(const char* key) {
  std::string value;
  load_plain_value(key, &value);
  return value;
}

bool ConfigStore::save_user_text(const char* text) {
  if (!isReady || !ini_path) return false;
  Changes changes;
  return changes.user_text(text) && save(changes);
}

bool ConfigStore::load_font_choice(std::string* path, long* face) {
  if (!isReady || !ini_path) return false;
  char stored[INI_BUFFERSIZE];
  ini_read_text(kUserSection, kFontFileKey, "", stored, sizeof stored, ini_path);
  if (!stored[0]) return false;
  *path = stored;
  long value = ini_read_long(kUserSection, kFontFaceKey, 0, ini_path);
  *face = value < 0 ? 0 : value;
  return true;
}

bool ConfigStore::save_font_choice(const std::string& path, long face) {
  if (!isReady || !ini_path) return false;
  Changes changes;
  return changes.font_choice(path, face) && save(changes);
}

bool ConfigStore::load_styles(bool* bold, bool* italic) {
  if (!isReady || !ini_path) return false;
  *bold = ini_read_long(kUserSection, kBoldKey, 0, ini_path) != 0;
  *italic = ini_read_long(kUserSection, kItalicKey, 0, ini_path) != 0;
  return true;
}

bool ConfigStore::save_styles(bool bold, bool italic) {
  Changes changes;
  changes.styles(bold, italic);
  return save(changes);
}

bool ConfigStore::load_shaping(bool* on) {
  if (!isReady || !ini_path) return false;
  // Files written before shaping existed have no such key: off.
  *on = ini_read_long(kUserSection, kShapingKey, 0, ini_path) != 0;
  return true;
}

bool ConfigStore::save_shaping(bool on) {
  Changes changes;
  changes.shaping(on);
  return save(changes);
}

bool ConfigStore::load_plain_value(const char* key, std::string* value) {
  if (!isReady || !ini_path) return false;
  char stored[INI_BUFFERSIZE];
  ini_read_text(kUserSection, key, "", stored, sizeof stored, ini_path);
  *value = stored;
  return true;
}

bool ConfigStore::save_plain_value(const char* key, const std::string& value) {
  if (!isReady || !ini_path || !fits_on_a_line(key, value)) return false;
  Changes changes;
  changes.set(kUserSection, key, value);
  return save(changes);
}

bool ConfigStore::load_working_path(std::string* folder) {
  return load_plain_value(kWorkingPathKey, folder);
}

bool ConfigStore::save_working_path(const std::string& folder) {
  return save_plain_value(kWorkingPathKey, folder);
}

bool ConfigStore::load_export_path(std::string* folder) {
  return load_plain_value(kExportPathKey, folder);
}

bool ConfigStore::save_export_path(const std::string& folder) {
  return save_plain_value(kExportPathKey, folder);
}

bool ConfigStore::save(const Changes& changes, std::string* problem) {
  if (!isReady || !ini_path) {
    if (problem) *problem = "there is no settings folder";
    return false;
  }
  // The whole text goes beside the settings file first, so that the cut in
  // the settings file never stands for a newer text than the file beside
  // it holds; a text that cannot be written leaves the settings file as it
  // was too, so that its cut and record still go with the file beside it.
  if (changes.has_text) {
    const std::string whole_path = full_text_path();
    int error = 0;
    if (!platform::write_file_replacing_tagged(whole_path.c_str(), changes.text.data(),
                                               changes.text.size(), &error)) {
      if (problem)
        *problem = "cannot write " + platform::base_name(whole_path) + ": " +
                   platform::error_words(error);
      return false;
    }
  }
  std::vector<IniChange> batch;
  for (const Changes::Entry& e : changes.entries)
    batch.push_back({e.section, e.key, e.value.c_str()});
  errno = 0;
  if (ini_write_batch(batch.data(), static_cast<int>(batch.size()), ini_path) != 0) return true;
  if (problem) {
    const int error = errno;
    *problem = "cannot write " + platform::base_name(ini_path) +
               (error ? ": " + platform::error_words(error) : std::string());
  }
  return false;
}

void ConfigStore::Changes::set(const char* section, const char* key, std::string value) {
  entries.push_back({section, key, std::move(value)});
}

void ConfigStore::Changes::window_geometry(int x, int y, int w, int h, int screen) {
  set(kWindowSection, "X", std::to_string(x));
  set(kWindowSection, "Y", std::to_string(y));
  set(kWindowSection, "W", std::to_string(w));
  set(kWindowSection, "H", std::to_string(h));
  set(kWindowSection, "D", std::to_string(screen));
}

void ConfigStore::Changes::font_size(int size) {
  set(kUserSection, "fontsize", std::to_string(size));
}

bool ConfigStore::Changes::user_text(const char* text) {
  if (!text) return false;
  // The line keeps room for 374 bytes of text; cutting before the encoding,
  // on a character boundary, keeps what comes back whole UTF-8. The whole
  // text goes to the file beside the settings file, and its record beside
  // the cut tells a later start which of the two is newer.
  std::string whole(text);
  const std::string cut = text_store::cut_of(whole);
  char* encoded = nullptr;
  int size = base64_encode(reinterpret_cast<const unsigned char*>(cut.data()),
                           static_cast<int>(cut.size()), &encoded);
  if (!encoded) return false;
  if (size > 0) {
    set(kUserSection, kUserTextKey, encoded);
    set(kUserSection, kTextCheckKey, text_store::record_of(whole, cut));
    has_text = true;
    this->text = std::move(whole);
  }
  delete[] encoded;
  return size > 0;
}

bool ConfigStore::Changes::font_choice(const std::string& path, long face) {
  if (!fits_on_a_line(kFontFileKey, path)) return false;
  set(kUserSection, kFontFileKey, path);
  set(kUserSection, kFontFaceKey, std::to_string(static_cast<int32_t>(face)));
  return true;
}

void ConfigStore::Changes::styles(bool bold, bool italic) {
  set(kUserSection, kBoldKey, bold ? "1" : "0");
  set(kUserSection, kItalicKey, italic ? "1" : "0");
}

void ConfigStore::Changes::bold(bool on) {
  set(kUserSection, kBoldKey, on ? "1" : "0");
}

void ConfigStore::Changes::italic(bool on) {
  set(kUserSection, kItalicKey, on ? "1" : "0");
}

void ConfigStore::Changes::window_position(int x, int y, int screen) {
  set(kWindowSection, "X", std::to_string(x));
  set(kWindowSection, "Y", std::to_string(y));
  set(kWindowSection, "D", std::to_string(screen));
}

void ConfigStore::Changes::window_size(int w, int h) {
  set(kWindowSection, "W", std::to_string(w));
  set(kWindowSection, "H", std::to_string(h));
}

bool ConfigStore::Changes::user_value(const char* key, const std::string& value) {
  if (!fits_on_a_line(key, value)) return false;
  set(kUserSection, key, value);
  return true;
}

void ConfigStore::Changes::shaping(bool on) {
  set(kUserSection, kShapingKey, on ? "1" : "0");
}

bool ConfigStore::Changes::working_path(const std::string& folder) {
  if (!fits_on_a_line(kWorkingPathKey, folder)) return false;
  set(kUserSection, kWorkingPathKey, folder);
  return true;
}
