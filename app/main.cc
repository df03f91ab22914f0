/*
 * Runs the window program: a command line status of 0 or more ends it at once, a negative one goes
 * on to set up locale, display and toolkit before WMain runs.
 */
#include "app/WMain.h"
#include "app/command_line.h"
#include "app/startup.h"
#include "imgkit/team_openmp.h"
#include "platform/platform.h"
#include "platform/window/display.h"

int main(int argc, char** argv) {
  WindowStart start;
  int status = handle_window_command_line(argc, argv, &start);
  if (status >= 0) return status;
  platform::ignore_file_size_signal();
  imgkit_team::install(imgkit_team::openmp_runner());
  InitLocale();
  platform::open_display_or_exit("glyphwick");
  InitToolkitDefaults();
  WMain* wmain = new WMain(start);
  int rc = wmain->Run();
  delete wmain;
  return rc;
}
