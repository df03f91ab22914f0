// Render viewer: an FLTK widget that shows one RGBA image (the render sheet)
// at its natural size between two thin rulers along its top and left edges,
// with a coordinate readout beside the pointer, and reports pointer, key,
// wheel and drop events to its owner through Fl_RenderViewerNotifier.
//
// Coordinates in reports are relative to the widget's top-left corner,
// rulers included. The viewer neither scrolls nor scales: what does not fit
// is clipped at the widget's edges. A sheet that reaches past what the X
// server can hold in one display copy (a side or an edge beyond 32767
// pixels) is drawn from a view of its part inside the widget; every other
// sheet is handed to the toolkit whole, so its cached display copy is reused
// from one redraw to the next.
//
// Ownership: setimage hands the image to the viewer, which releases it with
// rgbimg_discard when it is replaced, discarded or the viewer is destroyed.
// The notifier is not owned.
#pragma once

#include <cstddef>

#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>

class Fl_RenderViewer;

// The parts of drawing that need no display, kept apart so that they can be
// checked without a window. Positions are FLTK window coordinates unless
// called widget-relative.

/// Length of the ruler tick at window coordinate `at` on a strip `thickness`
/// pixels across: thickness / 2, or trunc(thickness * 0.75f) where `at` is a
/// positive multiple of 10.
int viewer_tick_length(int at, unsigned thickness);

/// The guide line drawn with the coordinate readout.
enum class ReadoutGuide {
  none,        ///< over the image area, the corner square or a strip's edge
  vertical,    ///< over the top ruler: a line down through the pointer
  horizontal,  ///< over the left ruler: a line across through the pointer
};

/// True when the readout is drawn for the pointer at (ex, ey): right of and
/// below the widget's top-left corner (x, y), possibly beyond its far edges.
bool viewer_readout_shown(int ex, int ey, int x, int y);

/// Writes the readout text for the pointer at widget-relative (rx, ry) into
/// `text` (`size` bytes, always terminated when size > 0) and returns the
/// guide line that goes with it.
ReadoutGuide viewer_readout_text(int rx, int ry, unsigned rulerleft, unsigned rulertop, char* text,
                                 size_t size);

/// A rectangle in window coordinates.
struct ViewerRect {
  int x, y, w, h;
};

/// The readout box around a text of tw x th pixels for the pointer at
/// (ex, ey) on a widget at (x, y) of height h: left of and below the pointer,
/// moved right of the left ruler when it would start left of it, and kept
/// below the top ruler or above the bottom edge.
ViewerRect viewer_readout_box(int ex, int ey, int tw, int th, int x, int y, int h,
                              unsigned rulerleft, unsigned rulertop);

/// Largest side of a display copy the X server holds, and largest window
/// coordinate the toolkit's clipping works with (both are 16-bit there).
constexpr int kViewerMaxDisplayCoord = 32767;

/// Width and height of the part of an img_w x img_h image that the viewer
/// hands to the toolkit, which caches a display copy of all it is given, when
/// the image's top-left corner is at window (ox, oy): the whole image when it
/// ends within kViewerMaxDisplayCoord on both axes; otherwise its top-left
/// part that fits the avail_w x avail_h area between the image origin and
/// the widget's far edges (0 x 0 when nothing of it is visible).
ViewerRect viewer_drawn_part(int img_w, int img_h, int ox, int oy, int avail_w, int avail_h);

/// What the viewer reports to its owner. Every call runs on the UI thread.
class Fl_RenderViewerNotifier {
 public:
  /// Pointer moved over the viewer (inside 1); 0, 0, 0 when it leaves.
  virtual void OnMouseMove(Fl_RenderViewer* viewer, int x, int y, int inside) = 0;
  /// A button was released over a shown image (1 left, 2 middle, 3 right).
  virtual void OnMouseClick(Fl_RenderViewer* viewer, int x, int y, int button) = 0;
  /// A key (FLTK key code) with the raw shift, ctrl and alt state bits; the
  /// wheel arrives here too, as key 19 with its steps in shift and ctrl.
  virtual void OnKeyPressed(Fl_RenderViewer* viewer, unsigned short key, int shift, int ctrl,
                            int alt) = 0;
  /// Dropped or pasted text; the copy is valid only during the call.
  virtual void OnDropText(Fl_RenderViewer* viewer, const char* text) = 0;
  /// A draw of the viewer has finished.
  virtual void OnDrawComplete() = 0;
};

class Fl_RenderViewer : public Fl_Box {
 public:
  /// Box FL_NO_BOX, colour FL_BLACK, label size 12, white, no label; redraws.
  Fl_RenderViewer(int x, int y, int w, int h);
  /// Releases the shown image.
  ~Fl_RenderViewer() override;

  /// Takes ownership of img and shows it, releasing the previous image; a null
  /// img is ignored.
  void setimage(Fl_RGB_Image* img);
  /// Releases the shown image; leaves none. Does not redraw.
  void discardimage();
  /// The shown image, or null.
  Fl_RGB_Image* image() const { return viewimg; }

  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

  /// Receiver of the reports; set by the owner, not owned.
  Fl_RenderViewerNotifier* notifier;

 private:
  bool drawlock;
  Fl_RGB_Image* viewimg;
  unsigned rulertop;
  unsigned rulerleft;
  Fl_Color rulerlinecolor;
  Fl_Color rulerfillcolor;
  char coordtext[100];
  // A view of the top-left part of an image too large for one display copy
  // (same pixels, no copy of its own), made for the current widget size and
  // released with the image; null for images drawn whole. It holds only the
  // view object and its display copy, so deleting it frees no pixels.
  Fl_RGB_Image* viewpart = nullptr;

  void releasepart();
};
