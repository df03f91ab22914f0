// glyphwick-sheet's way of rendering and colours (--hinting, --antialias,
// --foreground, --background): their values checked, and what they put into
// the render request, the PNG's recipe and the --metrics lines.
#pragma once

#include <string>

#include "options/command_line.h"

struct SheetRecipe;
struct SheetRequest;

namespace sheet_cli {

/// The first of the four options given with a value that names nothing,
/// as a usage error naming the choices; "" when all are good.
std::string rendering_error(const cmdline::Parsed& parsed);
/// Sets the request's mode and colours from checked options.
void apply_rendering(const cmdline::Options& o, SheetRequest* request);
/// The recipe's entries for them: only the options given, in the words
/// the PNG keeps ("lcd-bgr", colour words RRGGBBAA).
void record_rendering(const cmdline::Options& o, SheetRecipe* recipe);
/// The fields every --metrics line ends with:
/// ,"hinting":"full","antialias":"gray","foreground":null,"background":null
/// (a colour given as its RRGGBBAA word).
std::string rendering_json(const SheetRequest& request);

}  // namespace sheet_cli
