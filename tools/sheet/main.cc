// glyphwick-sheet: the window's render sheet, written as a PNG file.
#include <cstdio>

#include "tools/sheet/options.h"
#include "tools/sheet/sheet_run.h"

int main(int argc, char** argv) {
  using sheet_cli::ParseResult;
  ParseResult parsed = sheet_cli::parse_options(argc, argv);
  switch (parsed.action) {
    case ParseResult::Action::kHelp:
      std::fputs(sheet_cli::help_text().c_str(), stdout);
      // fputs may only fill the stdio buffer, so a full disk or a closed pipe can first show up at
      // the flush. Its result decides the exit status, which keeps lost help text from ending as
      // kExitOk.
      return std::fflush(stdout) == 0 ? sheet_cli::kExitOk : sheet_cli::kExitOutput;
    case ParseResult::Action::kVersion:
      std::fputs(sheet_cli::version_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? sheet_cli::kExitOk : sheet_cli::kExitOutput;
    case ParseResult::Action::kUsageError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
                   sheet_cli::kProgramName, parsed.error.c_str(), sheet_cli::kProgramName);
      return sheet_cli::kExitUsage;
    case ParseResult::Action::kRun:
      break;
  }
  // Only kRun gets past the switch: the other three actions have returned their own status by now.
  return sheet_cli::run(parsed.options, stdin, stdout, stderr);
}
