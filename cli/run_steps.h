// The steps of a glyphwick-sheet run that more than one kind of run takes:
// the plain sheet (cli/run.cc) and the comparison of two fonts
// (cli/compare_run.cc). Each tells the user what went wrong on `err` and
// returns the exit status for it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "render/FontRenderer.h"
#include "sheet/recipe.h"
#include "sheet/request.h"

namespace sheet_cli {

/// Tells why the font refused a setting of the request; kExitUsage.
int report_refused(const Options& o, const SheetPlan& plan, std::FILE* err);

/// Warns of each line that is not UTF-8 (it is still drawn).
void warn_malformed_utf8(const std::vector<std::string>& pieces, std::FILE* err);

/// Opens face o.face of o.font; kExitOk, or kExitFont with the reason.
int open_font(const Options& o, std::FILE* err, std::unique_ptr<FontRenderer>* font);

/// The output names a folder: "somedir/", or the name of one that exists.
bool output_is_folder(const std::string& path);

/// A waterfall has its sizes written at the left unless --no-labels.
bool labelled(const Options& o);

/// The text from -t, -f or `in`; kExitOk, or kExitTextInput.
int read_text(const Options& o, std::FILE* in, std::FILE* err, std::string* text);

/// Tells why a plan or its draw stopped; the exit status for it.
int report_stop(const SheetPlan& plan, std::FILE* err);

/// The picture as a PNG file (or on `out` for -o -) whose text chunks say
/// how to make it again, with `more` entries before the text; kExitOk, or
/// kExitOutput with the reason told.
int write_png(const Options& o, const FontRenderer& font, const std::string& text,
              const RgbImage& picture, std::FILE* out, std::FILE* err,
              const std::vector<RecipeEntry>& more = {});

/// The request the options make of `text`.
SheetRequest sheet_request(const Options& o, const std::string& text);

}  // namespace sheet_cli
