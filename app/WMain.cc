#include "app/WMain.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Value_Input.H>
#include <FL/fl_draw.H>

#include "app/fontfile.h"
#include "icon/icon.h"
#include "platform/platform.h"
#include "render/FontRenderer.h"
#include "settings/ConfigStore.h"
#include "sheet/sheet.h"

namespace {

const char kProductName[] = "Glyphwick";
const char kProductVersion[] = "0.1.7.40";
const char kPromptText[] =
    "Load or drag font below area and type any text here.\nYou can write multiple lines.";
const char kSaveFailed[] = "cannot write ini!\n";

constexpr Fl_Color kWindowColor = 0x33333300;
constexpr Fl_Color kLabelColor = 0xBBBBBB00;
constexpr Fl_Color kInputTextColor = 0xAAAAAA00;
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

WMain::WMain() {
  Fl::lock();
  config = new ConfigStore(nullptr, "glyphwick", nullptr);

  std::snprintf(title, sizeof title, "%s v.%s", kProductName, kProductVersion);
  window = new Fl_Double_Window(800, 500, title);
  style_label(window);
  window->color(kWindowColor);
  window->begin();
  build_top_bar();
  build_text_row();
  build_viewer();
  window->end();
  window->resizable(grpViewer);
  window->size_range(400, 300, 0, 0, 0, 0, 0);
  window->callback(fl_wcb, this);

  restore_settings();
  // The icon must be known before the window is mapped.
  platform::attach_window_icon(window, glyphwick_icon_rgba(64), glyphwick_icon_rgba(16));
  window->show();
  inpText->take_focus();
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
      inpFontSize->bounds(8.0, 100.0);
      style_label(inpFontSize);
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
      boxFontInfo->labelcolor(0xEE997700);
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
      inpText = new Fl_Multiline_Input(grpText->x() + 1, grpText->y() + 1, grpText->w() - 2,
                                       grpText->h() - 2);
      inpText->color(0x40404000);
      inpText->labelfont(FL_FREE_FONT);
      inpText->textfont(FL_FREE_FONT);
      inpText->textsize(kLabelSize);
      inpText->textcolor(kInputTextColor);
      inpText->cursor_color(0x99333300);
      inpText->selection_color(0xAAAAAA00);
    }
    grpText->end();

    grpRender =
        new Fl_Group(grpMiddle->x() + 640, grpMiddle->y(), 160 - grpMiddle->x(), grpMiddle->h());
    grpRender->begin();
    {
      btnRender = new Fl_Button(grpRender->x() + 2, grpRender->y() + 2, grpRender->w() - 4,
                                grpRender->h() - 4, "&Render");
      btnRender->box(FL_THIN_UP_BOX);
      style_button(btnRender, FL_FREE_FONT, kLabelSize * 2, this);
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
  }
  grpViewer->end();
}

void WMain::restore_settings() {
  int size = 40;
  if (config) config->load_font_size(&size);
  inpFontSize->value(size);

  char* text = nullptr;
  if (config && config->load_user_text(&text) && text) {
    inpText->value(text);  // the input keeps its own copy
    delete[] text;
  } else {
    inpText->value(kPromptText);
  }

  if (config) {
    int x = 0, y = 0, w = 0, h = 0, screen = 0;
    // The screen number is kept for the next save only.
    if (config->load_window_geometry(&x, &y, &w, &h, &screen)) window->resize(x, y, w, h);
  }
}

WMain::~WMain() {
  delete config;
  config = nullptr;
  if (sheet) {
    viewer->discardimage();
    sheet = nullptr;
  }
  delete fontRenderer;
  fontRenderer = nullptr;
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
    CloseWindow();
  } else if (w == btnLoadFont) {
    btnLoadFont->deactivate();
    LoadFontDialog();
    btnLoadFont->activate();
  } else if (w == btnBold || w == btnItalic) {
    // The toolkit has flipped the toggle already: render with the new state.
    w->deactivate();
    btnRender->do_callback(btnRender, btnRender->user_data());
    w->activate();
  } else if (w == btnRender) {
    RenderSheet();
  }
}

void WMain::CloseWindow() {
  if (config) {
    int x = window->x(), y = window->y(), w = window->w(), h = window->h();
    if (!config->save_window_geometry(x, y, w, h, Fl::screen_num(x, y)))
      std::fputs(kSaveFailed, stderr);
    if (!config->save_font_size(size_from_value(inpFontSize->value())))
      std::fputs(kSaveFailed, stderr);
    const char* text = inpText->value();
    if (text && !config->save_user_text(text)) std::fputs(kSaveFailed, stderr);
  }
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
    chooser.filter(
        "Supported Font\t*.ttf;*.ttc;*.otf\nTrue type\t*.ttf;*.ttc\nOpen true type\t*.otf");
    chooser.preset_file(nullptr);
    chooser.directory("");
    if (chooser.show() == 0 && chooser.filename()) {
      std::string path = chooser.filename();
      Fl_RenderViewerNotifier* notifier = this;
      notifier->OnDropText(viewer, path.c_str());
    }
  } catch (const std::bad_alloc&) {
  }
}

void WMain::RenderSheet() {
  btnRender->deactivate();
  const char* text = inpText->value();
  if (fontRenderer && text) {
    try {
      SheetLines lines =
          make_sheet_lines(*fontRenderer, text, size_from_value(inpFontSize->value()),
                           btnBold->value() > 0, btnItalic->value() > 0);
      // Empty text keeps the sheet; a stopped run keeps it too.
      if (lines.pieces > 0 && !lines.stopped()) {
        Fl::lock();
        // The previous sheet goes first, so that only one exists at a time.
        if (sheet) {
          viewer->discardimage();
          sheet = nullptr;
        }
        sheet = compose_sheet(lines, viewer->color() | 0xFF).release();
        viewer->setimage(sheet);
        Fl::unlock();
      }
    } catch (const std::bad_alloc&) {
      // Only the copy of the text can fail here; the command just ends.
    }
  }
  btnRender->activate();
}

void WMain::OnMouseMove(Fl_RenderViewer*, int, int, int) {}

void WMain::OnMouseClick(Fl_RenderViewer*, int, int, int) {}

void WMain::OnKeyPressed(Fl_RenderViewer*, unsigned short, int, int, int) {}

void WMain::OnDropText(Fl_RenderViewer*, const char* text) {
  if (!text || !*text) return;
  try {
    std::string path = drop_text_to_path(text);

    // From here on the window has no font until the new one is made.
    delete fontRenderer;
    fontRenderer = nullptr;

    FontBytes bytes;
    if (read_font_file(path, &bytes) != FontFileRead::kOk) return;
    fontRenderer = new FontRenderer(std::move(bytes), 0);
    if (fontRenderer->loaded()) {
      const char* family = fontRenderer->familyName();
      const char* style = fontRenderer->styleName();
      fontInfo = std::string(family ? family : "") + " / " + (style ? style : "");
      boxFontInfo->label(fontInfo.c_str());  // the box shows fontInfo's own text
      boxFontInfo->redraw();
    }
  } catch (const std::bad_alloc&) {
    // A file too large for memory is a file that cannot be read.
    return;
  }
  btnRender->do_callback(btnRender, btnRender->user_data());
}

void WMain::OnDrawComplete() {}
