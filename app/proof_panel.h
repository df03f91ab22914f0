// The window's proofing panel, at the right of the loupe: a sizes field for a
// waterfall (one sheet per size, labelled, as glyphwick-sheet --sizes makes
// it), the Live toggle (the sheet follows typing and every control), and for
// a variable font its named instances and a slider per axis, in a list that
// scrolls however many axes the font has.
//
// The panel holds the state of its controls and puts it into a render
// request (apply), so that what the window renders is the request the
// command line would make of the same settings. A change calls the owner's
// callback, which renders on the next turn of the event loop: changes that
// arrive meanwhile (a slider dragged, keys typed) are folded into one render
// of the newest state.
//
// Settings: the axes and the instance are kept per font under a key of the
// font's path and face (proof_key), as "<axes off the instance>|<instance>|
// <features>|<script>|<language>|<direction>" (the instance chosen last, the
// axes moved since, the features not at their default); the sizes
// list and Live under keys of their own. A missing key reads as the font's
// default instance, one size and Live off.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <FL/Fl_Group.H>

#include "render/font_info.h"
#include "app/sample_texts.h"
#include "render/layout_features.h"

class Fl_Button;
class Fl_Choice;
class Fl_Input;
class Fl_Menu_Button;
class Fl_Scroll;
class Fl_Slider;
class Fl_Value_Input;
class Fl_Box;
struct SheetRecipe;
struct SheetRequest;

class ProofPanel : public Fl_Group {
 public:
  /// The panel's width beside the loupe.
  static constexpr int kWidth = 240;

  ProofPanel(int x, int y, int w, int h);
  ~ProofPanel() override;

  /// Called after each change of a control; `what` is the control.
  void on_change(std::function<void(Fl_Widget* what)> callback) { changed_ = std::move(callback); }

  /// The axes and named instances of the face now shown (empty for a face
  /// that is not variable); every axis at its default, no instance chosen.
  void set_face(const std::vector<FontAxisInfo>& axes,
                const std::vector<FontInstanceInfo>& instances);
  bool variable() const { return !axes_.empty(); }
  /// The face's OpenType features (GSUB and GPOS), each default, on or off.
  void set_features(const std::vector<LayoutFeature>& features);
  size_t feature_count() const { return features_.size(); }
  const LayoutFeature& feature(size_t i) const { return features_[i]; }
  /// 0 default, 1 on, 2 off; reports no change.
  void set_feature_state(size_t i, int state);
  /// The settings of the features not at their default: "smcp,-liga".
  std::string feature_settings() const;
  /// True for a control whose setting takes effect with shaping only.
  bool shaping_control(const Fl_Widget* w) const;
  /// The panel has anything to show for the face (axes or features).
  bool has_controls() const { return !axes_.empty() || !features_.empty(); }
  size_t axis_count() const { return axes_.size(); }
  const FontAxisInfo& axis(size_t i) const { return axes_[i]; }
  double axis_value(size_t i) const { return values_[i]; }
  /// Sets axis `i` to `value` brought into its range and shown so (slider
  /// and field); true when it had to be brought in. Reports no change.
  bool set_axis(size_t i, double value);
  /// Chooses the named instance `index` (-1: none); its coordinates go to
  /// the sliders. Reports no change.
  void choose_instance(int index);
  /// The chosen instance's name, "" for none, or for sliders moved off it.
  std::string instance_name() const;

  /// Every axis with its value, "wght=650,slnt=0"; "" when not variable.
  std::string variations() const;

  /// The sizes field's list, e.g. "8,10,12,16,24,36,48"; "" for one size.
  std::string sizes_text() const;
  void set_sizes_text(const std::string& text);
  /// The sizes of the field (empty for an empty field); false for a list
  /// that does not read, with *sizes emptied.
  bool sizes(std::vector<int>* sizes) const;

  /// The Texts menu's samples for the face.
  void set_samples(std::vector<SampleText> samples);
  /// The sample the Texts menu chose last; null for none.
  const SampleText* chosen_sample() const;

  bool live() const;
  void set_live(bool on);

  /// Puts the panel's settings into a request whose size is `size`: the
  /// sizes of the waterfall (labelled) when the field holds a list, the
  /// axes of a variable font. *problem says why a sizes list was not taken.
  void apply(SheetRequest* request, std::string* problem = nullptr) const;
  /// The same settings in the recipe of an exported sheet.
  void record(SheetRecipe* recipe) const;

  /// The per-font words kept in the settings, and their reading (words that
  /// do not fit the face leave what they cannot set at its default).
  std::string stored_words() const;
  void restore_words(const std::string& words);

  /// "variable, instance Bold" or "variable, 2 axes set": the face's
  /// variable state in the info box's words; "" for a face that is not.
  std::string info_words() const;

  // The controls, public so that the window's tests reach them.
  Fl_Input* inpSizes = nullptr;
  Fl_Button* btnLive = nullptr;
  Fl_Choice* chcInstance = nullptr;
  /// "Texts": sample texts that replace the text (undoable with Ctrl+Z).
  Fl_Menu_Button* mnuTexts = nullptr;
  Fl_Box* boxAxesHead = nullptr;
  Fl_Scroll* scrAxes = nullptr;
  std::vector<Fl_Slider*> sliders;
  std::vector<Fl_Value_Input*> fields;
  Fl_Box* boxFeaturesHead = nullptr;
  Fl_Input* inpScript = nullptr;
  Fl_Input* inpLanguage = nullptr;
  Fl_Choice* chcDirection = nullptr;
  /// One per feature shown (those of the script field's script, or all).
  std::vector<Fl_Choice*> featureChoices;

 private:
  static void control_cb(Fl_Widget* w, void* data);
  void control(Fl_Widget* w);
  void build_axis_rows();
  void build_rows();
  void place_feature_rows();
  std::string script_text() const;
  std::string language_text() const;
  std::string direction_text() const;
  /// The features the script field's script uses (all for no script).
  std::vector<size_t> shown_features() const;
  void show_axis(size_t i);
  void report(Fl_Widget* w);

  std::vector<FontAxisInfo> axes_;
  std::vector<FontInstanceInfo> instances_;
  std::vector<double> values_;
  int instance_ = -1;
  std::vector<SampleText> samples_;
  std::vector<std::string> sample_labels_;
  std::vector<LayoutFeature> features_;
  std::vector<int> feature_states_;
  std::vector<size_t> feature_rows_;  // feature index of each choice
  std::vector<std::string> feature_labels_;
  std::vector<std::string> labels_;  // the axis rows' labels live here
  std::function<void(Fl_Widget*)> changed_;
};

/// The settings key of a font file's face for the panel's per-font words.
std::string proof_key(const std::string& font_path, long face);
/// A value within [minimum, maximum], rounded to the step the axis's range
/// takes (whole units for ranges of 50 and more, hundredths below).
double clamp_axis_value(const FontAxisInfo& axis, double value);
