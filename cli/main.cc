// glyphwick-sheet: the window's render sheet, written as a PNG file.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli/options.h"
#include "cli/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using sheet_cli::ParseResult;
  ParseResult parsed = sheet_cli::parse_options(argc, argv);
  switch (parsed.action) {
    case ParseResult::Action::kHelp:
      std::fputs(sheet_cli::help_text().c_str(), stdout);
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
  // A picture past the file-size limit is a failed write (status 5), not
  // the signal that would end the process with its temporary file left.
  platform::ignore_file_size_signal();
  // No team runner is installed (imgkit/team.h): for a whole sheet made by
  // one short-lived process, starting and joining a team for every large
  // glyph costs more than it saves, and much more on a busy machine
  // (bench/cli_bench.cc), so the program runs one thread and links no
  // thread library.
  // A failed allocation outside the composition's own checks (the text, the
  // stacked waterfall) is the documented out-of-memory status, not an abort.
  try {
    return sheet_cli::run(parsed.options, stdin, stdout, stderr);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory\n", sheet_cli::kProgramName);
    return sheet_cli::kExitNoMemory;
  }
}
