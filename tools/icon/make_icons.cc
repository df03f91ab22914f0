// Writes the Glyphwick icon at the hicolor theme's sizes:
//   glyphwick-make-icons OUTDIR   ->  OUTDIR/NxN/apps/glyphwick.png
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tools/icon/icon_picture.h"
#include "tools/sheet/png_out.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: glyphwick-make-icons OUTDIR\n");
    return 2;
  }
  const unsigned sizes[] = {16, 32, 48, 64, 128, 256};
  for (unsigned size : sizes) {
    std::string dir = std::string(argv[1]) + "/" + std::to_string(size) + "x" +
                      std::to_string(size);
    mkdir(argv[1], 0777);
    mkdir(dir.c_str(), 0777);
    dir += "/apps";
    mkdir(dir.c_str(), 0777);
    std::string path = dir + "/glyphwick.png";
    std::vector<unsigned char> pixels = glyphwick_icon::draw_icon(size);
    sheet_png::Encoding encoding;
    encoding.zlib_level = 9;  // installed once, kept small
    std::string error;
    if (!sheet_png::write_png_file_atomically(path, pixels.data(), size, size, {}, encoding,
                                              &error)) {
      std::fprintf(stderr, "glyphwick-make-icons: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
