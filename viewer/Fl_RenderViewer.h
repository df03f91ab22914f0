// Render viewer: an FLTK widget that shows one RGBA image (the render sheet)
// as a loupe: scrolled and zoomed (1x to 32x, nearest neighbour, a pixel
// grid from 8x), between rulers numbered in sheet pixels, with a readout
// strip that names the sheet pixel under the pointer, its RGBA value and
// where it lies in the text line under it. It reports pointer, key, wheel
// and drop events to its owner through Fl_RenderViewerNotifier.
//
// Controls: the wheel scrolls vertically, Shift+wheel horizontally,
// Ctrl+wheel zooms about the pointer; the middle button, or the left one
// with Space held, drags the sheet; the thin scroll bars (shown only where
// the sheet is longer than the view) drag or page. With the focus: arrows,
// Page Up/Down and Home/End scroll, + and - zoom about the pointer, 0 goes
// back to 1x. Every key and wheel event is reported, used or not; keys it
// has no use for go on to the window's shortcuts.
//
// Where things sit and what the rulers and the readout say is worked out by
// the view model (viewer/view.h); the widget only draws it. Only the visible
// part is scaled and handed to the toolkit, so a redraw costs the same for
// every sheet size, and no coordinate the toolkit sees passes 16 bits.
// Coordinates in reports are relative to the widget's top-left corner,
// rulers included.
//
// Ownership: setimage hands the image to the viewer, which releases it with
// rgbimg_discard when it is replaced, discarded or the viewer is destroyed.
// Pixels changed in place are not seen until the next setimage.
// The notifier is not owned. The line list is the viewer's own copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>

#include "imgkit/rgbimg.h"
#include "viewer/view.h"

class Fl_RenderViewer;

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
  /// Widget pixels one wheel notch or arrow key scrolls.
  static constexpr int kScrollStep = 40;

  /// Box FL_NO_BOX, colour FL_BLACK, label size 12, white, no label; redraws.
  Fl_RenderViewer(int x, int y, int w, int h);
  /// Releases the shown image.
  ~Fl_RenderViewer() override;

  /// Takes ownership of img and shows it, releasing the previous image; a null
  /// img is ignored. The scroll position stays where it still fits the new
  /// image; the line list is emptied.
  void setimage(RgbImage* img);
  /// The same, with the lines of the sheet for the readout (in sheet order).
  void setimage(RgbImage* img, std::vector<ViewerLine> lines);
  /// Releases the shown image; leaves none. Does not redraw.
  void discardimage();
  /// The shown image, or null.
  RgbImage* image() const { return viewimg; }
  /// The lines the readout names.
  const std::vector<ViewerLine>& lines() const { return lines_; }

  /// Where the sheet sits: zoom, scroll position, layout, the mapping.
  const ViewerView& view() const { return view_; }
  /// Zooms about widget-relative (wx, wy) and redraws when that changed.
  void zoom_about(int zoom, int wx, int wy);
  /// Scrolls to (x, y) widget pixels (clamped) and redraws when it moved.
  void scroll_to(int64_t x, int64_t y);
  /// The readout's text as last drawn.
  const std::string& readout() const { return readout_; }

  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

  /// Receiver of the reports; set by the owner, not owned.
  Fl_RenderViewerNotifier* notifier;
  /// What the owner adds to the readout for the sheet pixel (x, y) under
  /// the pointer (such as the same pixel of another sheet); may be empty.
  std::function<std::string(int64_t x, int64_t y)> readout_extra;

 private:
  enum class Drag { none, pan, hthumb, vthumb };

  bool drawlock;
  RgbImage* viewimg;
  Fl_Color rulerlinecolor;
  Fl_Color rulerfillcolor;
  ViewerView view_;
  std::vector<ViewerLine> lines_;
  std::string readout_;
  // The visible part, scaled, and the image over it that the toolkit keeps
  // a display copy of, with the view it was painted for.
  struct PaintKey {
    int64_t scroll_x, scroll_y;
    int zoom;
    ViewerRect view;
    uint32_t background;
    bool operator==(const PaintKey& o) const {
      return scroll_x == o.scroll_x && scroll_y == o.scroll_y && zoom == o.zoom &&
             view.x == o.view.x && view.y == o.view.y && view.w == o.view.w && view.h == o.view.h &&
             background == o.background;
    }
  };
  std::vector<unsigned char> painted_;
  Fl_RGB_Image* painted_image_ = nullptr;
  PaintKey painted_key_{0, 0, 0, {0, 0, 0, 0}, 0};
  // The pointer, widget-relative, as the last pointer event left it.
  int pointer_x_ = 0, pointer_y_ = 0;
  bool pointer_inside_ = false;
  bool space_down_ = false;
  Drag drag_ = Drag::none;
  int drag_x_ = 0, drag_y_ = 0;
  int64_t drag_scroll_x_ = 0, drag_scroll_y_ = 0;

  ViewerPixels pixels() const;
  void track_pointer();
  bool scroll_by(int64_t dx, int64_t dy);
  void press();
  void drag();
  bool key();
  void wheel();
  void paste();
  void draw_sheet();
  void release_painted();
  void draw_ruler(const ViewerRect& ruler, bool top);
  void draw_bars();
  void draw_readout();
};
