// Render viewer: an FLTK widget that shows one RGBA image (the render sheet)
// at its natural size between two thin rulers along its top and left edges,
// with a coordinate readout beside the pointer, and reports pointer, key,
// wheel and drop events to its owner through Fl_RenderViewerNotifier.
//
// Coordinates in reports are relative to the widget's top-left corner,
// rulers included. The viewer neither scrolls nor scales: what does not fit
// is clipped at the widget's edges.
//
// Ownership: setimage hands the image to the viewer, which releases it with
// rgbimg_discard when it is replaced, discarded or the viewer is destroyed.
// The notifier is not owned.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>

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
};
