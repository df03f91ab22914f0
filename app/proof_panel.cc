#include "app/proof_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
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
    if (hi == lo) return;
    // The knob's travel is the track less one knob width (slider_size).
    const int inner = w() - Fl::box_dw(box());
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
  if (!std::isfinite(value)) value = axis.fallback;
  const double lo = std::min(axis.minimum, axis.maximum);
  const double hi = std::max(axis.minimum, axis.maximum);
  value = std::min(std::max(value, lo), hi);
  const double step = hi - lo >= 50 ? 1.0 : 0.01;
  const double rounded = std::round(value / step) * step;
  return std::min(std::max(rounded, lo), hi);
}

std::string proof_key(const std::string& font_path, long face) {
  // FNV-1a of the path and face: a key of letters and digits only.
  uint64_t h = 1469598103934665603ull;
  const std::string what = font_path + "\n" + std::to_string(face);
  for (unsigned char c : what) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "proof%016llx", static_cast<unsigned long long>(h));
  return buf;
}

ProofPanel::ProofPanel(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
  box(FL_FLAT_BOX);
  color(kPanelColor);
  begin();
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

  chcInstance = new Fl_Choice(x + 64, y + 4 + kRow + 4, w - 68, kRow, "instance:");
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
  scrAxes->end();
  end();
  resizable(scrAxes);
  set_face({}, {});
}

ProofPanel::~ProofPanel() = default;

void ProofPanel::set_face(const std::vector<FontAxisInfo>& axes,
                          const std::vector<FontInstanceInfo>& instances) {
  axes_ = axes;
  instances_ = instances;
  values_.clear();
  for (const FontAxisInfo& a : axes_) values_.push_back(clamp_axis_value(a, a.fallback));
  instance_ = -1;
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
  build_axis_rows();
}

void ProofPanel::build_axis_rows() {
  scrAxes->clear();
  sliders.clear();
  fields.clear();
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
    show_axis(i);
  }
  scrAxes->end();
  scrAxes->scroll_to(0, 0);
  scrAxes->redraw();
}

void ProofPanel::show_axis(size_t i) {
  if (i >= sliders.size()) return;
  sliders[i]->value(values_[i]);
  fields[i]->value(values_[i]);
  fields[i]->redraw();
}

bool ProofPanel::set_axis(size_t i, double value) {
  if (i >= axes_.size()) return false;
  const double kept = clamp_axis_value(axes_[i], value);
  values_[i] = kept;
  show_axis(i);
  return kept != value;
}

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

std::string ProofPanel::instance_name() const {
  if (instance_ < 0 || size_t(instance_) >= instances_.size()) return "";
  const FontInstanceInfo& in = instances_[size_t(instance_)];
  // Sliders moved off the instance's coordinates make a design of their own.
  for (size_t i = 0; i < axes_.size(); ++i) {
    const double want = i < in.coordinates.size() ? clamp_axis_value(axes_[i], in.coordinates[i])
                                                   : axes_[i].fallback;
    if (values_[i] != want) return "";
  }
  return in.name;
}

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

bool ProofPanel::live() const { return btnLive->value() != 0; }

void ProofPanel::set_live(bool on) { btnLive->value(on ? 1 : 0); }

void ProofPanel::apply(SheetRequest* request, std::string* problem) const {
  std::vector<int> list;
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
}

void ProofPanel::record(SheetRecipe* recipe) const {
  std::vector<int> list;
  if (sizes(&list) && !list.empty()) {
    recipe->sizes = list;
    recipe->size_labels = true;
  }
  recipe->variations = variations();
  recipe->instance.clear();
}

std::string ProofPanel::stored_words() const {
  if (axes_.empty()) return "";
  // Only the axes off the chosen instance (or off the defaults), so that
  // the words of a font with many axes stay short.
  const FontInstanceInfo* base =
      instance_ >= 0 && size_t(instance_) < instances_.size() ? &instances_[size_t(instance_)]
                                                              : nullptr;
  std::string list;
  for (size_t i = 0; i < axes_.size(); ++i) {
    const double at = base && i < base->coordinates.size() ? base->coordinates[i]
                                                           : axes_[i].fallback;
    if (values_[i] == clamp_axis_value(axes_[i], at)) continue;
    if (!list.empty()) list += ',';
    list += axes_[i].tag + "=" + number_words(values_[i]);
  }
  return list + "|" + (base ? base->name : "");
}

void ProofPanel::restore_words(const std::string& words) {
  const size_t bar = words.find('|');
  const std::string list = words.substr(0, bar);
  const std::string name = bar == std::string::npos ? "" : words.substr(bar + 1);
  int found = -1;
  for (size_t i = 0; i < instances_.size(); ++i)
    if (!name.empty() && instances_[i].name == name) found = int(i);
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
  for (size_t i = 0; i < axes_.size(); ++i)
    if (values_[i] != clamp_axis_value(axes_[i], axes_[i].fallback)) ++off;
  if (off == 0) return "variable, default instance";
  return "variable, " + variations();
}

void ProofPanel::control_cb(Fl_Widget* w, void* data) {
  static_cast<ProofPanel*>(data)->control(w);
}

void ProofPanel::control(Fl_Widget* w) {
  if (w == chcInstance) {
    choose_instance(chcInstance->value() - 1);
  } else {
    for (size_t i = 0; i < sliders.size(); ++i) {
      if (w == sliders[i]) set_axis(i, sliders[i]->value());
      if (w == fields[i]) set_axis(i, fields[i]->value());
    }
  }
  report(w);
}

void ProofPanel::report(Fl_Widget* w) {
  if (changed_) changed_(w);
}
