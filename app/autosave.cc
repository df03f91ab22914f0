/*
 * Turns changes into timed saves with two one-shot toolkit timeouts: changed() arms the first, a
 * failed outcome in saved() the retry, and saving() cancels both.
 */
#include "app/autosave.h"

#include <utility>

#include <FL/Fl.H>

Autosave::Autosave(ConfigStore* store, std::function<void()> save)
    : session_(store), save_(std::move(save)) {}

// Both timeouts carry a raw pointer to this object, so neither may outlive it.
Autosave::~Autosave() {
  Fl::remove_timeout(due_cb, this);
  Fl::remove_timeout(retry_cb, this);
}

void Autosave::changed() {
  if (pending_) return;
  pending_ = true;
  Fl::add_timeout(kDelaySeconds, due_cb, this);
}

void Autosave::saving() {
  Fl::remove_timeout(due_cb, this);
  Fl::remove_timeout(retry_cb, this);
  pending_ = false;
}

void Autosave::saved(const SessionStore::Outcome& outcome) {
  if (outcome.ok) {
    problem_.clear();
    return;
  }
  problem_ = "not saved: " + outcome.message;
  // A change meanwhile brings the next try sooner.
  if (!pending_) Fl::add_timeout(kRetrySeconds, retry_cb, this);
}

void Autosave::due_cb(void* data) {
  Autosave* self = static_cast<Autosave*>(data);
  // The timeout is spent; left set, the flag would make changed() return without arming another.
  self->pending_ = false;
  if (self->save_) self->save_();
}

void Autosave::retry_cb(void* data) {
  Autosave* self = static_cast<Autosave*>(data);
  if (self->save_) self->save_();
}
