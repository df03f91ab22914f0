/*
 * Hooks the file watch's descriptor into FLTK's main loop once, after a follow() that succeeds,
 * and unhooks it on destruction.
 */
#include "app/font_watch.h"

#include <FL/Fl.H>

FontWatch::FontWatch(std::function<void()> changed) : changed_(std::move(changed)) {}

FontWatch::~FontWatch() {
  if (listening_) Fl::remove_fd(watch_.descriptor());
}

void FontWatch::follow(const std::string& path, bool again) {
  if (path == path_ && !again) return;
  path_ = path;
  if (path.empty() || !watch_.follow(path)) return;
  if (!listening_ && watch_.descriptor() >= 0) {
    Fl::add_fd(watch_.descriptor(), FL_READ, readable_cb, this);
    listening_ = true;
  }
}

void FontWatch::readable_cb(int, void* data) {
  FontWatch* self = static_cast<FontWatch*>(data);
  // take_notices() is tested first, so it runs even when no callback is set.
  if (self->watch_.take_notices() && self->changed_) self->changed_();
}
