/*
 * Tries each candidate path in turn and returns at the first that yields the symbol; each failure
 * adds a clause to one message, which the caller gets only when no candidate worked.
 */
#include "platform/package_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// The folder above the one holding the running program, or "".
std::string program_prefix() {
  std::vector<char> path(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", path.data(), PATH_MAX);
  if (n <= 0) return "";
  // readlink adds no terminating null, so the length comes from its result.
  std::string exe(path.data(), static_cast<size_t>(n));
  // Cuts the program's name, then its folder: /usr/bin/glyphwick becomes /usr/bin, then /usr. From
  // /bin/glyphwick nothing remains, which means the root.
  for (int level = 0; level < 2; ++level) {
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "";
    exe.resize(slash);
  }
  return exe.empty() ? "/" : exe;
}

}  // namespace

void* open_package_module(const char* file_name, const char* install_dir, const char* symbol,
                          std::string* error) {
  std::vector<std::string> candidates;
  const std::string prefix = program_prefix();
  if (!prefix.empty()) candidates.push_back(prefix + "/lib/glyphwick/" + file_name);
  if (install_dir != nullptr && *install_dir != 0)
    candidates.push_back(std::string(install_dir) + "/" + file_name);
  std::string reasons;
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) {
      reasons += (reasons.empty() ? "" : "; ") + path + " is missing";
      continue;
    }
    // RTLD_NOW makes an unresolved function fail here, where the next candidate can still be
    // tried, not at its first call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      reasons += (reasons.empty() ? "" : "; ") + std::string(why ? why : path.c_str());
      continue;
    }
    void* address = dlsym(module, symbol);
    if (address != nullptr) return address;
    reasons += (reasons.empty() ? "" : "; ") + path + " has no " + symbol;
    dlclose(module);
  }
  // No reasons means no candidates: the program's prefix was not found and install_dir was null or
  // empty.
  if (error) *error = reasons.empty() ? std::string(file_name) + " is not found" : reasons;
  return nullptr;
}

}  // namespace platform
