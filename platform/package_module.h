// Private shared objects of the package, opened at run time: a part of the
// program whose libraries only some runs need (shaping) lives in one, so
// that the runs without it never load them.
#pragma once

#include <string>

namespace platform {

/// Opens the package's shared object `file_name` and returns the address
/// of its symbol `symbol`, or null with the reason in *error. The object is
/// looked for in lib/glyphwick beside the folder of the running program
/// (<prefix>/bin/../lib/glyphwick when installed, the build tree's own
/// lib/glyphwick when not), then in `install_dir`, the folder it was
/// installed to. It stays open for the rest of the process.
void* open_package_module(const char* file_name, const char* install_dir, const char* symbol,
                          std::string* error);

}  // namespace platform
