// The installed tree holds what the README promises: both programs, the
// desktop entry, the icons at every size (the window's own picture), and a
// sheet renderer that runs on its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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
}

}  // namespace
