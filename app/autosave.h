// When the window saves its settings, and what it says when a save fails.
//
// A change asks for a save; the save runs a fixed delay after the first
// change that is not saved yet, however many changes follow, so steady
// typing is saved as often as a pause would be and a crash loses less
// than a second of it. A failed save is tried again a few seconds later
// (and by the next change), and the failure is kept for the info box until
// a save succeeds.
//
// Ownership: the window's; it holds the session's SessionStore over the
// window's ConfigStore, which outlives it.
#pragma once

#include <functional>
#include <string>

#include "settings/session_store.h"

class ConfigStore;

class Autosave {
 public:
  /// How long after the first unsaved change the save runs: the save is on
  /// the disk well within a second of it.
  static constexpr double kDelaySeconds = 0.7;
  /// How long after a failed save the next try comes without a change.
  static constexpr double kRetrySeconds = 5.0;

  /// `save` is what runs when the time has come (the window's whole save).
  Autosave(ConfigStore* store, std::function<void()> save);
  ~Autosave();
  Autosave(const Autosave&) = delete;
  Autosave& operator=(const Autosave&) = delete;

  SessionStore& session() { return session_; }

  /// A value changed: a save is due kDelaySeconds after the first change
  /// since the last save, and later changes leave that time as it is.
  void changed();
  /// A save runs now: no timed one is due any more.
  void saving();
  /// How the save went; a failure is kept (problem()) and tried again.
  void saved(const SessionStore::Outcome& outcome);
  /// The last save's failure, for the info box; "" once a save succeeded.
  const std::string& problem() const { return problem_; }
  /// A save is due (timed).
  bool pending() const { return pending_; }

 private:
  static void due_cb(void* data);
  static void retry_cb(void* data);

  SessionStore session_;
  std::function<void()> save_;
  bool pending_ = false;
  std::string problem_;
};
