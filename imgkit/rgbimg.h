// RGBA image toolkit: in-memory pixel images (RgbImage), alpha-blended lines
// and rectangle outlines, compositing and release. It needs no windowing
// toolkit, so the command line draws its sheets without one; the window
// hands a copy of what it shows to the toolkit itself.
//
// Colour word: a 32-bit 0xRRGGBBAA value, red in the top byte, alpha in the
// low byte (0 transparent, 255 opaque). In pixel memory it becomes the bytes
// R, G, B, A. Images are depth 4 (R, G, B, A) or 3 (R, G, B); rows follow each
// other without gaps, pixel (x, y) starts at byte
// (y * w + x) * d, and alpha is straight, not premultiplied.
//
// Ownership: an RgbImage object never owns the pixels it describes. The
// buffer of an image made by rgbimg_create belongs to whoever holds the
// pointer, who releases it exactly once, and only with rgbimg_discard, which
// frees the buffer and then the object; RgbImagePtr is the owner type that
// does so. An RgbImage made by hand over a buffer of the caller's is deleted
// with delete and leaves that buffer alone.
// Nothing here is thread-safe on one image; only the fill of rgbimg_create
// runs on several threads, and it is joined before the call returns.
#pragma once

#include <memory>

/// Width x height pixels of depth bytes each at a buffer it does not own.
/// Any values can be described (the engine draws into grey images and must
/// refuse odd ones); rgbimg_create makes only depth 3 or 4 and sides of at
/// least 1. Not copyable: a copy would invite a second rgbimg_discard.
class RgbImage {
 public:
  /// Describes the buffer at `pixels` (which may be null); takes nothing over.
  RgbImage(unsigned char* pixels, int width, int height, int depth)
      : pixels_(pixels), width_(width), height_(height), depth_(depth) {}
  RgbImage(const RgbImage&) = delete;
  RgbImage& operator=(const RgbImage&) = delete;

  /// Width in pixels.
  int w() const { return width_; }
  /// Height in pixels.
  int h() const { return height_; }
  /// Bytes per pixel.
  int d() const { return depth_; }
  /// The first byte of the top row, or null.
  unsigned char* pixels() const { return pixels_; }

 private:
  unsigned char* pixels_;
  int width_;
  int height_;
  int depth_;
};

/// New image of width x height pixels of `depth` bytes, every pixel set to
/// `color`. Null for a zero side, a depth other than 3 or 4, or a byte count
/// that does not fit in 32 bits. A failed allocation throws std::bad_alloc.
RgbImage* rgbimg_create(unsigned width, unsigned height, unsigned depth, unsigned color);

/// Blends `color` into every pixel of the line from (x1, y1) to (x2, y2), both
/// ends included, each pixel once; pixels outside the image are skipped.
/// A slanted line steps one pixel per unit of its longer axis (Bresenham) and
/// covers the same pixels whichever end comes first.
/// Does nothing for a null image, a depth below 3 or a colour with alpha 0.
void rgbimg_draw_line(RgbImage* image, int x1, int y1, int x2, int y2, unsigned color);

/// Outline joining the corners (x, y) and (x + w, y + h), both included: to
/// frame a W x H area pass W - 1 and H - 1. Nothing for negative w or h.
void rgbimg_draw_rect(RgbImage* image, int x, int y, int w, int h, unsigned color);

/// Composites `source` over `dest` (source-over, straight alpha, the source's
/// alpha scaled by `opacity`) with the source's top-left pixel at (x, y).
/// False only when an image is null. Only depths 3 and 4 are
/// composited; other depths leave `dest` unchanged. Opacity is clamped to 0..1.
bool rgbimg_draw_image(RgbImage* dest, RgbImage* source, int x, int y, float opacity);

/// The pixel work of rgbimg_draw_image on a raw destination buffer of
/// width x height pixels of `depth` bytes laid out as above.
void rgbimg_blend_buffer(unsigned char* dest, unsigned width, unsigned height, int depth,
                         RgbImage* source, int x, int y, float opacity);

/// Releases the image held at `image` (buffer, then object) and stores null
/// there. An address holding null is accepted and left alone.
void rgbimg_discard(RgbImage** image);

/// The deleter of RgbImagePtr: rgbimg_discard.
struct RgbImageRelease {
  void operator()(RgbImage* image) const { rgbimg_discard(&image); }
};

/// The one owner of an image made by rgbimg_create.
using RgbImagePtr = std::unique_ptr<RgbImage, RgbImageRelease>;
