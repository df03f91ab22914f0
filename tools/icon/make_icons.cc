// Writes the window's icon picture at the hicolor theme's sizes, so that the
// desktop shows the same picture as the running window:
//   glyphwick-make-icons OUTDIR SIZE...  ->  OUTDIR/NxN/apps/glyphwick.png
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon/icon.h"
#include "platform/platform.h"
#include "pngout/png_out.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: glyphwick-make-icons OUTDIR SIZE...\n");
    return 2;
  }
  std::string root = argv[1];
  for (int i = 2; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    std::vector<unsigned char> pixels = glyphwick_icon_rgba(size);
    if (pixels.empty()) {
      std::fprintf(stderr, "glyphwick-make-icons: no picture at size '%s'\n", argv[i]);
      return 1;
    }
    std::string dir = root + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    // A folder that cannot be made shows as the PNG that cannot be written.
    platform::make_directories(dir);
    std::string path = dir + "/glyphwick.png";
    pngout::Encoding encoding;
    encoding.zlib_level = 9;  // made once, installed for good: small wins
    std::string error;
    if (!pngout::write_png_file_atomically(path, pixels.data(), size, size, {}, encoding,
                                              &error)) {
      std::fprintf(stderr, "glyphwick-make-icons: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
