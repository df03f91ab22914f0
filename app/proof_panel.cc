/*
 * Builds and runs the panel of proofing controls: sizes, sample texts, named instances, axis
 * sliders and OpenType features. set_face loads the axes and instances and drops the features, so
 * set_features comes after it; both rebuild the rows inside scrAxes. A change in a control arrives
 * through control_cb at control, which updates values_, instance_ or feature_states_ where the
 * control has a place there, then passes the widget to report. apply, record and stored_words read
 * that state and the text fields, and restore_words puts a stored string back, which needs the
 * face and its features loaded first.
 */
#include "app/proof_panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Value_Input.H>
#include <FL/fl_draw.H>

#include "common/palette.h"
#include "common/size_range.h"
#include "options/command_line.h"
#include "sheet/recipe.h"
#include "sheet/request.h"

namespace {

// FLTK keeps RGB in the upper three bytes and a palette index in the lowest, so 0x3264C8 becomes
// 0x3264C800.
constexpr Fl_Color fl_rgb(unsigned rgb) { return static_cast<Fl_Color>(rgb << 8); }
constexpr Fl_Color kPanelColor = fl_rgb(kWindowRgb);
constexpr Fl_Color kPanelText = fl_rgb(kLabelRgb);
constexpr Fl_Fontsize kTextSize = 12;
constexpr int kRow = 22;      // a control's height
constexpr int kAxisRow = 42;  // an axis: its label over its slider and field
constexpr int kFieldWidth = 58;

// A slider that marks its axis's default with a tick under the track.
class AxisSlider : public Fl_Slider {
 public:
  AxisSlider(int x, int y, int w, int h, double fallback)
      : Fl_Slider(x, y, w, h), fallback_(fallback) {}
  void draw() override {
    Fl_Slider::draw();
    const double lo = minimum(), hi = maximum();
    // An axis with a single value has no place to mark, and t would divide by zero.
    if (hi == lo) return;
    // The knob's travel is the track less one knob width (slider_size).
    const int inner = w() - Fl::box_dw(box());
    // The tick sits where the knob's centre is at the default, so it starts half a knob in. With
    // an inner width of 200 and a knob of 16, a default of 400 on 100 to 900 gives t = 0.375 and
    // int(0.375 * 184 + 0.5) = 69, which puts the centre 77 px from the inner left edge.
    const int knob = std::max(int(slider_size() * inner + 0.5), h() / 2);
    const double t = (fallback_ - lo) / (hi - lo);
    const int x0 = x() + Fl::box_dx(box()) + knob / 2 + int(t * (inner - knob) + 0.5);
    fl_color(fl_rgb(kAccentRgb));
    fl_rectf(x0 - 1, y() + h() - 4, 3, 4);
  }

 private:
  double fallback_;
};

std::string number_words(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Menu labels take '/', '&' and '_' as marks: spell them out.
std::string menu_words(const std::string& name) {
  std::string out;
  for (char c : name) {
    // The backslash is the escape itself, so it is escaped too: "A/B & C" becomes "A\/B && C".
    if (c == '/' || c == '\\' || c == '_') out += '\\';
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

void style(Fl_Widget* w) {
  w->labelsize(kTextSize);
  w->labelcolor(kPanelText);
  w->color(kPanelColor);
}

}  // namespace

double clamp_axis_value(const FontAxisInfo& axis, double value) {
  // NaN has no order for min and max to clamp by, so it and the infinities become the default
  // first.
  if (!std::isfinite(value)) value = axis.fallback;
  const double lo = std::min(axis.minimum, axis.maximum);
  const double hi = std::max(axis.minimum, axis.maximum);
  value = std::min(std::max(value, lo), hi);
  // A range of 50 or more keeps whole numbers, a narrower one hundredths: 433.4 on 100 to 900
  // becomes 433, and 0.333 on 0 to 1 becomes 0.33. Rounding can leave the range, as a minimum of
  // 0.004 rounds to 0, so the result is clamped once more.
  const double step = hi - lo >= 50 ? 1.0 : 0.01;
  const double rounded = std::round(value / step) * step;
  return std::min(std::max(rounded, lo), hi);
}

std::string proof_key(const std::string& font_path, long face) {
  // FNV-1a of the path and face: a key of letters and digits only.
  uint64_t h = 1469598103934665603ull;
  // The line break keeps the two parts apart: path "a1" with face 2 and path "a" with face 12
  // would otherwise hash the same text.
  const std::string what = font_path + "\n" + std::to_string(face);
  for (unsigned char c : what) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[40];
  // Padding to 16 digits makes the key 21 characters long whatever the hash.
  std::snprintf(buf, sizeof buf, "proof%016llx", static_cast<unsigned long long>(h));
  return buf;
}

ProofPanel::ProofPanel(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
  box(FL_FLAT_BOX);
  color(kPanelColor);
  begin();
  // The 44 px on the left hold the label, the 52 on the right the Live button and a gap: in a
  // panel 300 wide the field ends at 248 and the button starts at 252.
  inpSizes = new Fl_Input(x + 44, y + 4, w - 44 - 52, kRow, "sizes:");
  style(inpSizes);
  inpSizes->color(FL_FOREGROUND_COLOR);
  inpSizes->textcolor(fl_rgb(kFieldTextRgb));
  inpSizes->textsize(kTextSize);
  inpSizes->tooltip("a waterfall: one sheet per size, e.g. 8,10,12,16,24,36,48 (Enter renders); "
                    "empty for the size field's one size");
  inpSizes->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
  inpSizes->callback(control_cb, this);

  btnLive = new Fl_Button(x + w - 48, y + 4, 44, kRow, "Live");
  btnLive->type(FL_TOGGLE_BUTTON);
  style(btnLive);
  btnLive->selection_color(fl_color_average(kPanelColor, FL_WHITE, 0.67f));
  btnLive->tooltip("the sheet follows typing and every control, without Render");
  btnLive->callback(control_cb, this);

  mnuTexts = new Fl_Menu_Button(x + 4, y + 4 + kRow + 4, 56, kRow, "Texts");
  style(mnuTexts);
  mnuTexts->textsize(kTextSize);
  mnuTexts->tooltip("a sample text in place of the text (Ctrl+Z takes it back)");
  mnuTexts->callback(control_cb, this);

  chcInstance = new Fl_Choice(x + 64, y + 4 + kRow + 4, w - 68, kRow);
  chcInstance->tooltip("the font's named instances");
  style(chcInstance);
  chcInstance->textsize(kTextSize);
  chcInstance->textcolor(kPanelText);
  chcInstance->callback(control_cb, this);

  boxAxesHead = new Fl_Box(x + 4, chcInstance->y() + kRow + 2, w - 8, 16);
  style(boxAxesHead);
  boxAxesHead->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);

  const int top = boxAxesHead->y() + boxAxesHead->h();
  scrAxes = new Fl_Scroll(x, top, w, y + h - top);
  scrAxes->type(Fl_Scroll::VERTICAL);
  scrAxes->box(FL_FLAT_BOX);
  scrAxes->color(kPanelColor);
  // A new FLTK group makes itself the current parent, so the scroll is closed here and the panel
  // by the next call.
  scrAxes->end();
  end();
  // A change in the panel's height goes to the scroll; the rows above it keep theirs.
  resizable(scrAxes);
  // Fills chcInstance, boxAxesHead and scrAxes, so it has to follow the creation of all three.
  set_face({}, {});
}

// The widgets are children of this group or of scrAxes, and an FLTK group deletes its children.
ProofPanel::~ProofPanel() = default;

void ProofPanel::set_face(const std::vector<FontAxisInfo>& axes,
                          const std::vector<FontInstanceInfo>& instances) {
  axes_ = axes;
  instances_ = instances;
  values_.clear();
  for (const FontAxisInfo& a : axes_) values_.push_back(clamp_axis_value(a, a.fallback));
  // -1 is the "(default)" entry, which takes menu position 0; instance k is therefore looked for
  // at position k + 1.
  instance_ = -1;
  features_.clear();
  feature_states_.clear();
  chcInstance->clear();
  chcInstance->add("(default)");
  for (const FontInstanceInfo& i : instances_) chcInstance->add(menu_words(i.name).c_str());
  chcInstance->value(0);
  if (axes_.empty()) {
    chcInstance->hide();
    boxAxesHead->label("not a variable font: no axes");
  } else {
    chcInstance->show();
    boxAxesHead->label("axes (the tick marks the default):");
  }
  build_rows();
}

void ProofPanel::set_features(const std::vector<LayoutFeature>& features) {
  features_ = features;
  // Each feature starts at 0, the font's default; states set for an earlier list do not carry
  // over.
  feature_states_.assign(features_.size(), 0);
  if (axes_.empty()) {
    boxAxesHead->label(features_.empty() ? "no axes and no OpenType features" : "");
  }
  build_rows();
}

void ProofPanel::set_feature_state(size_t i, int state) {
  if (i >= features_.size()) return;
  // 0 is default, 1 on and 2 off, the same numbers as the positions in a row's menu. Any other
  // state becomes 0.
  feature_states_[i] = state < 0 || state > 2 ? 0 : state;
  for (size_t r = 0; r < feature_rows_.size(); ++r)
    if (feature_rows_[r] == i) featureChoices[r]->value(feature_states_[i]);
}

// Features left at default are not written: liga on, kern off and smcp at default give
// "liga,-kern".
std::string ProofPanel::feature_settings() const {
  std::string out;
  for (size_t i = 0; i < features_.size(); ++i) {
    if (feature_states_[i] == 0) continue;
    if (!out.empty()) out += ',';
    out += (feature_states_[i] == 2 ? "-" : "") + features_[i].tag;
  }
  return out;
}

bool ProofPanel::shaping_control(const Fl_Widget* w) const {
  if (w == inpScript || w == inpLanguage || w == chcDirection) return true;
  for (const Fl_Choice* c : featureChoices)
    if (w == c) return true;
  return false;
}

// Gives indices into features_, in its order. The script typed is lowercased and matched as a
// prefix, so "la" already lists latn features. A four-letter script also matches on its first
// three letters, which lets "Deva" find the features under dev2 as well as those under deva.
std::vector<size_t> ProofPanel::shown_features() const {
  std::string script = inpScript && inpScript->value() ? inpScript->value() : "";
  for (char& c : script) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::vector<size_t> out;
  for (size_t i = 0; i < features_.size(); ++i) {
    const std::vector<std::string>& in = features_[i].scripts;
    // A script's features, and those every script has (DFLT); the whole
    // list while no script is chosen.
    const bool shown = script.empty() || in.empty() ||
                       std::find(in.begin(), in.end(), "DFLT") != in.end() ||
                       std::find_if(in.begin(), in.end(), [&](const std::string& t) {
                         return t.compare(0, script.size(), script) == 0 ||
                                (script.size() == 4 && t.compare(0, 3, script, 0, 3) == 0);
                       }) != in.end();
    if (shown) out.push_back(i);
  }
  return out;
}

void ProofPanel::build_rows() {
  // The three fields are read before build_axis_rows, which deletes them with the other rows;
  // their contents go into the new ones below.
  const std::string script = inpScript && inpScript->value() ? inpScript->value() : "";
  const std::string language = inpLanguage && inpLanguage->value() ? inpLanguage->value() : "";
  const int direction = chcDirection ? chcDirection->value() : 0;
  build_axis_rows();
  boxFeaturesHead = nullptr;
  inpScript = inpLanguage = nullptr;
  chcDirection = nullptr;
  featureChoices.clear();
  feature_rows_.clear();
  feature_labels_.clear();
  if (features_.empty()) return;
  scrAxes->begin();
  const int x = scrAxes->x() + 4;
  const int inner_w = scrAxes->w() - Fl::scrollbar_size() - 8;
  int top = scrAxes->y() + int(axes_.size()) * kAxisRow + 4;
  boxFeaturesHead = new Fl_Box(x, top, inner_w, 16, "OpenType features (they turn fi on):");
  style(boxFeaturesHead);
  boxFeaturesHead->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  top += 18 + 14;  // the fields' labels sit above them
  // Three fields and two gaps of 4 px: an inner width of 208 gives (208 - 8) / 3 = 66 each,
  // starting at 0, 70 and 140.
  const int third = (inner_w - 8) / 3;
  inpScript = new Fl_Input(x, top, third, kRow - 2, "script");
  inpLanguage = new Fl_Input(x + third + 4, top, third, kRow - 2, "language");
  chcDirection = new Fl_Choice(x + 2 * (third + 4), top, third, kRow - 2, "direction");
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(inpScript), static_cast<Fl_Widget*>(inpLanguage),
                       static_cast<Fl_Widget*>(chcDirection)}) {
    style(w);
    w->align(FL_ALIGN_TOP_LEFT);
    w->callback(control_cb, this);
  }
  inpScript->tooltip("ISO 15924 script of every run (Latn, Arab, Deva); empty: from the text. "
                     "The list shows that script's features.");
  inpLanguage->tooltip("BCP 47 language (en, ar, hi); empty: from the text");
  for (Fl_Input* in : {inpScript, inpLanguage}) {
    in->color(FL_FOREGROUND_COLOR);
    in->textcolor(fl_rgb(kFieldTextRgb));
    in->textsize(kTextSize);
    in->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
  }
  inpScript->value(script.c_str());
  inpLanguage->value(language.c_str());
  chcDirection->textsize(kTextSize);
  chcDirection->textcolor(kPanelText);
  for (const char* d : {"auto", "ltr", "rtl", "ttb", "btt"}) chcDirection->add(d);
  chcDirection->value(direction);
  top += kRow + 2;
  // FLTK keeps the pointer given to label() and does not copy the text. Reserving the full count
  // keeps the strings from moving while later ones are added.
  feature_labels_.reserve(features_.size());
  for (size_t i = 0; i < features_.size(); ++i) {
    Fl_Choice* c = new Fl_Choice(x, top + int(i) * kRow, 64, kRow - 2);
    style(c);
    c->textsize(kTextSize);
    c->textcolor(kPanelText);
    c->add("default");
    c->add("on");
    c->add("off");
    c->value(feature_states_[i]);
    std::string label = features_[i].tag + "  " + features_[i].name;
    // Doubles "@" so that FLTK draws it as a character. Going on from at + 2 passes both signs;
    // from at + 1 the loop would find the added one again and not end.
    for (size_t at = label.find('@'); at != std::string::npos; at = label.find('@', at + 2))
      label.insert(at, 1, '@');
    feature_labels_.push_back(label);
    c->label(feature_labels_.back().c_str());
    c->align(FL_ALIGN_RIGHT);
    c->callback(control_cb, this);
    featureChoices.push_back(c);
    feature_rows_.push_back(i);
  }
  scrAxes->end();
  place_feature_rows();
}

// Shows the chosen script's rows, packed without gaps. A hidden row keeps its state, and
// feature_settings still writes it: a feature turned on stays on when the script changes.
void ProofPanel::place_feature_rows() {
  if (featureChoices.empty()) return;
  const std::vector<size_t> shown = shown_features();
  // Measured from the direction field as it stands now, so the rows stay below it when the scroll
  // has been moved.
  const int top = chcDirection->y() + kRow + 2;
  for (Fl_Choice* c : featureChoices) c->hide();
  for (size_t k = 0; k < shown.size(); ++k) {
    Fl_Choice* c = featureChoices[shown[k]];
    c->position(c->x(), top + int(k) * kRow);
    c->show();
  }
  scrAxes->redraw();
}

void ProofPanel::build_axis_rows() {
  // Deletes the old rows, the feature rows too, so the pointers to them must be dropped before
  // anything uses them. build_rows does that for the feature side.
  scrAxes->clear();
  sliders.clear();
  fields.clear();
  // Sized for all axes at once, because the sliders keep pointers into these strings.
  labels_.assign(axes_.size(), std::string());
  scrAxes->begin();
  // Rows are laid out at the scroll's own top; it adds its scroll bar when
  // they are more than it shows.
  const int inner_w = scrAxes->w() - Fl::scrollbar_size() - 4;
  for (size_t i = 0; i < axes_.size(); ++i) {
    const FontAxisInfo& a = axes_[i];
    const int top = scrAxes->y() + int(i) * kAxisRow;
    labels_[i] = (a.name.empty() ? a.tag : a.name + " " + a.tag) + "  " + number_words(a.minimum) +
                 " to " + number_words(a.maximum) + ", default " + number_words(a.fallback);
    std::string& label = labels_[i];
    // "@" starts a symbol's name in a label.
    for (size_t at = label.find('@'); at != std::string::npos; at = label.find('@', at + 2))
      label.insert(at, 1, '@');
    AxisSlider* slider = new AxisSlider(scrAxes->x() + 4, top + 16, inner_w - kFieldWidth - 4,
                                        kRow - 2, a.fallback);
    slider->type(FL_HOR_NICE_SLIDER);
    slider->label(label.c_str());
    slider->align(FL_ALIGN_TOP_LEFT);
    style(slider);
    slider->bounds(std::min(a.minimum, a.maximum), std::max(a.minimum, a.maximum));
    // The same steps as clamp_axis_value, so that dragging lands on values it keeps.
    slider->step(a.maximum - a.minimum >= 50 ? 1.0 : 0.01);
    slider->when(FL_WHEN_CHANGED);
    slider->callback(control_cb, this);
    Fl_Value_Input* field =
        new Fl_Value_Input(slider->x() + slider->w() + 4, top + 16, kFieldWidth, kRow - 2);
    style(field);
    field->color(FL_FOREGROUND_COLOR);
    field->textcolor(fl_rgb(kFieldTextRgb));
    field->textsize(kTextSize);
    // The field itself does not clamp: set_axis does, and shows what it kept.
    field->bounds(0, 0);
    field->step(0);
    field->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
    field->callback(control_cb, this);
    sliders.push_back(slider);
    fields.push_back(field);
    // Comes after both push_backs, as it looks up the slider and the field by index.
    show_axis(i);
  }
  scrAxes->end();
  scrAxes->scroll_to(0, 0);
  scrAxes->redraw();
}

// Copies values_ to both controls. Setting a value from code does not run an FLTK callback, so
// this cannot lead back into control.
void ProofPanel::show_axis(size_t i) {
  if (i >= sliders.size()) return;
  sliders[i]->value(values_[i]);
  fields[i]->value(values_[i]);
  fields[i]->redraw();
}

// True when the value kept is not the one asked for, whether clamped or rounded: 1000 on 100 to
// 900 keeps 900 and returns true. An index past the axes changes nothing and returns false.
bool ProofPanel::set_axis(size_t i, double value) {
  if (i >= axes_.size()) return false;
  const double kept = clamp_axis_value(axes_[i], value);
  values_[i] = kept;
  show_axis(i);
  return kept != value;
}

// Sets every axis, so a value set by hand is lost; anything to be laid over an instance is set
// after this call. An index outside the list selects the defaults.
void ProofPanel::choose_instance(int index) {
  if (index < 0 || size_t(index) >= instances_.size()) {
    instance_ = -1;
    for (size_t i = 0; i < axes_.size(); ++i) set_axis(i, axes_[i].fallback);
    chcInstance->value(0);
    return;
  }
  instance_ = index;
  const FontInstanceInfo& in = instances_[size_t(index)];
  for (size_t i = 0; i < axes_.size(); ++i)
    set_axis(i, i < in.coordinates.size() ? in.coordinates[i] : axes_[i].fallback);
  chcInstance->value(index + 1);
}

// instance_ stays set when a slider moves, so the name is "" while the axes are off the instance
// and comes back when they return to it.
std::string ProofPanel::instance_name() const {
  if (instance_ < 0 || size_t(instance_) >= instances_.size()) return "";
  const FontInstanceInfo& in = instances_[size_t(instance_)];
  // Sliders moved off the instance's coordinates make a design of their own.
  for (size_t i = 0; i < axes_.size(); ++i) {
    // The coordinate is rounded as set_axis rounded it, which makes the exact comparison work: a
    // coordinate of 433.4 was kept as 433.
    const double want = i < in.coordinates.size() ? clamp_axis_value(axes_[i], in.coordinates[i])
                                                   : axes_[i].fallback;
    if (values_[i] != want) return "";
  }
  return in.name;
}

// Writes "wght=433,wdth=100", in the order of the axes and with up to six significant digits.
std::string ProofPanel::variations() const {
  std::string out;
  for (size_t i = 0; i < axes_.size(); ++i) {
    if (!out.empty()) out += ',';
    out += axes_[i].tag + "=" + number_words(values_[i]);
  }
  return out;
}

std::string ProofPanel::sizes_text() const { return inpSizes->value() ? inpSizes->value() : ""; }

void ProofPanel::set_sizes_text(const std::string& text) { inpSizes->value(text.c_str()); }

// An empty field is valid and gives true with an empty list, so callers test the list as well.
// Text that does not parse gives false, and what was read of it is cleared.
bool ProofPanel::sizes(std::vector<int>* out) const {
  out->clear();
  std::string text = sizes_text();
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  if (text.empty()) return true;
  if (!cmdline::parse_size_list(text, out)) {
    out->clear();
    return false;
  }
  return true;
}

// The menu is filled in the order of samples_, because chosen_sample uses the menu position as an
// index into it.
void ProofPanel::set_samples(std::vector<SampleText> samples) {
  samples_ = std::move(samples);
  mnuTexts->clear();
  for (const SampleText& s : samples_) mnuTexts->add(menu_words(s.label).c_str());
}

// Null while nothing has been picked. The pointer is into samples_ and lasts until the next
// set_samples.
const SampleText* ProofPanel::chosen_sample() const {
  const int i = mnuTexts->value();
  return i >= 0 && size_t(i) < samples_.size() ? &samples_[size_t(i)] : nullptr;
}

bool ProofPanel::live() const { return btnLive->value() != 0; }

void ProofPanel::set_live(bool on) { btnLive->value(on ? 1 : 0); }

void ProofPanel::apply(SheetRequest* request, std::string* problem) const {
  std::vector<int> list;
  // Sizes that do not read leave the request's own sizes in place, as an empty field does, and the
  // settings further down are applied all the same. The message is written when the caller passed
  // a place for it.
  if (!sizes(&list)) {
    if (problem) *problem = "the sizes '" + sizes_text() + "' do not read: sizes " +
                            std::to_string(kMinSheetSize) + " to " + std::to_string(kMaxSheetSize) +
                            ", separated by commas";
  } else if (!list.empty()) {
    request->sizes = list;
    request->size_labels = true;
  }
  // Every axis is given, so that an axis set back to its default is set so
  // and not left where the last render put it.
  request->variations = variations();
  request->shape.features = feature_settings();
  request->shape.script = script_text();
  request->shape.language = language_text();
  request->shape.direction = direction_text();
}

std::string ProofPanel::script_text() const {
  return inpScript && inpScript->value() ? inpScript->value() : "";
}
std::string ProofPanel::language_text() const {
  return inpLanguage && inpLanguage->value() ? inpLanguage->value() : "";
}
std::string ProofPanel::direction_text() const {
  // Position 0 is "auto", written as "" so that no direction is forced.
  return chcDirection && chcDirection->value() > 0 ? chcDirection->text() : "";
}

void ProofPanel::record(SheetRecipe* recipe) const {
  std::vector<int> list;
  // Sizes that do not read are passed over without a message; apply is the one that reports them.
  if (sizes(&list) && !list.empty()) {
    recipe->sizes = list;
    recipe->size_labels = true;
  }
  recipe->variations = variations();
  // The instance and then every axis over it: the same design again.
  recipe->instance = instance_name();
  recipe->features = feature_settings();
  recipe->script = script_text();
  recipe->language = language_text();
  recipe->direction = direction_text();
}

// Six parts between bars, in the order restore_words reads them: axes, instance, features, script,
// language, direction. An example is "wght=433|Bold|liga,-kern|latn|en|rtl".
std::string ProofPanel::stored_words() const {
  if (!has_controls()) return "";
  // Only the axes off the chosen instance (or off the defaults), so that
  // the words of a font with many axes stay short.
  const FontInstanceInfo* base =
      instance_ >= 0 && size_t(instance_) < instances_.size() ? &instances_[size_t(instance_)]
                                                              : nullptr;
  std::string list;
  for (size_t i = 0; i < axes_.size(); ++i) {
    const double at = base && i < base->coordinates.size() ? base->coordinates[i]
                                                           : axes_[i].fallback;
    // The starting value is rounded as the kept one was, or an axis nobody moved could count as
    // changed.
    if (values_[i] == clamp_axis_value(axes_[i], at)) continue;
    if (!list.empty()) list += ',';
    list += axes_[i].tag + "=" + number_words(values_[i]);
  }
  return list + "|" + (base ? base->name : "") + "|" + feature_settings() + "|" + script_text() +
         "|" + language_text() + "|" + direction_text();
}

void ProofPanel::restore_words(const std::string& words) {
  std::vector<std::string> part;
  for (size_t start = 0;;) {
    const size_t bar = words.find('|', start);
    part.push_back(words.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Parts that are not there read as empty: "wght=433|Bold" restores an axis and an instance and
  // leaves the other four blank.
  part.resize(std::max<size_t>(part.size(), 6));
  const std::string list = part[0];
  const std::string name = part[1];
  // Features: "tag" on, "-tag" off; tags the face lacks are left out.
  for (size_t i = 0; i < features_.size(); ++i) set_feature_state(i, 0);
  for (size_t start = 0; start < part[2].size();) {
    size_t end = part[2].find(',', start);
    if (end == std::string::npos) end = part[2].size();
    std::string item = part[2].substr(start, end - start);
    start = end + 1;
    const bool off = !item.empty() && item[0] == '-';
    if (off || (!item.empty() && item[0] == '+')) item.erase(0, 1);
    for (size_t i = 0; i < features_.size(); ++i)
      if (features_[i].tag == item) set_feature_state(i, off ? 2 : 1);
  }
  if (inpScript) inpScript->value(part[3].c_str());
  if (inpLanguage) inpLanguage->value(part[4].c_str());
  if (chcDirection) {
    const int d = chcDirection->find_index(part[5].c_str());
    chcDirection->value(part[5].empty() || d < 0 ? 0 : d);
  }
  // Follows the script field, which decides the rows to show.
  place_feature_rows();
  int found = -1;
  // The loop runs to the end, so of instances with the same name the last is taken. No match
  // leaves -1, the defaults.
  for (size_t i = 0; i < instances_.size(); ++i)
    if (!name.empty() && instances_[i].name == name) found = int(i);
  // Before the axis items, since it overwrites every axis.
  choose_instance(found);
  // "tag=value" items over the instance; what does not read is left out.
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    start = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string tag = item.substr(0, eq);
    const std::string number = item.substr(eq + 1);
    char* stop = nullptr;
    // The number must use up the whole item: "12x" stops at the x and is skipped. set_axis then
    // clamps and rounds what was read.
    const double v = std::strtod(number.c_str(), &stop);
    if (number.empty() || !stop || *stop) continue;
    for (size_t i = 0; i < axes_.size(); ++i)
      if (axes_[i].tag == tag) set_axis(i, v);
  }
}

std::string ProofPanel::info_words() const {
  if (axes_.empty()) return "";
  const std::string name = instance_name();
  if (!name.empty()) return "variable, instance " + name;
  size_t off = 0;
  // Counts axes away from their rounded defaults, so a design equal to the defaults is named as
  // such and any other is written out axis by axis.
  for (size_t i = 0; i < axes_.size(); ++i)
    if (values_[i] != clamp_axis_value(axes_[i], axes_[i].fallback)) ++off;
  if (off == 0) return "variable, default instance";
  return "variable, " + variations();
}

// FLTK calls a plain function; data is the panel given with each callback().
void ProofPanel::control_cb(Fl_Widget* w, void* data) {
  static_cast<ProofPanel*>(data)->control(w);
}

void ProofPanel::control(Fl_Widget* w) {
  if (w == chcInstance) {
    choose_instance(chcInstance->value() - 1);
  } else if (w == inpScript) {
    place_feature_rows();
  } else {
    // Sizes, Live, Texts, language and direction match nothing in these loops; their values stay
    // in the widgets and are read when needed.
    for (size_t i = 0; i < featureChoices.size(); ++i)
      if (w == featureChoices[i]) feature_states_[feature_rows_[i]] = featureChoices[i]->value();
    for (size_t i = 0; i < sliders.size(); ++i) {
      // Going through set_axis brings the slider and the field to the same kept value, whichever
      // of them was changed.
      if (w == sliders[i]) set_axis(i, sliders[i]->value());
      if (w == fields[i]) set_axis(i, fields[i]->value());
    }
  }
  // Last, so that the listener reads the panel with the change already in it.
  report(w);
}

void ProofPanel::report(Fl_Widget* w) {
  // Without a listener set, a change is stored and nobody is told.
  if (changed_) changed_(w);
}
