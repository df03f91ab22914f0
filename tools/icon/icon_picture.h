// The Glyphwick icon as a picture of any square size: a dark tile showing a
// white letter on its red baseline inside a green text frame, the guides of
// a rendered line. Drawn from shapes, so every installed size is sharp.
#pragma once

#include <vector>

namespace glyphwick_icon {

/// size x size RGBA pixels (R, G, B, A; rows without gaps; straight alpha),
/// transparent outside the tile's rounded corners. Empty for size 0.
std::vector<unsigned char> draw_icon(unsigned size);

}  // namespace glyphwick_icon
