// Settings store: window geometry, render size, font and the user's text,
// kept in one INI file ("glyphwick.cfg") in a per-user folder under the local
// application-data folder, with the whole text in "glyphwick.txt" beside it
// (the INI file holds only its first 374 bytes).
//
// The store holds no values in memory: every load and save is one complete
// pass of the INI module over the file. A save is one rewrite however many
// values it holds: gather them in a Changes and hand it to save(), so that a
// process killed while it saves leaves all of them old or all new. A store is ready or not, decided once
// at construction; a store that is not ready answers false to every value
// operation and touches neither the file nor the caller's out-values. Paths
// are UTF-8.
//
// Ownership: created with new and deleted by the main window. The text that
// load_user_text delivers is the caller's, released with delete[].
#pragma once

#include <string>
#include <vector>

#include "settings/text_store.h"

class ConfigStore {
 public:
  /// Runs setup with the same arguments; each may be null.
  ConfigStore(const char* base_path, const char* folder_name, const char* file_name);
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  /// Finds or creates the folder and the settings file; the outcome is ready().
  /// A path longer than 511 bytes, or a settings name that is a folder, pipe
  /// or device, leaves the store not ready.
  void setup(const char* base_path, const char* folder_name, const char* file_name);
  /// Sets folder_path to the per-user folder under the local application-data
  /// folder, creating it, or leaves it empty.
  void use_default_folder();

  /// X, Y, W, H and D of "WINDOW", with the fallbacks 10, 10, 800, 500, 0.
  bool load_window_geometry(int* x, int* y, int* w, int* h, int* screen);
  /// False when the store is not ready or any write fails.
  bool save_window_geometry(int x, int y, int w, int h, int screen);
  /// "fontsize" of "USER"; 0 or missing gives 40.
  bool load_font_size(int* size);
  /// False when the store is not ready or the write fails.
  bool save_font_size(int size);
  /// A new zero-terminated copy of the stored text in *text; false when none.
  /// Of the text file beside the settings file and the settings file's cut
  /// ("usertexts"), the newer (text_store::choose says how).
  bool load_user_text(char** text);
  /// What the two places of the text hold, as read now; empty when not ready.
  text_store::Stored load_stored_text();
  /// A value of "USER" as it is stored ("" when missing or not ready).
  std::string load_plain_text(const char* key);
  /// Stores `text` whole in the text file beside the settings file (replaced
  /// in one step), and its first 374 bytes, cut at a whole UTF-8 character,
  /// as "usertexts" for builds that read only that; false when not ready,
  /// `text` is null or a write fails.
  bool save_user_text(const char* text);
  /// The text file beside the settings file ("glyphwick.txt").
  std::string full_text_path() const;
  /// The folder that holds the settings file ("" when not ready).
  std::string folder() const;

  /// "fontfile" and "fontface" of "USER": the last font's path and face;
  /// false when none is stored.
  bool load_font_choice(std::string* path, long* face);
  /// False when not ready, the path cannot be kept on one line, or a write
  /// fails.
  bool save_font_choice(const std::string& path, long face);
  /// "bold" and "italic" of "USER" (missing counts as off).
  bool load_styles(bool* bold, bool* italic);
  bool save_styles(bool bold, bool italic);
  /// "shaping" of "USER": OpenType shaping on or off (missing counts as off).
  bool load_shaping(bool* on);
  bool save_shaping(bool on);
  /// "workingpath" of "USER": the folder the Load Font dialog opens in.
  bool load_working_path(std::string* folder);
  bool save_working_path(const std::string& folder);
  /// "exportpath" of "USER": the folder the last sheet was exported to.
  bool load_export_path(std::string* folder);
  bool save_export_path(const std::string& folder);

  /// The values of one save, gathered by its setters and written together
  /// by save(). A setter answers false, and adds nothing, when its value
  /// cannot be kept.
  class Changes {
   public:
    /// X, Y, W, H and D of "WINDOW".
    void window_geometry(int x, int y, int w, int h, int screen);
    /// "fontsize" of "USER".
    void font_size(int size);
    /// The text whole in the text file beside the settings file, and
    /// "usertexts": at most its first 374 bytes, cut at a whole UTF-8
    /// character, with "textcheck", the record of both; false for null or
    /// when it cannot be encoded.
    bool user_text(const char* text);
    /// "fontfile" and "fontface"; false when the path cannot be kept on one line.
    bool font_choice(const std::string& path, long face);
    /// "bold" and "italic".
    void styles(bool bold, bool italic);
    /// "bold" alone, "italic" alone.
    void bold(bool on);
    void italic(bool on);
    /// X, Y and D alone; W and H alone.
    void window_position(int x, int y, int screen);
    void window_size(int w, int h);
    /// True when nothing was set.
    bool empty() const { return entries.empty(); }
    /// "shaping".
    void shaping(bool on);
    /// A value of "USER" as it is written; false, adding nothing, when it
    /// cannot be kept on one line.
    bool user_value(const char* key, const std::string& value);
    /// "workingpath"; false when the folder cannot be kept on one line.
    bool working_path(const std::string& folder);

   private:
    friend class ConfigStore;
    struct Entry {
      const char* section;
      const char* key;
      std::string value;
    };
    void set(const char* section, const char* key, std::string value);
    std::vector<Entry> entries;
    bool has_text = false;
    std::string text;  // the whole text, when has_text
  };

  /// Writes the whole text first (when `changes` holds one), then every
  /// value in one rewrite of the settings file (nothing when all are stored
  /// already); false when the store is not ready or a write fails, with
  /// what failed in *problem ("cannot write glyphwick.txt: no space left on
  /// device"). A text that cannot be written leaves the settings file
  /// untouched; a failed rewrite changes no value of the settings file.
  bool save(const Changes& changes, std::string* problem = nullptr);

  bool ready() const { return isReady; }
  /// Full path of the settings file, or null when not ready.
  const char* path() const { return ini_path; }

 private:
  /// A value of "USER" kept as it is (one line, quoted where needed).
  bool load_plain_value(const char* key, std::string* value);
  bool save_plain_value(const char* key, const std::string& value);

  char* ini_path;
  std::string folder_path;
  std::string folder_name;
  std::string file_name;
  bool isReady;
};
