// The Glyphwick icon picture: a dark tile with rounded corners showing a
// light "G" standing on an accent baseline, the way a rendered line shows a
// glyph over its baseline guide. The window attaches it at 64 and 16 pixels
// and the build installs it at the desktop's icon sizes, so both show the
// same picture.
//
// Pixels are R, G, B, A bytes, rows without gaps, straight alpha; the
// caller owns the returned bytes. Nothing here throws but std::bad_alloc.
#pragma once

#include <vector>

/// The icon at size x size; empty for a size of 0 or less.
std::vector<unsigned char> glyphwick_icon_rgba(int size);
