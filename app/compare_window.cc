// The window's commands of the comparison (app/compare_view.h): the Changes
// view, the flip between builds, and the picture they put on show.
#include <utility>
#include <vector>

#include <FL/Fl_Button.H>

#include "app/WMain.h"
#include "app/compare_view.h"
#include "app/glyph_view.h"

void WMain::show_compared() {
  if (glyphView->on()) return;  // the grid stays on show; the sheet follows when it goes
  std::vector<ViewerLine> lines;
  RgbImagePtr picture = changes->picture(&lines);
  if (picture) show_sheet(std::move(picture), std::move(lines));
}

void WMain::ShowChanges(bool on) {
  changes->set_changes(on);
  btnChanges->value(on ? 1 : 0);
  if (changes->active()) show_compared();
  show_missing(0);
}

void WMain::FlipBuild() {
  if (!changes->active()) return;
  changes->flip();
  btnChanges->value(changes->show() == CompareView::Show::kChanges ? 1 : 0);
  show_compared();
  show_missing(0);
}
