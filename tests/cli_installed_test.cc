// The installed tree holds what the README promises: both programs, the
// desktop entry, the icons at every size (the window's own picture), and a
// sheet renderer that runs on its own and shapes through the module beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli_png.h"
#include "cli_run.h"
#include "icon/icon.h"
#include "test_helpers.h"

namespace {

using namespace cli_testing;
using testing_helpers::math_font;
using testing_helpers::otf_font;
using testing_helpers::read_bytes;
using testing_helpers::read_file;
using testing_helpers::serif_font;
using testing_helpers::TempDir;
using testing_helpers::ttc_font;
using testing_helpers::ttf_font;
using testing_helpers::variable_font;
using testing_helpers::write_bytes;

// ---------------------------------------------------------------------------
// The installed tree

TEST(Install, TreeHoldsProgramsDesktopEntryAndIcons) {
  TempDir prefix;
  std::string command = "cmake --install '" GLYPHWICK_BUILD_DIR "' --prefix '" +
                        prefix.path() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  for (const char* program : {"bin/glyphwick", "bin/glyphwick-sheet"}) {
    EXPECT_EQ(access(prefix.file(program).c_str(), X_OK), 0) << program;
  }
  // The desktop entry is named after the software-centre id, which the
  // AppStream entry carries and launches.
  std::string desktop =
      read_bytes(prefix.file("share/applications/org.glyphwick.glyphwick.desktop"));
  for (const char* line : {"[Desktop Entry]", "Type=Application", "Name=Glyphwick",
                           "Exec=glyphwick %f", "Icon=glyphwick", "StartupWMClass=glphwck",
                           "Categories=Graphics;Viewer;"}) {
    std::vector<std::string> lines = lines_of(desktop);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  std::string metainfo =
      read_bytes(prefix.file("share/metainfo/org.glyphwick.glyphwick.metainfo.xml"));
  EXPECT_NE(metainfo.find("<id>org.glyphwick.glyphwick</id>"), std::string::npos);
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">org.glyphwick.glyphwick.desktop<"),
            std::string::npos);
  for (const char* program : {"glyphwick", "glyphwick-sheet"}) {
    const std::string completion =
        prefix.file(std::string("share/bash-completion/completions/") + program);
    EXPECT_EQ(access(completion.c_str(), R_OK), 0) << completion;
  }
  // The installed icons are the window's own picture, at every size.
  for (unsigned size : {16u, 32u, 48u, 64u, 128u, 256u}) {
    std::string n = std::to_string(size);
    cli_png::Decoded icon =
        cli_png::decode(prefix.file("share/icons/hicolor/" + n + "x" + n + "/apps/glyphwick.png"));
    ASSERT_TRUE(icon.ok) << n;
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
    EXPECT_TRUE(icon.pixels == glyphwick_icon_rgba(static_cast<int>(size))) << n;
  }
  // The installed sheet renderer runs on its own.
  const std::string installed = prefix.file("bin/glyphwick-sheet");
  EXPECT_EQ(std::system(("'" + installed + "' --version >/dev/null").c_str()), 0);

  // Shaping comes from the module installed in lib/glyphwick, found beside
  // the program wherever the tree lies: the installed program shapes as the
  // build tree's does, byte for byte.
  const std::string module = prefix.file("lib/glyphwick/glyphwick-shaper.so");
  ASSERT_EQ(access(module.c_str(), R_OK), 0) << module;
  const std::string shape_args = "'" + std::string(ttf_font()) + "' --shape -s 24 -t 'office AV fi'";
  const std::string ours = prefix.file("installed.png");
  ASSERT_EQ(std::system(("'" + installed + "' " + shape_args + " -o '" + ours + "'").c_str()), 0);
  const Outcome built = run_sheet({ttf_font(), "--shape", "-s", "24", "-t", "office AV fi", "-o",
                                   prefix.file("built.png")});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(read_file(ours) == read_file(prefix.file("built.png")));

  // Without its module the program still draws plain sheets, and a shaped
  // one fails as a setting it cannot honour, saying why.
  if (access(GLYPHWICK_MODULE_DIR "/glyphwick-shaper.so", F_OK) == 0) {
    GTEST_SKIP() << "a module is installed at " GLYPHWICK_MODULE_DIR ", where the program looks too";
  }
  ASSERT_EQ(std::rename(module.c_str(), (module + ".away").c_str()), 0);
  const std::string err = prefix.file("err.txt");
  EXPECT_EQ(std::system(("'" + installed + "' " + shape_args + " -o '" + prefix.file("no.png") +
                         "' 2>'" + err + "'").c_str()),
            2 << 8);
  EXPECT_NE(read_bytes(err).find("shaping is not available"), std::string::npos) << read_bytes(err);
  EXPECT_NE(access(prefix.file("no.png").c_str(), F_OK), 0) << "a PNG was written";
  EXPECT_EQ(std::system(("'" + installed + "' '" + std::string(ttf_font()) + "' -s 24 -t 'office AV' -o '" +
                         prefix.file("plain.png") + "'").c_str()),
            0);
}

}  // namespace
