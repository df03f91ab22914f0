#include "app/WMain.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Value_Input.H>
#include <FL/fl_draw.H>

#include "app/autosave.h"
#include "app/compare_view.h"
#include "app/font_session.h"
#include "app/font_watch.h"
#include "app/glyph_view.h"
#include "app/proof_panel.h"
#include "app/export_name.h"
#include "app/fontfile.h"
#include "app/text_input.h"
#include "app/window_box.h"
#include "common/palette.h"
#include "common/size_range.h"
#include "common/version.h"
#include "icon/icon.h"
#include "platform/platform.h"
#include "platform/window/window_system.h"
#include "pngout/png_out.h"
#include "render/FontRenderer.h"
#include "settings/ConfigStore.h"
#include "sheet/sheet.h"
#include "textutil/bounded.h"

namespace {

// A palette word 0xRRGGBB in FLTK's RGB form, 0xRRGGBB00.
constexpr Fl_Color fl_rgb(unsigned rgb) { return static_cast<Fl_Color>(rgb << 8); }

const char kProductName[] = "Glyphwick";
const char kPromptText[] =
    "Load or drag font below area and type any text here.\nYou can write multiple lines.";
const char kSaveFailed[] = "cannot write ini!\n";
const char kRenderSkipped[] = "not rendered: the last start ended while rendering this";

// The info box's colours: the font in the usual orange, a problem in red.
constexpr Fl_Color kInfoColor = fl_rgb(kAccentRgb);
constexpr Fl_Color kProblemColor = fl_rgb(kProblemRgb);
// How often the loaded font file is looked at.
constexpr double kWatchSeconds = 0.2;
// How often a long Render lets the window answer and shows how far it got,
// and how soon after its start it first does: a Render of a few lines
// ends well before that and shows no progress, and one that takes a tenth
// of a second already answers a click within its first fiftieth.
constexpr int kProgressEveryMs = 100;
constexpr int kFirstProgressMs = 20;
const char kNoFontYet[] = "Load a font first";
// The smallest window the controls fit in.
constexpr int kMinWindowWidth = 400;
constexpr int kMinWindowHeight = 300;

// The window that sees events first (tests make one window after another).
WMain* shortcut_window = nullptr;

// What the info box says when a file chooser cannot be shown (show() gives
// -1): the toolkit's own reason.
std::string chooser_failure(const Fl_Native_File_Chooser& chooser) {
  const char* why = chooser.errmsg();
  return std::string("the file dialog failed: ") + (why && *why ? why : "no reason given");
}

constexpr Fl_Color kWindowColor = fl_rgb(kWindowRgb);
constexpr Fl_Color kLabelColor = fl_rgb(kLabelRgb);
constexpr Fl_Color kInputTextColor = fl_rgb(kFieldTextRgb);
constexpr Fl_Fontsize kLabelSize = 16;

// The look every button shares: the window's colour, a lighter shade while
// pressed or toggled on, the light label; each reports to `owner` through
// fl_wcb.
void style_button(Fl_Button* button, Fl_Font font, Fl_Fontsize size, WMain* owner) {
  button->selection_color(fl_color_average(kWindowColor, FL_WHITE, 0.67f));
  button->color(kWindowColor);
  button->labelfont(font);
  button->labelcolor(kLabelColor);
  button->labelsize(size);
  button->callback(WMain::fl_wcb, owner);
}

// The light label of the window's own font, for the window and the size field.
void style_label(Fl_Widget* widget) {
  widget->labelcolor(kLabelColor);
  widget->labelfont(FL_FREE_FONT);
  widget->labelsize(kLabelSize);
}

}  // namespace

WMain::WMain(const WindowStart& start) {
  Fl::lock();
  config = new ConfigStore(nullptr, "glyphwick", nullptr);
  autosave = std::make_unique<Autosave>(config, [this] { SaveSettings(); });
  fonts = std::make_unique<FontSession>();
  glyphView = std::make_unique<GlyphView>();
  changes = std::make_unique<CompareView>();

  std::snprintf(title, sizeof title, "%s v.%s", kProductName, kGlyphwickVersion);
  window = new Fl_Double_Window(800, 500, title);
  style_label(window);
  window->color(kWindowColor);
  window->begin();
  build_top_bar();
  build_text_row();
  build_viewer();
  viewer->readout_extra = [this](int64_t x, int64_t y) { return changes->readout(x, y); };
  window->end();
  window->resizable(grpViewer);
  window->size_range(kMinWindowWidth, kMinWindowHeight, 0, 0, 0, 0, 0);
  window->callback(fl_wcb, this);

  restore_settings();
  // The icon must be known before the window is mapped.
  platform::attach_window_icon(window, glyphwick_icon_rgba(64), glyphwick_icon_rgba(16));
  restore_font(start);
  if (!start.compare_path.empty()) CompareWith(start.compare_path, false);
  window->show();
  platform::take_large_selections();
  inpText->take_focus();
  shortcut_window = this;
  Fl::event_dispatch(dispatch_event);
  Fl::add_timeout(kWatchSeconds, watch_font_cb, this);
  fontWatch.reset(new FontWatch([this] {
    if (fonts->changed_on_disk()) ReloadFont();
    fontWatch->follow(fonts->path(), true);
  }));
  fontWatch->follow(fonts->path());
  // A start that died while rendering what was saved would die again: the
  // text is shown, and rendered when asked for.
  const bool skip_render = autosave->session().begin_first_render() && fontRenderer;
  std::string note = autosave->session().load_note();
  if (skip_render) note += (note.empty() ? "" : "\n") + std::string(kRenderSkipped);
  if (!note.empty()) show_info(infoBase.empty() ? note : infoBase + "\n" + note, true);
  if (fontRenderer && !skip_render) RenderSheet();
  if (!skip_render && !renderRun.running) autosave->session().end_first_render();
}

void WMain::build_top_bar() {
  grpTop = new Fl_Group(0, 0, 800, 32);
  grpTop->begin();
  {
    grpTopLeft = new Fl_Group(0, 0, static_cast<int>(grpTop->w() * 0.7f), grpTop->h());
    grpTopLeft->begin();
    {
      btnLoadFont = new Fl_Button(2, 2, 100, 28, "&Load Font");
      style_button(btnLoadFont, FL_FREE_FONT, kLabelSize, this);

      btnBold = new Fl_Button(btnLoadFont->w() + 7, 2, 28, 28, "B");
      btnBold->type(FL_TOGGLE_BUTTON);
      style_button(btnBold, FL_TIMES_BOLD, kLabelSize, this);

      btnItalic = new Fl_Button(btnBold->x() + btnBold->w() + 5, 2, 28, 28, "I");
      btnItalic->type(FL_TOGGLE_BUTTON);
      style_button(btnItalic, FL_TIMES_ITALIC, kLabelSize, this);

      // The 50-pixel gap before the field holds its label.
      inpFontSize = new Fl_Value_Input(btnItalic->x() + btnBold->w() + 5 + 50, 2, 50, 28, "size:");
      inpFontSize->color(FL_FOREGROUND_COLOR);
      inpFontSize->textfont(FL_COURIER);
      inpFontSize->textcolor(kInputTextColor);
      inpFontSize->textsize(kLabelSize);
      inpFontSize->bounds(kMinSheetSize, kMaxSheetSize);
      style_label(inpFontSize);

      // Right of the size field, so that every older widget keeps its place.
      btnShape = new Fl_Button(inpFontSize->x() + inpFontSize->w() + 5, 2, 28, 28, "fi");
      btnShape->type(FL_TOGGLE_BUTTON);
      btnShape->tooltip("OpenType shaping: ligatures, kerning, scripts");
      style_button(btnShape, FL_TIMES, kLabelSize, this);

      // Right of fi, for the same reason.
      mnuRendering = build_rendering_menu(btnShape->x() + btnShape->w() + 5, 2, 100, 28, fl_wcb, this);
      mnuRendering->color(kWindowColor);
      mnuRendering->labelcolor(kLabelColor);
      mnuRendering->labelsize(kLabelSize - 2);

      btnGlyphs = new Fl_Button(mnuRendering->x() + mnuRendering->w() + 5, 2, 56, 28, "Glyphs");
      btnGlyphs->type(FL_TOGGLE_BUTTON);
      btnGlyphs->tooltip("every glyph of the face in a grid (Ctrl+G); Alt+Page Down and Up "
                         "turn its pages, a click gives a glyph's facts");
      style_button(btnGlyphs, FL_FREE_FONT, kLabelSize - 2, this);

      mnuBlocks = new Fl_Menu_Button(btnGlyphs->x() + btnGlyphs->w() + 5, 2, 74, 28, "Blocks");
      mnuBlocks->tooltip("the Unicode blocks the face covers: characters covered / in block");
      mnuBlocks->callback(fl_wcb, this);
      mnuBlocks->color(kWindowColor);
      mnuBlocks->labelcolor(kLabelColor);
      mnuBlocks->labelsize(kLabelSize - 2);
      mnuBlocks->hide();
    }
    grpTopLeft->end();

    grpTopRight = new Fl_Group(static_cast<int>(grpTop->w() * 0.7f), 0,
                               static_cast<int>(0.3f * grpTop->w()), grpTop->h());
    grpTopRight->begin();
    {
      boxFontInfo = new Fl_Box(grpTopRight->x() + 1, grpTopRight->y(), grpTopRight->w() - 4,
                               grpTopRight->h(), "no font");
      boxFontInfo->box(FL_FLAT_BOX);
      boxFontInfo->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
      boxFontInfo->labelcolor(kInfoColor);
      boxFontInfo->color(kWindowColor);
      boxFontInfo->labelfont(FL_FREE_FONT);
      boxFontInfo->labelsize(kLabelSize - 2);
    }
    grpTopRight->end();
  }
  grpTop->end();
  grpTop->resizable(grpTopRight);
}

void WMain::build_text_row() {
  grpMiddle = new Fl_Group(0, 32, 800, 150);
  grpMiddle->begin();
  {
    grpText = new Fl_Group(0, 32, 640, 150);
    grpText->begin();
    {
      inpText = new TextInput(grpText->x() + 1, grpText->y() + 1, grpText->w() - 2,
                              grpText->h() - 2);
      inpText->color(fl_rgb(kFieldRgb));
      inpText->labelfont(FL_FREE_FONT);
      inpText->textfont(FL_FREE_FONT);
      inpText->textsize(kLabelSize);
      inpText->textcolor(kInputTextColor);
      inpText->cursor_color(fl_rgb(kCursorRgb));
      inpText->selection_color(kInputTextColor);
    }
    grpText->end();

    grpRender =
        new Fl_Group(grpMiddle->x() + 640, grpMiddle->y(), 160 - grpMiddle->x(), grpMiddle->h());
    grpRender->begin();
    {
      btnRender = new Fl_Button(grpRender->x() + 2, grpRender->y() + 2, grpRender->w() - 4,
                                grpRender->h() - 36, "&Render");
      btnRender->box(FL_THIN_UP_BOX);
      style_button(btnRender, FL_FREE_FONT, kLabelSize * 2, this);

      // Under Render, the comparison's Changes view.
      btnChanges = build_changes_button(btnRender->x(), btnRender->y() + btnRender->h() + 4,
                                        btnRender->w(), 28, fl_wcb, this);
      style_button(btnChanges, FL_FREE_FONT, kLabelSize - 2, this);
    }
    grpRender->end();
  }
  grpMiddle->end();
  grpMiddle->resizable(grpText);
}

void WMain::build_viewer() {
  // 499 - y, not 500 - y: the viewer area stops one row above the bottom.
  const int viewer_y = grpMiddle->h() + 32;
  grpViewer = new Fl_Group(0, viewer_y, 800, 499 - viewer_y);
  grpViewer->begin();
  {
    viewer = new Fl_RenderViewer(grpViewer->x(), grpViewer->y(), grpViewer->w(), grpViewer->h());
    viewer->notifier = this;
    viewer->color(kWindowColor);
    build_proof_panel();
  }
  grpViewer->end();
  grpViewer->resizable(viewer);
}

void WMain::restore_settings() {
  SessionStore& session = autosave->session();
  session.remove_stale_files();
  const SessionValues stored = session.load();
  inpFontSize->value(stored.font_size);
  // The input keeps its own copy, within its size; later saves compare
  // with what it shows.
  inpText->set_text(stored.has_text ? stored.text : kPromptText);
  session.shown_text(inpText->value());

  if (config && config->ready()) {
    int x = stored.x, y = stored.y, w = stored.w, h = stored.h, screen = stored.screen;
    // The saved screen when it is still there, else the one at the position.
    if (screen < 0 || screen >= Fl::screen_count()) screen = Fl::screen_num(x, y);
    WindowBox area{};
    Fl::screen_work_area(area.x, area.y, area.w, area.h, screen);
    const WindowBox box = fit_window_box({x, y, w, h}, area, kMinWindowWidth, kMinWindowHeight);
    window->resize(box.x, box.y, box.w, box.h);
    btnBold->value(stored.bold ? 1 : 0);
    btnItalic->value(stored.italic ? 1 : 0);
    btnShape->value(stored.shaping ? 1 : 0);
    renderingChoice = RenderingChoice::from_strings(stored.hinting, stored.antialias, stored.foreground,
                                              stored.background);
    show_rendering_choice(mnuRendering, renderingChoice);
  }
  restore_proof_settings();
  inpText->when(FL_WHEN_CHANGED);
  inpText->callback(fl_wcb, this);
  // Enter renders even when the value did not change.
  inpFontSize->when(FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
  inpFontSize->callback(fl_wcb, this);
}

void WMain::restore_font(const WindowStart& start) {
  std::string path = start.font_path;
  long face = start.face;
  const bool from_last_session = path.empty();
  if (from_last_session && (!config || !config->load_font_choice(&path, &face))) return;
  if (path.empty()) return;
  FontLoadResult result = fonts->open(path, face);
  fontRenderer = fonts->renderer();
  changes->set_previous_build(fonts->previous_build());
  if (result.ok) {
    show_info(result.message, false);
  } else {
    show_info(from_last_session ? result.message + " (the last font)" : result.message, true);
  }
  follow_face();
  update_title();
}

void WMain::show_info(const std::string& text, bool problem) {
  infoNotice = problem;
  infoBase = text;
  infoProblem = problem;
  set_info_label(text, problem ? kProblemColor : kInfoColor);
}

void WMain::set_info_label(const std::string& text, Fl_Color colour) {
  // The toolkit reads "@" in a label as the start of a symbol's name (and
  // crashes on some); file names, font names and dropped text may hold one,
  // so each is doubled, which the toolkit draws as one "@".
  // What the window system draws must be valid UTF-8, and not so long that
  // it cannot be drawn at all (names in it are already cut).
  const std::string safe = bounded_text(text, 1000);
  std::string label;
  label.reserve(safe.size());
  for (char c : safe) {
    label += c;
    if (c == '@') label += '@';
  }
  if (autosave && !autosave->problem().empty()) {
    label += (label.empty() ? "" : "\n") + autosave->problem();
    colour = kProblemColor;
  }
  if (label != fontInfo) {
    fontInfo = std::move(label);
    boxFontInfo->label(fontInfo.c_str());  // the box shows fontInfo's own text
  }
  boxFontInfo->labelcolor(colour);
  boxFontInfo->redraw();
}

void WMain::show_missing(uint32_t missing) {
  std::string text = infoBase;
  if (missing > 0) {
    text += (text.empty() ? "" : "\n") + std::to_string(missing) +
            (missing == 1 ? " character missing" : " characters missing");
  }
  const std::string compared = changes ? changes->summary() : "";
  if (!compared.empty()) text += (text.empty() ? "" : "\n") + compared;
  set_info_label(text, missing > 0 || infoProblem ? kProblemColor : kInfoColor);
}

void WMain::update_title() {
  std::string name = fonts->has_font() ? message_name(fonts->path()) : "";
  if (fonts->face_count() > 1)
    name += " (face " + std::to_string(fonts->face() + 1) + " of " +
            std::to_string(fonts->face_count()) + ")";
  if (name.empty()) {
    std::snprintf(title, sizeof title, "%s v.%s", kProductName, kGlyphwickVersion);
  } else {
    std::snprintf(title, sizeof title, "%s - %s v.%s", name.c_str(), kProductName,
                  kGlyphwickVersion);
  }
  window->label(title);
}

int WMain::size_in_range() {
  int size = size_from_value(inpFontSize->value());
  int kept = size < kMinSheetSize   ? kMinSheetSize
             : size > kMaxSheetSize ? kMaxSheetSize
                                    : size;
  // The field shows what is rendered: "1e2" becomes 100, 500 becomes 100.
  if (kept != inpFontSize->value()) inpFontSize->value(kept);
  return kept;
}

WMain::~WMain() {
  autosave.reset();
  delete config;
  config = nullptr;
  if (sheet) {
    viewer->discardimage();
    sheet = nullptr;
  }
  Fl::remove_timeout(watch_font_cb, this);
  Fl::remove_timeout(scheduled_render_cb, this);
  fontWatch.reset();
  if (shortcut_window == this) {
    shortcut_window = nullptr;
    Fl::event_dispatch(nullptr);
  }
  fontRenderer = nullptr;
  fonts.reset();
  // The tree goes with its window; nothing else refers to it once it is
  // hidden.
  delete window;
  window = nullptr;
}

int WMain::Run() {
  return window ? Fl::run() : 0;
}

void WMain::fl_wcb(Fl_Widget* w, void* data) {
  if (!data) return;
  static_cast<WMain*>(data)->WidgetCB(w);
}

void WMain::WidgetCB(Fl_Widget* w) {
  if (w == window) {
    // Escape reaches the window as an unused shortcut; only the close
    // button (and Ctrl+Q) end the program, so typing never loses it.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    CloseWindow();
    return;
  }
  // What an earlier action had to say goes, when the user acts (not when
  // one command runs another); this one may say its own.
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } nested{++callbackDepth};
  if (callbackDepth == 1) drop_notice();
  if (w == inpText) {
    // The field holds a bounded number of bytes; a longer paste or drop is
    // cut by the toolkit, and the user is told.
    if (inpText->size() >= inpText->maximum_size())
      show_notice("the text field holds " + std::to_string(inpText->maximum_size()) +
                    " bytes; the rest of the paste was left out",
                true);
    ScheduleSave();
    if (proofPanel->live()) schedule_render();
  } else if (w == inpFontSize) {
    btnRender->do_callback(btnRender, btnRender->user_data());
  } else if (w == btnLoadFont) {
    btnLoadFont->deactivate();
    LoadFontDialog();
    btnLoadFont->activate();
  } else if (w == mnuRendering) {
    // A choice renders at once, as B and I do.
    std::string error;
    if (!ask_other_colour(mnuRendering, &renderingChoice, &error)) {
      renderingChoice = read_rendering_choice(mnuRendering, renderingChoice);
    }
    // The checks follow the choice, whatever the dialog gave.
    show_rendering_choice(mnuRendering, renderingChoice);
    if (!error.empty()) show_info(error, true);
    btnRender->do_callback(btnRender, btnRender->user_data());
    ScheduleSave();
  } else if (w == btnGlyphs) {
    glyphView->set_on(btnGlyphs->value() != 0);
    if (glyphView->on()) mnuBlocks->show();
    else mnuBlocks->hide();
    btnRender->do_callback(btnRender, btnRender->user_data());
  } else if (w == mnuBlocks) {
    // The first item turns the order by glyph index on and off; the blocks
    // follow it.
    const int chosen = mnuBlocks->value();
    if (chosen == 0) {
      glyphView->set_by_index(!glyphView->by_index());
      btnRender->do_callback(btnRender, btnRender->user_data());
    } else if (fontRenderer && chosen > 0 && size_t(chosen) <= blockFirsts.size()) {
      if (glyphView->by_index()) {
        glyphView->set_by_index(false);
        mnuBlocks->mode(0, FL_MENU_TOGGLE | FL_MENU_DIVIDER);
      }
      if (glyphView->go_to_code(*fontRenderer, blockFirsts[size_t(chosen) - 1])) {
        btnRender->do_callback(btnRender, btnRender->user_data());
      }
    }
  } else if (w == btnBold || w == btnItalic || w == btnShape) {
    // The toolkit has flipped the toggle already: render with the new state.
    w->deactivate();
    btnRender->do_callback(btnRender, btnRender->user_data());
    w->activate();
    ScheduleSave();
  } else if (w == btnChanges) {
    ShowChanges(btnChanges->value() != 0);
  } else if (w == btnRender) {
    RenderSheet();
    // A first render that finished: a later start may render at once.
    if (!renderRun.running) autosave->session().end_first_render();
  }
}

bool WMain::SaveSettings() {
  autosave->saving();
  SessionValues now;
  now.x = window->x();
  now.y = window->y();
  now.w = window->w();
  now.h = window->h();
  now.screen = Fl::screen_num(now.x, now.y);
  now.font_size = size_from_value(inpFontSize->value());
  now.has_text = inpText->value() != nullptr;
  if (now.has_text) now.text = inpText->value();
  now.bold = btnBold->value() != 0;
  now.italic = btnItalic->value() != 0;
  now.shaping = btnShape->value() != 0;
  now.hinting = renderingChoice.hinting_text();
  now.antialias = renderingChoice.antialias_text();
  now.foreground = renderingChoice.foreground_text();
  now.background = renderingChoice.background_text();
  now.has_font = fonts->has_font();
  if (now.has_font) {
    now.font_path = fonts->path();
    now.font_face = fonts->face();
  }
  const bool was_failing = !autosave->problem().empty();
  save_proof_settings();
  const SessionStore::Outcome outcome = autosave->session().save(now);
  autosave->saved(outcome);
  // Said once when saves start failing, not at every retry.
  if (!outcome.ok && !was_failing) std::fputs(kSaveFailed, stderr);
  // A failure stays in the info box until a save succeeds; a text kept
  // aside is named there.
  if (!outcome.ok || was_failing) show_info(infoBase, infoProblem);
  if (outcome.ok && !outcome.message.empty()) show_info(outcome.message, true);
  return outcome.ok;
}

void WMain::ScheduleSave() {
  autosave->changed();
}

void WMain::CloseWindow() {
  // A running Render stops at its next line; the window closes now.
  renderRun.cancel = true;
  renderRun.again = false;
  renderRun.after = nullptr;
  renderRun.export_after = false;
  SaveSettings();
  window->hide();
}

void WMain::LoadFontDialog() {
  // The chooser and the copy of its path allocate; a failure must not leave
  // the Load Font callback (its button would stay inactive and the event
  // loop would end), so it ends the command like a cancelled dialog.
  try {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title("Select font file to load.");
    chooser.type(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.options(Fl_Native_File_Chooser::PREVIEW);
    // The toolkit's pattern syntax: one brace list per filter, each letter
    // case spelled out (the dialog compares names as they are).
    chooser.filter(
        "Supported Font\t*.{ttf,ttc,otf,TTF,TTC,OTF,Ttf,Ttc,Otf}\n"
        "True type\t*.{ttf,ttc,TTF,TTC,Ttf,Ttc}\n"
        "Open true type\t*.{otf,OTF,Otf}");
    chooser.preset_file(nullptr);
    std::string folder;
    if (config) config->load_working_path(&folder);
    if (folder.empty() || !platform::is_folder(folder.c_str())) folder = platform::user_font_folder();
    chooser.directory(folder.empty() ? nullptr : folder.c_str());
    const int shown = chooser.show();
    platform::keep_x_errors_nonfatal();
    if (shown == -1) show_info(chooser_failure(chooser), true);
    if (shown == 0 && chooser.filename()) {
      std::string path = chooser.filename();
      if (config && !config->save_working_path(platform::folder_of(path)))
        std::fputs(kSaveFailed, stderr);
      OpenFont(path, 0);
    }
  } catch (const std::bad_alloc&) {
  }
}

void WMain::RenderSheet() {
  // A Render while one runs (the button, B, I, Enter, a reload) replaces
  // it: the running one stops at its next line and this one starts anew.
  if (renderRun.running) {
    renderRun.cancel = true;
    renderRun.again = true;
    return;
  }
  renderRun.running = true;
  do {
    renderRun.again = false;
    renderRun.cancel = false;
    render_once();
  } while (renderRun.again && window->shown());
  renderRun.running = false;
  // A font change asked for meanwhile waited for the renderer to be free.
  if (renderRun.after) {
    std::function<void()> next = std::move(renderRun.after);
    renderRun.after = nullptr;
    next();
  }
  if (renderRun.export_after && !renderRun.running && window->shown()) {
    renderRun.export_after = false;
    ExportSheet();
  }
}

void WMain::render_once() {
  btnRender->deactivate();
  const int size = size_in_range();
  if (!fontRenderer) show_info(kNoFontYet, true);
  if (fontRenderer && inpText->value()) {
    try {
      // The field may change while a long run lets the window answer.
      const std::string text = inpText->value();
      bool reported = false;
      auto last = std::chrono::steady_clock::now() -
                  std::chrono::milliseconds(kProgressEveryMs - kFirstProgressMs);
      const char* phase = "measuring";
      // From its first fiftieth of a second on, every tenth of a second of a
      // long run the window answers its events and says how far it got; the
      // lines made stay the same.
      SheetProgress progress = [&](size_t done, size_t pieces) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(kProgressEveryMs)) return !renderRun.cancel;
        last = now;
        reported = true;
        show_progress(std::string(phase) + " line " + std::to_string(done) + " of " +
                      std::to_string(pieces));
        btnRender->activate();  // pressed again, it starts the run anew
        Fl::check();
        return !renderRun.cancel;
      };
      SheetProgress drawing = [&](size_t done, size_t pieces) {
        phase = "rendering";
        return progress(done, pieces);
      };
      // A run that ended quietly (cancelled, or empty text) puts back what
      // the box said before its progress.
      if (render_sheet(text, size, progress, drawing) == RenderEnd::kQuiet && reported) {
        show_missing(0);
      }
    } catch (const std::bad_alloc&) {
      // Only the copy of the text can fail here; the command just ends.
    }
  }
  btnRender->activate();
}

WMain::RenderEnd WMain::render_sheet(const std::string& text, int size,
                                     const SheetProgress& measuring,
                                     const SheetProgress& drawing) {
  SheetRequest request;
  request.text = text;
  request.sizes = {size};
  request.bold = btnBold->value() > 0;
  request.italic = btnItalic->value() > 0;
  request.shaping = btnShape->value() > 0;
  renderingChoice.apply(&request);
  std::string sizes_problem;
  proofPanel->apply(&request, &sizes_problem);
  if (!sizes_problem.empty()) show_info(sizes_problem, true);
  if (glyphView->on()) return render_glyph_page(request);
  SheetPlan plan = plan_sheet(*fontRenderer, request, measuring);
  // Empty text keeps the sheet.
  if (!plan.stopped() && plan.pieces.empty()) return RenderEnd::kQuiet;
  RgbImagePtr next;
  if (!plan.stopped() && !plan.empty()) {
    // The sheet on show and the new one's Render must fit the budget
    // together; when they do not, the old one goes before the new is made.
    const uint64_t shown_bytes =
        sheet ? uint64_t(sheet->w()) * uint64_t(sheet->h()) * uint64_t(sheet->d()) : 0;
    if (sheet && shown_bytes + plan.peak_bytes > kRenderBudgetBytes) {
      show_sheet(nullptr, SheetPlan());
    }
    next = new_picture(plan, viewer->color() | 0xFF);
    if (!next) {
      show_info("not enough memory for the sheet at size " + std::to_string(size), true);
      return RenderEnd::kTold;
    }
    if (!draw_sheet(*fontRenderer, &plan, next.get(), drawing)) next.reset();
  }
  if (plan.stopped()) {
    if (plan.stop == SheetStop::kCancelled) return RenderEnd::kQuiet;
    const SheetLines* lines = plan.stopped_lines();
    if (plan.stop == SheetStop::kBadSetting || !lines) {
      show_info("the font refuses a setting: " + plan.refused_why, true);
    } else {
      show_info("line " + std::to_string(lines->stop_piece + 1) + " " + stop_reason(*lines, size),
                true);
    }
    return RenderEnd::kTold;
  }
  // Only empty lines: no sheet to show.
  const bool made = next != nullptr;
  if (made && changes->active()) {
    // The comparison keeps the new sheet and shows its picture of it.
    std::string why;
    if (!changes->update(request, std::move(next), plan, viewer->color() | 0xFF,
                         fonts->describe(), &why)) {
      show_info(why, true);
    }
    show_compared();
  } else {
    changes->clear();
    show_sheet(std::move(next), plan);
  }
  if (made) remember_recipe(text.c_str(), size);
  show_missing(plan.missing());
  // The missing characters by name, where the pointer rests on the count.
  infoTooltip = plan.missing() > 0 ? GlyphView::missing_words(*fontRenderer, text) : "";
  boxFontInfo->tooltip(infoTooltip.empty() ? nullptr : infoTooltip.c_str());
  return RenderEnd::kShown;
}

WMain::RenderEnd WMain::render_glyph_page(const SheetRequest& style) {
  const std::string font_key = fonts->path() + "\n" + std::to_string(fonts->face());
  if (font_key != glyphViewFont) {
    glyphView->reset();
    fill_blocks_menu();
    glyphViewFont = font_key;
  }
  std::string problem;
  if (sheet) show_sheet(nullptr, SheetPlan());  // one picture held at a time
  RgbImagePtr page = glyphView->render(*fontRenderer, style, viewer->color() | 0xFF, &problem);
  if (!page) {
    show_info(problem, true);
    return RenderEnd::kTold;
  }
  show_sheet(std::move(page), SheetPlan());
  remember_recipe("", style.sizes.empty() ? 0 : style.sizes.front());
  shown.glyph_grid = glyphView->recipe_words();
  set_info_label(infoBase + (infoBase.empty() ? "" : "\n") + glyphView->page_words(),
                 infoProblem ? kProblemColor : kInfoColor);
  boxFontInfo->tooltip(nullptr);
  return RenderEnd::kShown;
}

void WMain::fill_blocks_menu() {
  mnuBlocks->clear();
  blockFirsts.clear();
  if (!fontRenderer) return;
  mnuBlocks->add("Every glyph by its index", 0, nullptr, nullptr,
                 FL_MENU_TOGGLE | FL_MENU_DIVIDER | (glyphView->by_index() ? FL_MENU_VALUE : 0));
  const std::vector<std::string> labels = GlyphView::block_labels(*fontRenderer, &blockFirsts);
  for (const std::string& label : labels) {
    // Menu labels take '/' and '&' as path and shortcut marks: spell them out.
    std::string item;
    for (char c : label) {
      if (c == '/' || c == '\\') item += '\\';
      if (c == '&') item += '&';
      item += c;
    }
    mnuBlocks->add(item.c_str());
  }
}

void WMain::show_sheet(RgbImagePtr next, const SheetPlan& plan) {
  show_sheet(std::move(next), viewer_lines(plan));
}

void WMain::show_sheet(RgbImagePtr next, std::vector<ViewerLine> lines) {
  Fl::lock();
  // The previous sheet goes first, so that only one is on show at a time.
  if (sheet) {
    viewer->discardimage();
    sheet = nullptr;
  }
  sheet = next.release();
  viewer->setimage(sheet, std::move(lines));
  Fl::unlock();
}

void WMain::show_progress(const std::string& text) {
  set_info_label(text, kInfoColor);
}

void WMain::remember_recipe(const char* text, int size) {
  shown.software = std::string("glyphwick ") + kGlyphwickVersion;
  shown.font_file = fonts->path();
  shown.face = fonts->face();
  shown.family = fontRenderer->familyName() ? fontRenderer->familyName() : "";
  shown.style = fontRenderer->styleName() ? fontRenderer->styleName() : "";
  shown.sizes = {size};
  shown.bold = btnBold->value() != 0;
  shown.italic = btnItalic->value() != 0;
  shown.shaping = btnShape->value() != 0;
  shown.glyph_grid.clear();
  renderingChoice.record(&shown);
  proofPanel->record(&shown);
  shown.text = text;
}

void WMain::ExportSheet() {
  if (!sheet) {
    show_info(fonts->has_font() ? "Render first, then export" : kNoFontYet, true);
    return;
  }
  try {
    const std::string name = export_file_name(shown, fonts->face_count());
    std::string folder;
    if (config) config->load_export_path(&folder);
    if (folder.empty() || !platform::is_folder(folder.c_str())) {
      const char* home = std::getenv("HOME");
      folder = home ? home : "";
    }
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.title("Export the sheet as PNG");
    chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM | Fl_Native_File_Chooser::NEW_FOLDER);
    chooser.filter("PNG picture\t*.{png,PNG}");
    chooser.directory(folder.empty() ? nullptr : folder.c_str());
    chooser.preset_file(name.c_str());
    const int shown = chooser.show();
    platform::keep_x_errors_nonfatal();
    if (shown == -1) show_info(chooser_failure(chooser), true);
    if (shown != 0 || !chooser.filename()) return;
    std::string path = chooser.filename();
    if (ExportSheetTo(path) && config && !config->save_export_path(platform::folder_of(path)))
      std::fputs(kSaveFailed, stderr);
  } catch (const std::bad_alloc&) {
    show_info("not enough memory to export the sheet", true);
  }
}

bool WMain::ExportSheetTo(const std::string& path) {
  if (!sheet || sheet->d() != 4) return false;
  std::vector<pngout::TextChunk> chunks;
  for (const RecipeEntry& e : recipe_entries(shown)) chunks.push_back({e.keyword, e.value, e.utf8});
  // The command line's deflater: an export of a large sheet takes
  // milliseconds instead of the better part of a second.
  pngout::Encoding encoding;
  encoding.fast_deflate = true;
  std::string error;
  const unsigned char* pixels = sheet->pixels();
  const bool ok = pngout::write_png_file_atomically(path, pixels, static_cast<unsigned>(sheet->w()),
                                                    static_cast<unsigned>(sheet->h()), chunks,
                                                    encoding, &error);
  const std::string name = message_name(path);
  show_notice(ok ? "wrote " + name : "cannot write " + name + ": " + error, !ok);
  return ok;
}

void WMain::OnMouseMove(Fl_RenderViewer*, int x, int y, int inside) {
  if (!glyphView->on() || !inside || !sheet) return;
  const GridCell* cell =
      glyphView->cell_at(viewer->view().sheet_x(x), viewer->view().sheet_y(y));
  const std::string words = cell ? GlyphView::cell_words(*cell) : glyphView->page_words();
  set_info_label(infoBase + (infoBase.empty() ? "" : "\n") + words,
                 infoProblem ? kProblemColor : kInfoColor);
}

void WMain::OnMouseClick(Fl_RenderViewer*, int x, int y, int button) {
  if (!glyphView->on() || button != 1 || !sheet || !fontRenderer) return;
  const GridCell* cell =
      glyphView->cell_at(viewer->view().sheet_x(x), viewer->view().sheet_y(y));
  if (!cell) return;
  // The facts, the first line in the box and all of them where the pointer
  // rests on it; the loupe shows the glyph large, with its guides.
  infoTooltip = glyphView->click(*fontRenderer, *cell);
  set_info_label(infoTooltip.substr(0, infoTooltip.find('\n')), kInfoColor);
  boxFontInfo->tooltip(infoTooltip.c_str());
  if (viewer->view().zoom() < 8) viewer->zoom_about(8, x, y);
}

void WMain::OnKeyPressed(Fl_RenderViewer*, unsigned short, int, int, int) {}

void WMain::OnDropText(Fl_RenderViewer*, const char* text) {
  if (!text || !*text) return;
  std::string path;
  try {
    path = drop_text_to_path(text);
  } catch (const std::bad_alloc&) {
    return;  // dropped text too large to look at is no path
  }
  // With Shift held the dropped font is compared with the loaded one.
  if (Fl::event_state() & FL_SHIFT) CompareWith(path);
  else OpenFont(path, 0);
}

bool WMain::OpenFont(const std::string& path, long face) {
  if (defer_while_rendering([this, path, face] { OpenFont(path, face); })) return false;
  FontLoadResult result = fonts->open(path, face);
  fontRenderer = fonts->renderer();
  changes->set_previous_build(fonts->previous_build());
  show_info(result.message, !result.ok);
  if (!result.ok) return false;
  follow_face();
  update_title();
  ScheduleSave();
  btnRender->do_callback(btnRender, btnRender->user_data());
  return true;
}

void WMain::StepFace(int delta) {
  if (defer_while_rendering([this, delta] { StepFace(delta); })) return;
  FontLoadResult result = fonts->step_face(delta);
  fontRenderer = fonts->renderer();
  show_info(result.message, !result.ok);
  if (!result.ok) return;
  follow_face();
  update_title();
  ScheduleSave();
  btnRender->do_callback(btnRender, btnRender->user_data());
}

void WMain::ReloadFont() {
  if (defer_while_rendering([this] { ReloadFont(); })) return;
  FontLoadResult result = fonts->reload();
  fontRenderer = fonts->renderer();
  changes->set_previous_build(fonts->previous_build());
  show_info(result.message, !result.ok);
  if (!result.ok) return;
  follow_face();
  update_title();
  btnRender->do_callback(btnRender, btnRender->user_data());
}

void WMain::watch_font_cb(void* data) {
  WMain* self = static_cast<WMain*>(data);
  if (self->fonts->changed_on_disk()) self->ReloadFont();
  self->fontWatch->follow(self->fonts->path());
  Fl::repeat_timeout(kWatchSeconds, watch_font_cb, data);
}

bool WMain::defer_while_rendering(std::function<void()> action) {
  if (!renderRun.running) return false;
  // The running Render uses the renderer this would replace: it stops at
  // its next line, and the action runs once it has returned.
  renderRun.cancel = true;
  renderRun.again = false;
  renderRun.after = std::move(action);
  return true;
}

bool WMain::HandleShortcut(int key, int state) {
  // Alt+Page Down and Up turn the glyph grid's pages.
  if ((state & FL_ALT) && !(state & (FL_CTRL | FL_META)) && glyphView->on() &&
      (key == FL_Page_Down || key == FL_Page_Up)) {
    if (glyphView->step_page(key == FL_Page_Down ? 1 : -1)) {
      btnRender->do_callback(btnRender, btnRender->user_data());
    }
    return true;
  }
  if (!(state & FL_CTRL) || (state & (FL_ALT | FL_META))) return false;
  switch (key) {
    case 'g':
      btnGlyphs->value(btnGlyphs->value() ? 0 : 1);
      btnGlyphs->do_callback(btnGlyphs, btnGlyphs->user_data());
      return true;
    case 'm': {
      // The next character the font lacks, selected in the text field.
      if (!fontRenderer || !inpText->value()) return true;
      const std::string text = inpText->value();
      const size_t from = static_cast<size_t>(std::max(inpText->position(), inpText->mark()));
      size_t start = 0, end = 0;
      if (GlyphView::next_missing(*fontRenderer, text, from, &start, &end)) {
        inpText->take_focus();
        inpText->position(static_cast<int>(end), static_cast<int>(start));
      }
      return true;
    }
    case 'q':
      CloseWindow();
      return true;
    case 'p':
      proofWanted = !proofWanted;
      place_proof_panel();
      ScheduleSave();
      return true;
    case 's':
      // While a Render runs, the sheet it makes is the one exported, once
      // it is there.
      if (renderRun.running) renderRun.export_after = true;
      else ExportSheet();
      return true;
    case FL_Page_Down:
      StepFace(1);
      return true;
    case FL_Page_Up:
      StepFace(-1);
      return true;
    case 'd':
      ShowChanges(changes->show() != CompareView::Show::kChanges);
      return true;
    case 'b':
      FlipBuild();
      return true;
    case 'k':
      if (state & FL_SHIFT) CompareWith("");
      else CompareWithDialog();
      return true;
    default:
      return false;
  }
}

int WMain::dispatch_event(int event, Fl_Window* window) {
  // Keys go to the focused widget first, and the text input would take
  // Ctrl+Page Down for itself; the window's shortcuts are looked at before.
  if (event == FL_KEYBOARD && shortcut_window && window == shortcut_window->window &&
      shortcut_window->HandleShortcut(Fl::event_key(), Fl::event_state()))
    return 1;
  return Fl::handle_(event, window);
}

void WMain::OnDrawComplete() {}
