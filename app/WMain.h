// The main window and its controller. WMain builds the widget tree of the
// one window, restores the render size, the user's text and the window
// geometry from its settings store, and runs the event loop for main().
// Every widget callback reaches WidgetCB through the one static trampoline
// fl_wcb; the viewer's reports arrive through Fl_RenderViewerNotifier, of
// which only dropped text acts: it is taken as the path of a font file.
//
// Ownership: WMain owns its ConfigStore and its current FontRenderer; the
// viewer owns the sheet it shows (`sheet` only marks that it holds one made
// here); the widgets belong to the toolkit's tree under `window`, which
// WMain deletes last. All of it runs on the UI thread, which holds the
// toolkit lock from construction on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <FL/Enumerations.H>

#include "app/font_session.h"
#include "app/rendering_menu.h"
#include "app/text_input.h"
#include "sheet/recipe.h"
#include "sheet/request.h"
#include "sheet/sheet.h"
#include "viewer/Fl_RenderViewer.h"

class Autosave;
class CompareView;
class ProofPanel;
class GlyphView;
class ConfigStore;
class FontRenderer;
class FontWatch;
class Fl_Box;
class Fl_Button;
class Fl_Double_Window;
class Fl_Group;
class Fl_Menu_Button;
class Fl_Multiline_Input;
class Fl_Value_Input;
class Fl_Widget;

/// What the command line asks of a new window: a font to open instead of
/// the last one, and which of its faces.
struct WindowStart {
  std::string font_path;  ///< "" for the font of the last session
  long face = 0;
  std::string compare_path;  ///< a second font to compare it with; "" for none
};

class WMain final : public Fl_RenderViewerNotifier {
 public:
  /// Builds, restores and shows the window; the text input takes the focus.
  /// The start font (or else the last session's) is opened and rendered.
  explicit WMain(const WindowStart& start = WindowStart());
  /// Deletes the settings store, the viewer's sheet, the font and the window.
  ~WMain();
  WMain(const WMain&) = delete;
  WMain& operator=(const WMain&) = delete;

  /// The toolkit's event loop; returns when the window is hidden (0 without
  /// a window).
  int Run();

  /// The callback of the window and the four buttons; `data` is the WMain.
  static void fl_wcb(Fl_Widget* w, void* data);
  /// Runs the command of `w`: close, Load Font, the B and I toggles, Render.
  void WidgetCB(Fl_Widget* w);
  /// The native file dialog; a picked file is loaded as if it was dropped.
  void LoadFontDialog();
  /// The Render command: the typed lines become the viewer's sheet. A long
  /// run shows how far it got and lets the window answer; a new Render, a
  /// new font or closing the window stops it.
  void RenderSheet();
  /// Opens face `face` of the font file at `path` and renders with it; a
  /// file that does not load keeps the current font and says why.
  bool OpenFont(const std::string& path, long face);
  /// Steps `delta` faces through the loaded collection and renders.
  void StepFace(int delta);
  /// Reloads the font after its file changed on disk and renders again.
  void ReloadFont();
  /// Ctrl+S: asks where to write the sheet on screen as PNG (default: the
  /// font's name and size, in the last export folder) and writes it.
  void ExportSheet();
  /// Writes the sheet on screen to `path` as the command line writes its
  /// PNG, with the same text chunks; says in the info box how it went.
  bool ExportSheetTo(const std::string& path);
  /// Writes the settings this window changed (geometry, size, text, font,
  /// styles) now; a failure is said in the info box until a save succeeds.
  bool SaveSettings();
  /// Asks for SaveSettings within a second of the first unsaved change;
  /// later changes do not push it back, so steady typing is saved too.
  void ScheduleSave();
  /// The Changes view on or off: the sheet with every pixel that differs
  /// from the previous build (or the compared font) marked.
  void ShowChanges(bool on);
  /// Flips the viewer between the new sheet and the previous build's (or
  /// the compared font's) in place.
  void FlipBuild();
  /// "Compare with...": face 0 of the font file at `path` becomes font B,
  /// each line drawn with it under the loaded font's and compared (an
  /// empty path ends that); renders when `render`. A file that does not
  /// load changes nothing and says why.
  bool CompareWith(const std::string& path, bool render = true);
  /// The file dialog of "Compare with..." (Ctrl+K).
  void CompareWithDialog();
  /// The window's own shortcuts, seen before any widget: Ctrl+Q, Ctrl+S,
  /// Ctrl+Page Up/Down, Ctrl+D (Changes), Ctrl+B (the flip), Ctrl+K
  /// (Compare with...) and Ctrl+Shift+K (its end). True when the key was
  /// one of them.
  bool HandleShortcut(int key, int state);

  // Fl_RenderViewerNotifier: only OnDropText acts.
  void OnMouseMove(Fl_RenderViewer* viewer, int x, int y, int inside) override;
  void OnMouseClick(Fl_RenderViewer* viewer, int x, int y, int button) override;
  void OnKeyPressed(Fl_RenderViewer* viewer, unsigned short key, int shift, int ctrl,
                    int alt) override;
  /// Loads the font file named by the first line of `text` and renders.
  void OnDropText(Fl_RenderViewer* viewer, const char* text) override;
  void OnDrawComplete() override;

  // The widget tree, public like the members of a designed window so that
  // the window can be inspected as a whole.
  Fl_Double_Window* window = nullptr;
  Fl_Group* grpTop = nullptr;
  Fl_Group* grpTopLeft = nullptr;
  Fl_Group* grpTopRight = nullptr;
  Fl_Group* grpMiddle = nullptr;
  Fl_Group* grpText = nullptr;
  Fl_Group* grpRender = nullptr;
  Fl_Group* grpViewer = nullptr;
  Fl_Button* btnLoadFont = nullptr;
  Fl_Button* btnBold = nullptr;
  Fl_Button* btnItalic = nullptr;
  /// "fi": OpenType shaping on or off.
  Fl_Button* btnShape = nullptr;
  Fl_Button* btnRender = nullptr;
  /// "Rendering": hinting, anti-aliasing and colours.
  Fl_Menu_Button* mnuRendering = nullptr;
  /// What the Rendering menu has chosen.
  RenderingChoice renderingChoice;
  /// "Glyphs": the face's glyph grid on show instead of the text's sheet.
  Fl_Button* btnGlyphs = nullptr;
  /// "Blocks": the Unicode blocks the face covers; one jumps the grid there.
  Fl_Menu_Button* mnuBlocks = nullptr;
  /// The glyph grid's pages, pointing and clicking.
  std::unique_ptr<GlyphView> glyphView;
  /// "Changes": the Changes view on or off.
  Fl_Button* btnChanges = nullptr;
  Fl_Value_Input* inpFontSize = nullptr;
  Fl_Box* boxFontInfo = nullptr;
  TextInput* inpText = nullptr;
  Fl_RenderViewer* viewer = nullptr;
  /// Waterfall sizes, Live, and a variable font's instances and axes, at the
  /// right of the viewer while it is shown (app/proof_panel.h).
  ProofPanel* proofPanel = nullptr;
  /// Ctrl+P: the proofing panel wanted on show (a variable font shows it).
  bool proofWanted = false;
  /// Shows or hides the proofing panel as the font and proofWanted ask.
  void place_proof_panel();

  /// The window's label points here for the window's lifetime.
  char title[512] = {};
  /// The current font, lent by `fonts`; null when there is none.
  FontRenderer* fontRenderer = nullptr;
  /// The loaded font file and face, and the rules for changing them.
  std::unique_ptr<FontSession> fonts;
  // Wakes the window when the font file is written (app/font_watch.h).
  std::unique_ptr<FontWatch> fontWatch;
  /// The sheet last handed to the viewer (owned by the viewer), or null.
  RgbImage* sheet = nullptr;
  /// What the info box says: the loaded font, or the last thing that went
  /// wrong; boxFontInfo's label points at it.
  std::string fontInfo;
  /// What the info box said before a render added its count of missing
  /// characters, so that the next render can say it afresh.
  std::string infoBase;
  bool infoProblem = false;
  /// How the sheet on screen was made (for its export); meaningful while
  /// `sheet` is set.
  SheetRecipe shown;
  /// The settings store; without it nothing is restored or saved.
  ConfigStore* config = nullptr;
  /// When the settings are saved, and what this window read and wrote.
  std::unique_ptr<Autosave> autosave;
  /// The comparison with the previous build or a second font.
  std::unique_ptr<CompareView> changes;

 private:
  /// The Render command's run: one at a time, and what is asked for while
  /// it runs waits for it to stop.
  struct RenderRun {
    /// A Render is running (its lines let the window answer events).
    bool running = false;
    /// Set to stop the running Render at its next line.
    bool cancel = false;
    /// Set for a Render asked for while one ran: it runs when that one stops.
    bool again = false;
    /// What waits for the running Render to stop (a font change).
    std::function<void()> after;
    /// Ctrl+S came while a Render ran: its sheet is exported when it is done.
    bool export_after = false;
  };
  RenderRun renderRun;

  // The construction steps, in the order the constructor runs them.
  /// Load Font, B, I, the size field, fi and the font name, left to right.
  void build_top_bar();
  /// The text input and the Render button beside it.
  void build_text_row();
  /// The viewer, which takes the rest of the window.
  void build_viewer();
  /// Puts the stored size, text and window geometry (or the defaults) in place.
  void restore_settings();
  /// Opens the start font, or the last session's font, without rendering.
  void restore_font(const WindowStart& start);
  /// Puts `text` in the info box as it reads, in `colour`.
  void set_info_label(const std::string& text, Fl_Color colour);
  /// Shows `text` in the info box, in the warning colour when `problem`.
  void show_info(const std::string& text, bool problem);
  /// After a render: the info box adds "N characters missing" to what it
  /// said, or drops a count an earlier render added.
  void show_missing(uint32_t missing);
  /// The window title: the font file's name before the program's.
  void update_title();
  /// One run of the Render command.
  void render_once();
  /// The sheet of `text` at `size` as the sheet module plans and draws a
  /// request, measured first and then drawn one line image at a time, within the memory budget of a Render together with
  /// the sheet on show (released first when both would not fit); shown
  /// when it is complete. A run that stops says why in the info box (a
  /// cancelled one keeps quiet). The two callbacks report the measuring
  /// and the drawing of the lines.
  enum class RenderEnd { kShown, kTold, kQuiet };
  RenderEnd render_sheet(const std::string& text, int size, const SheetProgress& measuring,
                         const SheetProgress& drawing);
  /// The glyph grid's page in `style` (the request the text would have
  /// had), shown in place of the sheet; the blocks menu follows the font.
  RenderEnd render_glyph_page(const SheetRequest& style);
  /// The Blocks menu made anew for the current font, with the first
  /// character of each block beside it.
  void fill_blocks_menu();
  std::vector<uint32_t> blockFirsts;
  /// The font file and face the grid's pages and the blocks menu are of.
  std::string glyphViewFont;
  /// The info box's tooltip: the characters the text lacks, named.
  std::string infoTooltip;
  /// Swaps the sheet on show for `next` (may be null) under the lock.
  void show_sheet(RgbImagePtr next, const SheetPlan& plan);
  void show_sheet(RgbImagePtr next, std::vector<ViewerLine> lines);
  /// Shows the comparison's picture of the moment in place of the sheet.
  void show_compared();
  /// Shows a long run's progress in the info box (what it said comes back).
  void show_progress(const std::string& text);
  /// While a Render runs: stops it and keeps `action` for when it has
  /// returned; true then. False (and nothing kept) when none runs.
  bool defer_while_rendering(std::function<void()> action);
  /// Keeps how the sheet just shown was made, for its export.
  void remember_recipe(const char* text, int size);
  /// The size field's value brought into 8..100, and shown so.
  int size_in_range();
  void CloseWindow();
  // The proofing panel's part of the window (app/WMain_proof.cc).
  /// Builds the panel in the viewer's group, hidden.
  void build_proof_panel();
  /// After a font (or face) change: the panel follows the face's axes and
  /// the words kept for it, and the info box names its instance.
  void follow_face();
  /// The info box names the face and its variable state.
  void follow_face_words();
  /// A notice ("wrote X.png") under the font's name, until the next render.
  void show_notice(const std::string& text, bool problem);
  /// The next render starts from the font's name: notices and the problems
  /// of earlier actions go.
  void drop_notice();
  /// The info box holds a notice or a problem, not only the font's words.
  bool infoNotice = false;
  /// How deep WidgetCB runs within itself (a command that runs Render).
  int callbackDepth = 0;
  /// The per-font key of the face the panel shows ("" for none).
  std::string proofFace;
  /// The panel's keys of the settings file read, and written when changed.
  void restore_proof_settings();
  void save_proof_settings();
  /// A render on the next turn of the event loop; what asks for one before
  /// it runs is folded into it.
  void schedule_render();
  static void scheduled_render_cb(void* data);
  /// The words of each variable face shown in this window, for the next save.
  std::vector<std::pair<std::string, std::string>> proofFaces;
  void remember_face_words(const std::string& key, const std::string& words);
  /// The panel's settings as last read or written, key by key.
  std::vector<std::pair<std::string, std::string>> proofStored;
  static void watch_font_cb(void* data);
  static int dispatch_event(int event, Fl_Window* window);
};
