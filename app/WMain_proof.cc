// The main window's side of the proofing panel: where it sits, what it
// reads of the face, how its changes render and what of it is kept.
#include <string>
#include <utility>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Input.H>

#include "app/WMain.h"
#include "app/proof_panel.h"
#include "app/sample_texts.h"
#include "app/text_input.h"
#include "render/FontRenderer.h"
#include "render/font_info.h"
#include "render/layout_features.h"
#include "settings/ConfigStore.h"

namespace {

const char kSizesKey[] = "waterfallsizes";
const char kLiveKey[] = "live";
const char kPanelKey[] = "proofpanel";

// The per-font key of the face on show ("" without a font).
std::string face_key(const FontSession& fonts) {
  return fonts.has_font() ? proof_key(fonts.path(), fonts.face()) : "";
}

}  // namespace

void WMain::build_proof_panel() {
  // Beside the viewer's right edge and hidden until a variable font or
  // Ctrl+P asks for it; the viewer keeps the whole width meanwhile.
  proofPanel = new ProofPanel(grpViewer->x() + grpViewer->w(), grpViewer->y(), ProofPanel::kWidth,
                              grpViewer->h());
  proofPanel->hide();
  proofPanel->on_change([this](Fl_Widget* what) {
    // A typed sizes list or the Live toggle renders as B and I do; the
    // axes follow the pointer on the next turn of the event loop.
    ScheduleSave();
    if (what == proofPanel->mnuTexts) {
      const SampleText* chosen = proofPanel->chosen_sample();
      if (!chosen) return;
      // Through the field's own replace, so that Ctrl+Z brings the text back.
      const std::string text = text_for_field(chosen->text.data(), chosen->text.size(),
                                              size_t(inpText->maximum_size()));
      inpText->replace(0, inpText->size(), text.data(), int(text.size()));
      schedule_render();
      return;
    }
    if (what == proofPanel->btnLive) {
      if (proofPanel->live()) schedule_render();
      return;
    }
    // The features take effect with shaping, which they turn on.
    if (proofPanel->shaping_control(what) && !btnShape->value()) btnShape->value(1);
    if (proofPanel->variable()) follow_face_words();
    schedule_render();
  });
}

void WMain::follow_face_words() {
  if (infoProblem || !fonts->has_font()) return;
  const std::string words = proofPanel->info_words();
  show_info(fonts->describe() + (words.empty() ? "" : "\n" + words), false);
}

void WMain::show_notice(const std::string& text, bool problem) {
  std::string words;
  if (fonts->has_font()) {
    const std::string variable = proofPanel->info_words();
    words = fonts->describe() + (variable.empty() ? "" : ", " + variable) + "\n";
  }
  show_info(words + text, problem);
  infoNotice = true;
}

void WMain::drop_notice() {
  if (!infoNotice || !fonts->has_font()) return;
  const std::string variable = proofPanel->info_words();
  show_info(fonts->describe() + (variable.empty() ? "" : "\n" + variable), false);
}

void WMain::place_proof_panel() {
  const bool want = proofWanted || proofPanel->has_controls();
  if (want == (proofPanel->visible() != 0)) return;
  const int right = grpViewer->x() + grpViewer->w();
  if (want) {
    viewer->resize(grpViewer->x(), grpViewer->y(), grpViewer->w() - ProofPanel::kWidth,
                   grpViewer->h());
    proofPanel->resize(right - ProofPanel::kWidth, grpViewer->y(), ProofPanel::kWidth,
                       grpViewer->h());
    proofPanel->show();
  } else {
    proofPanel->hide();
    viewer->resize(grpViewer->x(), grpViewer->y(), grpViewer->w(), grpViewer->h());
    proofPanel->resize(right, grpViewer->y(), ProofPanel::kWidth, grpViewer->h());
  }
  // Later resizes of the window start from the layout as it is now.
  grpViewer->init_sizes();
  grpViewer->redraw();
}

void WMain::follow_face() {
  const std::string key = face_key(*fonts);
  // A reload of the same face keeps what the panel is set to.
  const bool same_face = !key.empty() && key == proofFace;
  const std::string keep = proofPanel->stored_words();
  // The face left behind keeps its words until the next save writes them.
  if (!proofFace.empty() && proofPanel->has_controls()) remember_face_words(proofFace, keep);
  std::vector<FontFaceInfo> faces;
  long count = 0;
  if (fontRenderer && fontRenderer->bytes() &&
      read_font_info(fontRenderer->bytes(), fontRenderer->byteCount(), fonts->face(), &faces,
                     &count) == FontInfoResult::kOk &&
      !faces.empty()) {
    proofPanel->set_face(faces.front().axes, faces.front().instances);
    proofPanel->set_features(
        read_layout_features(fontRenderer->bytes(), fontRenderer->byteCount(), fonts->face()));
    proofPanel->set_samples(sample_texts(
        *fontRenderer,
        read_face_name(fontRenderer->bytes(), fontRenderer->byteCount(), fonts->face(), 19)));
  } else {
    proofPanel->set_face({}, {});
  }
  if (same_face) {
    proofPanel->restore_words(keep);
  } else if (!key.empty() && config) {
    const std::string stored = config->load_plain_text(key.c_str());
    // Words this window holds for the face, not saved yet, come first.
    std::string words = stored;
    for (const auto& kv : proofFaces)
      if (kv.first == key) words = kv.second;
    proofPanel->restore_words(words);
    // What the file holds for this face is what a save compares with.
    bool known = false;
    for (auto& kv : proofStored)
      if (kv.first == key) known = true;
    if (!known) proofStored.emplace_back(key, stored);
  }
  proofFace = key;
  place_proof_panel();
  follow_face_words();
}

void WMain::restore_proof_settings() {
  if (!config || !config->ready()) return;
  const std::string sizes = config->load_plain_text(kSizesKey);
  const std::string live = config->load_plain_text(kLiveKey);
  const std::string panel = config->load_plain_text(kPanelKey);
  proofStored = {{kSizesKey, sizes}, {kLiveKey, live}, {kPanelKey, panel}};
  proofPanel->set_sizes_text(sizes);
  proofPanel->set_live(live == "1");
  proofWanted = panel == "1";
  place_proof_panel();
}

void WMain::save_proof_settings() {
  if (!config || !config->ready()) return;
  std::vector<std::pair<std::string, std::string>> now = {
      {kSizesKey, proofPanel->sizes_text()},
      {kLiveKey, proofPanel->live() ? "1" : ""},
      {kPanelKey, proofWanted ? "1" : ""}};
  if (!proofFace.empty() && proofPanel->has_controls())
    remember_face_words(proofFace, proofPanel->stored_words());
  now.insert(now.end(), proofFaces.begin(), proofFaces.end());
  ConfigStore::Changes changes;
  std::vector<std::pair<std::string, std::string>> written;
  for (const auto& kv : now) {
    std::string before;
    bool known = false;
    for (const auto& s : proofStored)
      if (s.first == kv.first) before = s.second, known = true;
    if (known && before == kv.second) continue;
    if (changes.user_value(kv.first.c_str(), kv.second)) written.push_back(kv);
  }
  if (changes.empty() || !config->save(changes)) return;
  for (const auto& kv : written) {
    bool known = false;
    for (auto& s : proofStored)
      if (s.first == kv.first) s.second = kv.second, known = true;
    if (!known) proofStored.push_back(kv);
  }
}

void WMain::remember_face_words(const std::string& key, const std::string& words) {
  for (auto& kv : proofFaces)
    if (kv.first == key) {
      kv.second = words;
      return;
    }
  proofFaces.emplace_back(key, words);
}

void WMain::schedule_render() {
  if (!Fl::has_timeout(scheduled_render_cb, this))
    Fl::add_timeout(0.0, scheduled_render_cb, this);
}

void WMain::scheduled_render_cb(void* data) {
  WMain* self = static_cast<WMain*>(data);
  if (self->fontRenderer && self->window && self->window->shown())
    self->btnRender->do_callback(self->btnRender, self->btnRender->user_data());
}
