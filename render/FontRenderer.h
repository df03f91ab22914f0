// Font rendering engine: the only user of FreeType in Glyphwick.
//
// One FontRenderer stands for one loaded font file. It owns a FreeType library
// instance of its own (or shares one, see below), one face made from font bytes it owns (copied, or
// taken over from a FontBytes so that a large file is not held twice), and
// the style state (pixel size, colour word 0xRRGGBBAA, bold, italic and three
// tuning values) that measureText and renderText read afresh on every call.
// A failed load still gives an instance: loaded() is false, every query
// answers null or false, and it can be destroyed safely.
//
// Wide text is zero-terminated UTF-16. A surrogate pair is one character
// (one glyph, one advance); a lone surrogate is taken as the code it holds.
// Each glyph is kerned with the glyph set after it. Sizes and coordinates
// are whole pixels.
//
// Two ways of setting a line. Plain (the default): one glyph per character
// from the character map, the legacy kerning table between neighbours; the
// pen moves by each glyph's whole-pixel advance and kerning, and each glyph
// is measured and drawn with its bitmap at the pen plus its own left
// bearing (FreeType's bitmap_left), so that "fi" or "lj" sit as the font
// spaces them. A line whose first ink would fall left of its start (a "j"
// hanging left, an italic) is moved right just far enough that none does.
// The measured box runs from the line's start to the right edge of its
// rightmost ink, and holds every glyph drawn (synthetic bold aside, which
// grows the drawn bitmaps); a glyph without ink (a space) widens no box.
// Shaped (setShaping(true)): the line is cut into
// runs of one script and direction, shaped with the font's OpenType tables
// (ligatures, marks, contextual forms, kerning) and set in visual order;
// each glyph is drawn at its shaped position plus its own left bearing, the
// line moved right just far enough that no glyph starts left of it, and
// down just far enough that none rises above its top (the baseline then
// lies more than the size below the top: lastBaseline()). Both
// draw glyphs with the same synthetic bold and italic and the same blend;
// letter spacing applies to plain lines only.
//
// A face without outlines (a bitmap font, a colour emoji font) draws from
// the strike nearest the size, its bitmaps scaled to the size: 1-bit and
// grey strikes as coverage of the ink, colour (BGRA) glyphs in their own
// colours. Synthetic bold and italic leave such glyphs as they are.
//
// Ownership: created with new and destroyed with delete by its owner; never
// copied. The family and style strings belong to the face and live as long
// as the instance.
//
// A renderer may open its face in a FontLibrary shared with others instead
// of a library of its own: FreeType then sets up its font drivers once, not
// for every font (what a run over many fonts otherwise spends most of its
// time on for small ones). FreeType does not lock a library's list of
// faces, so renderers sharing one are created and destroyed on one thread
// at a time; each keeps the library alive until it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/text_types.h"

class RgbImage;
class ShaperLink;
struct ShapedLine;
struct PlainLine;
struct PlainStep;
class GlyphCache;
struct GlyphStyle;
struct FT_FaceRec_;
struct FT_LibraryRec_;

/// A FreeType library for renderers to share (see above).
class FontLibrary {
 public:
  /// A new library; null when FreeType cannot make one.
  static std::shared_ptr<FontLibrary> create();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
  /// The FreeType library handle.
  FT_LibraryRec_* get() const { return library_; }

 private:
  explicit FontLibrary(FT_LibraryRec_* library) : library_(library) {}
  FT_LibraryRec_* library_;
};

class FontRenderer {
 public:
  /// Copies `length` bytes of a font file and opens face `faceIndex` of it.
  /// Never fails outwardly: read the outcome with loaded().
  FontRenderer(const unsigned char* data, uint32_t length, long faceIndex,
               std::shared_ptr<FontLibrary> shared = nullptr);
  /// Takes over the bytes (no copy) and opens face `faceIndex` of them.
  /// Either constructor opens the face in `shared` when one is given.
  FontRenderer(FontBytes bytes, long faceIndex, std::shared_ptr<FontLibrary> shared = nullptr);
  /// Releases face, library and the font data, in that order.
  ~FontRenderer();
  FontRenderer(const FontRenderer&) = delete;
  FontRenderer& operator=(const FontRenderer&) = delete;

  /// True when the face was created.
  bool loaded() const;
  /// The face's family name; null without a face or a name.
  const char* familyName() const;
  /// The face's style name; null without a face or a name.
  const char* styleName() const;
  /// The font file's bytes the face was opened from (for reading its facts).
  const unsigned char* bytes() const { return fontData_; }
  uint32_t byteCount() const { return fontDataLength_; }
  /// How many faces the font file holds (1 for a plain font, more for a
  /// collection); 0 without a face.
  long faceCount() const;
  /// True when the face has no outlines and draws from its bitmap strikes,
  /// scaled to the size asked for: grey ones in the ink, colour ones in
  /// their own colours whatever the ink. False without a face.
  bool drawsStrikes() const;

  /// Stores sizes from 8 up only, but always sets the face to `pixels`.
  void setSize(uint32_t pixels);
  /// The text colour, a colour word 0xRRGGBBAA (opaque white at first).
  void setColor(uint32_t color);
  /// Synthetic bold: renderText emboldens each outline by the bold strength.
  void setBold(bool on);
  /// Synthetic italic: every glyph is slanted by 15 degrees, its advance kept.
  void setItalic(bool on);
  /// How outlines are hinted and anti-aliased (FreeType's defaults at
  /// first). Measuring follows the mode: boxes and plain advances are those
  /// of the glyphs as loaded in it. Strikes draw as they are in every mode.
  void setRenderMode(const RenderMode& mode) {
    if (mode == renderMode_) return;
    renderMode_ = mode;
    ++settingsSerial_;  // kept lines were measured with the other mode's boxes
  }
  RenderMode getRenderMode() const { return renderMode_; }
  /// How the text colour meets the pixels under it (added at first).
  void setInkBlend(InkBlend blend) { inkBlend_ = blend; }
  InkBlend getInkBlend() const { return inkBlend_; }

  /// Read-back of the style state (what measureText and renderText use).
  uint32_t getSize() const { return size_; }
  uint32_t getColor() const { return color_; }
  bool getBold() const { return bold_; }
  bool getItalic() const { return italic_; }
  /// True when the face carries a legacy kerning table (FT_HAS_KERNING).
  bool hasKerning() const { return kerning_; }

  /// Tuning values. The window never changes them (0, 2.8 and 1.0); they
  /// are open to tests and tools. Letter spacing is in pixels added after
  /// each advance, bold strength in percent of the pixel size (above 1.0 it
  /// also widens measurements), width scale a horizontal glyph factor.
  int32_t getLetterSpacing() const { return letterSpacing_; }
  void setLetterSpacing(int32_t pixels) { letterSpacing_ = pixels; }
  float getBoldStrength() const { return boldStrength_; }
  void setBoldStrength(float percent) { boldStrength_ = percent; }
  float getWidthScale() const { return widthScale_; }
  void setWidthScale(float scale) { widthScale_ = scale; }

  /// Shaped or plain lines (see above); plain after construction.
  void setShaping(bool on);
  bool getShaping() const { return shaping_; }
  /// Takes the options for shaped lines; false, keeping the previous ones,
  /// with a message in *error when one is malformed or unknown. Feature tags
  /// the font has no lookup for go to *absent (may be null).
  bool setShapeOptions(const ShapeOptions& options, std::string* error,
                       std::vector<std::string>* absent = nullptr);
  /// Variable fonts: design coordinates "wght=700,wdth=80" over the current
  /// ones, for both ways of setting. False with a message, and nothing
  /// changed, for bad syntax, an unknown axis or a value out of range.
  bool setVariations(const std::string& list, std::string* error);
  /// Variable fonts: the named instance called `name` (a style name such as
  /// "Bold"). False with a message listing the instances when none matches.
  bool setNamedInstance(const std::string& name, std::string* error);
  /// The glyphs of one line as the current way sets them: shaped, or one per
  /// character with its advance and kerning in whole pixels. False for null
  /// text or no face.
  bool lineGlyphs(const char16_t* text, std::vector<ShapedGlyph>* glyphs);
  /// Characters of the last measured or drawn line that the font has no
  /// glyph for (drawn as its missing-glyph box).
  uint32_t lastMissing() const { return missing_; }
  /// Forgets the glyphs kept from earlier lines; the next lines load theirs
  /// afresh. Only memory and time change, never a box or a pixel.
  void dropGlyphs();

  /// The face's glyphs (render/glyph_inventory.cc). How many it has; 0
  /// without a face.
  uint32_t glyphCount() const;
  /// The character map plain lines are set by: every character that gives
  /// a glyph, in ascending order. False without a face or a map.
  bool characterMap(std::vector<CharGlyph>* map) const;
  /// The glyph the character map gives `code`; 0 when it gives none.
  uint32_t glyphOf(uint32_t code) const;
  /// The glyph's name from the font's own tables; empty when it has none.
  std::string glyphName(uint32_t glyph) const;
  /// The glyph's metrics in font units and at the current size; false
  /// without a face or when the glyph does not load.
  bool glyphFacts(uint32_t glyph, GlyphFacts* facts);
  /// The legacy kerning table's value for the pair, in font units (0 when
  /// the face has no such table or the pair is not in it).
  int32_t legacyKerning(uint32_t left, uint32_t right) const;
  /// Plain lines whose code units are glyph indices, not characters, so
  /// that a glyph no character reaches can be drawn; off after
  /// construction. Shaped lines are not affected.
  void setGlyphIndices(bool on);
  bool getGlyphIndices() const { return glyphIndices_; }

  /// Measures one line with its top-left at 0, 0. False (and an all-zero
  /// rect) for null text, no face, a glyph that fails to load, or a box
  /// beyond the range of a TextRect; lastFailure() then says which.
  bool measureText(const char16_t* text, TextRect* rect);
  /// Why the last measureText failed (kNone when it did not).
  MeasureFailure lastFailure() const { return failure_; }
  /// The glyph index that failed to load, when lastFailure() is kGlyph.
  uint32_t failedGlyph() const { return failedGlyph_; }
  /// Bytes of coverage the largest glyph of the last measured line takes
  /// when drawn (its box, widened for bold): what drawing it may hold
  /// beside the image it is drawn into.
  uint64_t lastGlyphBytes() const { return largestGlyph_; }
  /// How far below the top of the last measured line its baseline lies, in
  /// pixels: the size, or more for a shaped line whose ink (stacked marks)
  /// rises higher than the size above the baseline. renderText puts the
  /// baseline of that line as far below the y it is given.
  uint32_t lastBaseline() const { return lastBaseline_; }
  /// Draws one line into *image with its top-left at (x, y) and reports the
  /// drawn box in rect (which may be null). False, with nothing drawn and
  /// rect untouched, when a precondition fails.
  bool renderText(RgbImage** image, int32_t x, int32_t y, const char16_t* text, TextRect* rect);

 private:
  /// The box renderText reports for a line drawn from (x, y): the pen's last
  /// y, the right edge of the widest glyph box and the tallest glyph value.
  TextRect drawn_box(int32_t x, int32_t y, int64_t penY, int64_t right, int64_t tallest) const;
  /// Sets the face to `pixels`: its pixel size, or for a face without
  /// outlines the nearest strike (strikePixels_ then says the size asked).
  void set_face_size(uint32_t pixels);
  /// The style every glyph of a line is loaded in.
  GlyphStyle glyph_style() const;
  /// Keeps the largest glyph box of the line being measured.
  void note_glyph_box(uint32_t width, uint32_t rows);
  /// Ends a measurement that failed on `glyph`: false.
  bool fail_glyph(uint32_t glyph);
  /// The box of a measured line from its right edge and line height, with
  /// the bold and spacing allowances; false when it passes a TextRect.
  bool finish_measure(int64_t right, int64_t lineH, TextRect* rect);
  /// The shaped counterparts of measureText and renderText (shaped_text.cc).
  bool measure_shaped(const char16_t* text, TextRect* rect);
  bool render_shaped(unsigned char* pixels, RgbImage* img, int32_t x, int32_t y,
                     const char16_t* text, TextRect* rect);
  /// The glyphs of a line as the shaper sets them, scaled to the size asked
  /// for when the face draws from a strike.
  void shape_line(const char16_t* text, uint32_t n, std::vector<ShapedGlyph>* glyphs);
  /// The shaper, made on first use; null without a face.
  ShaperLink* shaper();
  /// Opens the face from fontData_ (already set) and sets the start size.
  void open_face(long faceIndex);
  /// Makes a size request the glyph cache holds back, before anything
  /// else changes the face.
  void settle_face();
  /// The steps of a plain line of n code units: the kept ones when the text
  /// and settings are the same, else walked afresh.
  const std::vector<PlainStep>& plain_steps(const char16_t* text, uint32_t n);
  /// How far a plain line is moved right so that its leftmost ink begins at
  /// its start (0 when none falls left of it), as measureText finds it.
  int64_t plain_shift(const char16_t* text, uint32_t n);
  /// Keeps that shift with the kept steps, for the style it was found in.
  void keep_plain_shift(int64_t shift);

  // The state, every field in one block: members end in an underscore,
  // private functions are written in snake_case.
  FT_FaceRec_* face_;
  FT_LibraryRec_* library_;
  uint32_t size_;
  uint32_t color_;
  bool kerning_;
  bool loaded_;
  int32_t letterSpacing_;
  bool bold_;
  float boldStrength_;
  bool italic_;
  float widthScale_;
  const unsigned char* fontData_;
  uint32_t fontDataLength_;
  /// Keeps borrowed font bytes alive; empty when fontData_ is our own.
  std::shared_ptr<const void> fontKeeper_;
  /// Every glyph loaded and rendered once per size and style, read by both
  /// measureText and renderText.
  std::unique_ptr<GlyphCache> glyphCache_;
  /// The library `library_` belongs to when it is shared; null when the
  /// renderer owns it.
  std::shared_ptr<FontLibrary> sharedLibrary_;
  bool shaping_ = false;
  RenderMode renderMode_{};
  InkBlend inkBlend_ = InkBlend::kAdd;
  bool glyphIndices_ = false;
  uint32_t missing_ = 0;
  MeasureFailure failure_ = MeasureFailure::kNone;
  uint32_t failedGlyph_ = 0;
  uint64_t largestGlyph_ = 0;
  uint32_t lastBaseline_ = 12;
  // The size a face without outlines scales its strike to; 0 for outlines.
  uint32_t strikePixels_ = 0;
  // The pixel size the face was last set to by FT_Set_Pixel_Sizes; 0 when
  // unknown (a strike face, or after the outlines changed).
  uint32_t requestedPixels_ = 0;
  // Released before the face it works on.
  std::unique_ptr<ShaperLink> shaper_;
  ShapeOptions shapeOptions_;
  // Bumped by every change of size, options or variation: a kept shaped
  // line made under another serial is stale.
  uint64_t settingsSerial_ = 0;
  std::unique_ptr<ShapedLine> lastShaped_;
  // The character map's and kerning table's answers for the last plain
  // line, read again by drawing it.
  std::unique_ptr<PlainLine> lastPlain_;
};
