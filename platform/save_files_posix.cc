// The POSIX answers to save_files.h: kill(pid, 0) for a process's
// existence, readdir, O_EXCL creates and renameat2's RENAME_NOREPLACE.
#include "platform/save_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

long process_id() {
  return static_cast<long>(getpid());
}

bool process_exists(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  // EPERM: a process of another user holds the number.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(dir);
  return names;
}

bool remove_file(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

namespace {

// Writes all of `size` bytes and flushes them to the disk.
bool write_all_and_sync(int fd, const void* bytes, size_t size, int* error) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

}  // namespace

bool write_new_file(const std::string& path, const void* bytes, size_t size, int* error) {
  int ignored = 0;
  int& err = error ? *error : ignored;
  err = 0;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno;
    return false;
  }
  bool ok = write_all_and_sync(fd, bytes, size, &err);
  if (close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (!ok) unlink(path.c_str());
  return ok;
}

bool rename_without_replacing(const std::string& from, const std::string& to, int* error) {
  int ignored = 0;
  int& err = error ? *error : ignored;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
  // A file system without the flag: a hard link is made only where nothing
  // is, and a folder is renamed after a look.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) {
    err = EEXIST;
    return false;
  }
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  err = errno;
  return false;
}

bool write_file_replacing_tagged(const char* utf8_path, const void* bytes, size_t size,
                                 int* error) {
  int ignored = 0;
  int& err = error ? *error : ignored;
  err = 0;
  if (!utf8_path || !*utf8_path) {
    err = EINVAL;
    return false;
  }
  // Through a link, the file it names is the one replaced.
  std::string target = utf8_path;
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(utf8_path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(utf8_path, resolved))
    target = resolved;
  std::string folder = folder_of(target);
  if (folder.empty()) folder = ".";
  std::string name = join_path(folder, "." + base_name(target) + "." +
                                           std::to_string(process_id()) + ".XXXXXX");
  std::vector<char> temp(name.begin(), name.end());
  temp.push_back('\0');
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    err = errno;
    return false;
  }
  // mkstemp makes the file private; a new file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = write_all_and_sync(fd, bytes, size, &err);
  if (close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (ok && rename(temp.data(), target.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) unlink(temp.data());
  return ok;
}

long tagged_temp_owner(const std::string& entry, const std::string& target_name) {
  // "." NAME "." digits "." and six characters of mkstemp's.
  const std::string head = "." + target_name + ".";
  if (entry.size() < head.size() + 8 || entry.compare(0, head.size(), head) != 0) return 0;
  const size_t dot = entry.size() - 7;
  if (entry[dot] != '.' || dot == head.size()) return 0;
  long pid = 0;
  for (size_t i = head.size(); i < dot; ++i) {
    const char c = entry[i];
    if (c < '0' || c > '9' || pid > INT_MAX / 10) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

long long seconds_since_modified(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  const long long now = static_cast<long long>(std::time(nullptr));
  const long long age = now - static_cast<long long>(st.st_mtime);
  return age < 0 ? 0 : age;
}

}  // namespace platform
