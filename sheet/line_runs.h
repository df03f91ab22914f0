// The two runs over a text's lines that every road to a sheet takes, for
// the sheet module's own files: measuring (and, for the road that keeps
// line images, drawing) each line, and drawing measured lines onto a
// picture one line image at a time. The pieces are the text's lines in
// UTF-16, an empty piece standing for an empty line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sheet/sheet.h"

class FontRenderer;
class RgbImage;
struct SheetPlan;
struct SheetRequest;

/// Puts the request's variation and shaping settings on the renderer;
/// false, with plan->refused, refused_why and stop (kBadSetting) set, when
/// the font refuses one. Features it lacks go to plan->absent_features.
bool apply_settings(FontRenderer& font, const SheetRequest& request, SheetPlan* plan);

/// Each line in UTF-16, in order.
std::vector<std::u16string> wide_pieces(const std::vector<std::string>& pieces);

/// Every non-empty piece measured and sized at `size`, in text order, and
/// with its framed image drawn when `draw` is set (the images are then held
/// and count in the budget). A stop ends the run there and releases every
/// line image. The renderer takes the look's mode and colours before each
/// line.
SheetLines lay_out_lines(FontRenderer& font, const std::vector<std::u16string>& pieces, int size,
                         bool bold, bool italic, bool draw, const SheetProgress& progress,
                         const SheetLook& look = SheetLook());

/// Called after a line image has been drawn onto the target, with the line
/// (its image already released) while the renderer still has its style.
using LineDrawn = std::function<void(const SheetLine& line)>;

/// Draws each measured line's image and composites it onto `target` from
/// (x, y) down at once, releasing it before the next is drawn. False when a
/// line image cannot be allocated or `progress` says stop; the run is then
/// stopped at that line.
bool draw_lines_onto(FontRenderer& font, const std::vector<std::u16string>& pieces, int size,
                     bool bold, bool italic, RgbImage* target, int x, int y, SheetLines* lines,
                     const SheetProgress& progress, const LineDrawn& drawn_line,
                     const SheetLook& look = SheetLook());
