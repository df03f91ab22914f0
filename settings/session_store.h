// One window's settings over its whole session: what it read at start, and
// saves that write only what the window changed since.
//
// Two windows may share one settings folder. Each keeps what it read (and
// later what it wrote) and a save writes only the values that differ from
// that, so a window that never touched the size leaves the size another
// window saved. The text is the one value that cannot be merged: when a
// window's text would replace a text that another window (or another build)
// saved after this window last read or wrote it, that other text is first
// kept beside the settings file in a dated file ("glyphwick-20270104-
// 133501.txt"), whose name the save's message gives. A text file that could
// not be read at start is never replaced by what the window made of the
// settings file's cut: the first save of a changed text renames it aside,
// under such a dated name, before it writes the new one.
//
// The folder also holds what a killed process leaves: temporary files of
// saves cut off (removed by remove_stale_files once their process is gone)
// and a start marker, made before the window's first render and removed once
// it has finished, so that a start can tell that the one before it died while
// rendering its saved state.
//
// Ownership: the store is the caller's and outlives this object.
#pragma once

#include <string>

class ConfigStore;

/// Every value one save writes.
struct SessionValues {
  int x = 10, y = 10, w = 800, h = 500, screen = 0;
  int font_size = 40;
  bool has_text = false;
  std::string text;
  bool bold = false, italic = false, shaping = false;
  /// The way of rendering and the colours as the window names them
  /// ("light", "lcd", "000000FF"); "" (and a file without them) for each
  /// default.
  std::string hinting, antialias, foreground, background;
  bool has_font = false;
  std::string font_path;
  long font_face = 0;
};

class SessionStore {
 public:
  explicit SessionStore(ConfigStore* store);
  ~SessionStore();
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  /// Reads every value; what it read is what saves compare with. Values not
  /// stored keep the fallbacks of SessionValues.
  SessionValues load();
  /// What the window shows of the text it read (the prompt for none, or as
  /// much as its field holds): what a save compares the text with until it
  /// writes one, so that a text the window never changed is never written.
  void shown_text(const std::string& text);
  /// A word for the info box about what load found ("" when all was well):
  /// a text file that could not be read, and what is done with it.
  const std::string& load_note() const { return note_; }

  /// How a save went: `ok` false when something could not be written (then
  /// nothing of this save is in either file and the next save tries all of
  /// it again); `message` says what the info box should, "" for nothing.
  struct Outcome {
    bool ok = true;
    std::string message;
  };
  /// Writes the values of `now` that differ from those last read or
  /// written, keeping aside another window's text that it would replace.
  Outcome save(const SessionValues& now);

  /// Removes from the settings folder the temporary files of saves whose
  /// process is no longer running (and older builds' that are an hour old);
  /// returns how many.
  int remove_stale_files();

  /// Called before the window's first render: true when a start before
  /// this one died before its first render had finished (its marker is
  /// there and its process is gone). Leaves a marker of this process.
  bool begin_first_render();
  /// The first render finished (or the window closes): the marker goes.
  void end_first_render();

 private:
  std::string keep_aside_name() const;
  bool write_aside(const std::string& text, std::string* name, std::string* problem);
  bool move_whole_aside(std::string* name, std::string* problem);
  void remember_stored_record();

  ConfigStore* store_;
  SessionValues base_;
  // "usertexts" and "textcheck" as last read or written: when they differ
  // from the settings file's, someone else saved a text since.
  std::string base_cut_value_;
  std::string base_record_value_;
  bool whole_unread_ = false;  // the text file is to be kept aside
  std::string whole_why_;
  std::string note_;
  std::string marker_;  // this process's start marker, "" when none
};
