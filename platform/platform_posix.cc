// The POSIX answers to platform.h: environment variables for the language
// and the settings folder, setlocale with POSIX locale names, open/fstat for
// files. Only libc: what needs the window system is in platform/window/.
#include "platform/platform.h"

#include "platform/file_replace.h"

#include <cerrno>
#include <cstdint>
#include <climits>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char kPathSeparator = '/';

std::string join_path(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += kPathSeparator;
  path += name;
  return path;
}

// ---------------------------------------------------------------------------
// Language and locale

namespace {

// An environment variable, with an empty value counted as unset (the usual
// reading of the locale and XDG variables).
const char* env_value(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

struct LanguageCode {
  const char* code;  // ISO 639-1 code as the locale names spell it
  unsigned id;       // primary language id
};

// The languages whose ids a user is likely to have; the start-up table only
// tells Chinese, Japanese and Korean apart from the rest.
constexpr LanguageCode kLanguages[] = {
    {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09},
    {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E}, {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15},
    {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"uk", 0x22}, {"vi", 0x2A},
};

}  // namespace

unsigned primary_language_of_locale(const char* locale_name) {
  if (!locale_name) return 0;
  // The language is what stands before the territory, codeset or modifier:
  // "ja_JP.UTF-8", "zh_TW", "de_DE@euro", "ko".
  size_t len = std::strcspn(locale_name, "_.@");
  for (const LanguageCode& language : kLanguages) {
    if (std::strlen(language.code) == len && std::strncmp(language.code, locale_name, len) == 0)
      return language.id;
  }
  return 0;
}

unsigned system_primary_language() {
  // The variable that decides the language of messages, in POSIX's order of
  // precedence.
  const char* name = env_value("LC_ALL");
  if (!name) name = env_value("LC_MESSAGES");
  if (!name) name = env_value("LANG");
  return primary_language_of_locale(name);
}

const char* posix_locale_name(const char* table_locale_name) {
  if (!table_locale_name) return "C";
  if (std::strcmp(table_locale_name, "Chinese_China.936") == 0) return "zh_CN.UTF-8";
  if (std::strcmp(table_locale_name, "Japanese_Japan.932") == 0) return "ja_JP.UTF-8";
  if (std::strcmp(table_locale_name, "Korean_Korea.949") == 0) return "ko_KR.UTF-8";
  return table_locale_name;
}

void set_process_locale(const char* table_locale_name) {
  // The result is not looked at: a locale this system lacks leaves the
  // process locale as it was.
  std::setlocale(LC_ALL, posix_locale_name(table_locale_name));
}

// ---------------------------------------------------------------------------
// Folders and files

std::string local_appdata_folder() {
  std::string folder;
  if (const char* appdata = env_value("LOCALAPPDATA")) {
    folder = appdata;
  } else if (const char* config = env_value("XDG_CONFIG_HOME");
             config && config[0] == kPathSeparator) {
    // A relative XDG_CONFIG_HOME is to be ignored, as unset.
    folder = config;
  } else if (const char* home = env_value("HOME")) {
    folder = join_path(home, ".config");
  } else {
    return std::string();
  }
  if (!path_exists(folder.c_str()) && !make_directory(folder.c_str())) return std::string();
  return folder;
}

std::string local_cache_folder() {
  std::string folder;
  if (const char* appdata = env_value("LOCALAPPDATA")) {
    folder = appdata;
  } else if (const char* cache = env_value("XDG_CACHE_HOME"); cache && cache[0] == kPathSeparator) {
    folder = cache;
  } else if (const char* home = env_value("HOME")) {
    folder = join_path(home, ".cache");
  } else {
    return std::string();
  }
  if (!path_exists(folder.c_str()) && !make_directory(folder.c_str())) return std::string();
  return folder;
}

bool path_exists(const char* path) {
  return path && access(path, F_OK) == 0;
}

bool make_directory(const char* path) {
  return path && mkdir(path, 0700) == 0;
}

bool is_regular_file_or_missing(const char* path) {
  if (!path) return false;
  struct stat st;
  // ENOTDIR: a part of the path is a file, so nothing has this name either.
  if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return S_ISREG(st.st_mode);
}

std::FILE* open_file_for_reading(const char* utf8_path) {
  if (!utf8_path) return nullptr;
  // Opening a FIFO for reading would wait for a writer; O_NONBLOCK lets the
  // type check come first.
  int fd = open(utf8_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

FileRead read_regular_file(const char* utf8_path, size_t max_size,
                           std::unique_ptr<unsigned char[]>* data, size_t* size, int* error) {
  data->reset();
  *size = 0;
  *error = 0;
  std::FILE* file = open_file_for_reading(utf8_path);
  if (!file) {
    *error = errno;
    return FileRead::kCannotOpen;
  }
  const int fd = fileno(file);
  struct stat st;
  FileRead result = FileRead::kCannotRead;
  if (fstat(fd, &st) != 0) {
    *error = errno;
  } else if (static_cast<unsigned long long>(st.st_size) > max_size) {
    result = FileRead::kTooLarge;
  } else {
    const size_t length = static_cast<size_t>(st.st_size);
    // Nothing has gone through the stream's buffer yet, so the descriptor
    // reads from the start, straight into the one allocation.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[length ? length : 1]);
    // No transparent huge pages are asked for: the file is read once, the
    // first large allocation of a run, and on a virtual machine that hands
    // free 2 MiB blocks back to its host a huge page taken from one costs
    // 3 to 5 times the 4 KiB pages it replaces.
    size_t done = 0;
    while (bytes && done < length) {
      const ssize_t n = read(fd, bytes.get() + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (!bytes) {
      *error = ENOMEM;
    } else if (done == length) {
      *data = std::move(bytes);
      *size = length;
      result = FileRead::kOk;
    } else {
      *error = errno;  // 0 for a file that shrank while it was read
    }
  }
  std::fclose(file);
  return result;
}

void ignore_file_size_signal() {
  // SIGXFSZ's default action ends the process (and leaves a half-written
  // temporary file behind); ignored, the write fails with EFBIG.
  std::signal(SIGXFSZ, SIG_IGN);
}

std::FILE* create_file_for_writing(const char* utf8_path) {
  return utf8_path ? std::fopen(utf8_path, "wb") : nullptr;
}

// ---------------------------------------------------------------------------
// Files replaced in one step, folders made on the way, paths looked up

std::FILE* create_file_beside(const std::string& target, std::string* temp_path, int* error) {
  // Beside the target, so that the final rename stays within one file
  // system and replaces the target in one step.
  std::string folder = folder_of(target);
  if (folder.empty()) folder = ".";
  std::string temp = join_path(folder, "." + base_name(target) + ".XXXXXX");
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  // mkstemp makes the file private; a new file gets the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    *error = errno;
    close(fd);
    unlink(name.data());
    return nullptr;
  }
  *temp_path = name.data();
  return file;
}

bool sync_file(std::FILE* file, int* error) {
  if (fsync(fileno(file)) == 0) return true;
  *error = errno;
  return false;
}

bool replace_file(const std::string& from, const std::string& to, int* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = errno;
  return false;
}

bool make_directories(const std::string& path) {
  // Each level in turn, from the top; a level that exists already is fine.
  for (size_t end = path.find(kPathSeparator, 1);; end = path.find(kPathSeparator, end + 1)) {
    const std::string level = path.substr(0, end);
    if (!level.empty()) mkdir(level.c_str(), 0777);
    if (end == std::string::npos) break;
  }
  return is_folder(path.c_str());
}

bool look_up_path(const char* utf8_path, bool* is_regular, int* error) {
  struct stat st;
  if (!utf8_path || stat(utf8_path, &st) != 0) {
    *error = utf8_path ? errno : EINVAL;
    return false;
  }
  *is_regular = S_ISREG(st.st_mode);
  return true;
}

// ---------------------------------------------------------------------------
// Dropped text

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string drop_line_to_path(const std::string& line) {
  static const char kScheme[] = "file://";
  static const char kLocalHost[] = "localhost";
  const size_t scheme_len = sizeof kScheme - 1;
  if (line.compare(0, scheme_len, kScheme) != 0) return line;

  std::string uri = line.substr(scheme_len);
  // Senders that keep the CR of text/uri-list's CR LF leave it on the line.
  if (!uri.empty() && uri.back() == '\r') uri.pop_back();
  const size_t host_len = sizeof kLocalHost - 1;
  if (uri.compare(0, host_len, kLocalHost) == 0 &&
      (uri.size() == host_len || uri[host_len] == kPathSeparator))
    uri.erase(0, host_len);

  std::string path;
  path.reserve(uri.size());
  for (size_t i = 0; i < uri.size(); ++i) {
    int hi = (uri[i] == '%' && i + 2 < uri.size()) ? hex_value(uri[i + 1]) : -1;
    int lo = hi >= 0 ? hex_value(uri[i + 2]) : -1;
    // %00 stays as written: no path can hold a zero byte, and decoding it
    // would silently cut the path short.
    if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}


// ---------------------------------------------------------------------------
// Font files the window watches and names

// strerror's words start with a capital: "Permission denied" becomes
// "permission denied", to continue a sentence that names the file.
std::string error_words(int error) {
  std::string words = std::strerror(error);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

bool write_file_replacing(const char* utf8_path, const void* bytes, size_t size, int* error) {
  int ignored = 0;
  int& err = error ? *error : ignored;
  err = 0;
  if (!utf8_path || !*utf8_path) {
    err = EINVAL;
    return false;
  }
  FileReplacement replacement;
  if (!replacement.begin(utf8_path, &err)) return false;
  errno = 0;
  if (std::fwrite(bytes, 1, size, replacement.stream()) != size) {
    err = errno ? errno : EIO;
    return false;
  }
  return replacement.commit(true, &err);
}

FileStamp file_stamp(const char* utf8_path) {
  FileStamp stamp;
  struct stat st;
  if (!utf8_path || stat(utf8_path, &st) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<long long>(st.st_size);
  stamp.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL +
                      static_cast<long long>(st.st_mtim.tv_nsec);
  stamp.changed_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL +
                     static_cast<long long>(st.st_ctim.tv_nsec);
  stamp.device = static_cast<unsigned long long>(st.st_dev);
  stamp.inode = static_cast<unsigned long long>(st.st_ino);
  return stamp;
}

std::string unreadable_reason(const char* utf8_path) {
  if (!utf8_path || !*utf8_path) return "has no name";
  struct stat st;
  if (stat(utf8_path, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "does not exist";
    return error_words(errno);
  }
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_size == 0) return "is empty";
  int fd = open(utf8_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return error_words(errno);
  close(fd);
  return "could not be read whole";
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of(kPathSeparator);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of(kPathSeparator);
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string(1, kPathSeparator) : path.substr(0, slash);
}

bool is_folder(const char* utf8_path) {
  struct stat st;
  return utf8_path && stat(utf8_path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string user_font_folder() {
  std::string data_home;
  if (const char* xdg = env_value("XDG_DATA_HOME"); xdg && xdg[0] == kPathSeparator) {
    data_home = xdg;
  } else if (const char* home = env_value("HOME")) {
    data_home = join_path(home, ".local/share");
  }
  if (!data_home.empty()) {
    std::string fonts = join_path(data_home, "fonts");
    if (is_folder(fonts.c_str())) return fonts;
  }
  if (is_folder("/usr/share/fonts")) return "/usr/share/fonts";
  return std::string();
}

}  // namespace platform
