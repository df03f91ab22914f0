/*
 * Carries one window's settings and text between a SessionValues and the ConfigStore, writing only
 * what differs from a remembered baseline. load() sets that baseline, save() compares against it
 * and moves it forward once the write has succeeded, so load() belongs before the first save().
 * When the text changed, save() also rereads the stored text keys to notice another window's save,
 * and keeps that text under a new name before replacing it. The rest works on files in the
 * settings folder: temporary files left by ended processes, and a marker that stands while the
 * first render runs.
 */
#include "settings/session_store.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/save_files.h"
#include "settings/ConfigStore.h"
#include "settings/text_store.h"

namespace {

// These two must spell the keys that Changes::user_text writes; with another spelling, a save by
// another window would go unnoticed.
const char kUserTextKey[] = "usertexts";
const char kTextCheckKey[] = "textcheck";
// The window's way of rendering and colours; files from before them lack
// these keys, which read as "" and so as the defaults.
const char kHintingKey[] = "hinting";
const char kAntialiasKey[] = "antialias";
const char kForegroundKey[] = "foreground";
const char kBackgroundKey[] = "background";
const char kMarkerPrefix[] = ".glyphwick-start.";
// Older builds named the text's temporary files ".glyphwick.txt.XXXXXX"
// without their process; a save takes milliseconds, so one an hour old is
// left over.
constexpr long long kUntaggedTempSeconds = 3600;

// The digits of `text` from `from` to its end as a process number, or 0.
long number_at(const std::string& text, size_t from) {
  // At most nine digits keeps n within 999999999, which fits a 32-bit long. An empty tail also
  // gives 0, so callers can read 0 as "no number".
  if (from >= text.size() || text.size() - from > 9) return 0;
  long n = 0;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// The owner of an INI module's temporary file for `settings_name`
// ("NAME~PID" or "NAME~PID-COUNT"), or 0.
long settings_temp_owner(const std::string& entry, const std::string& settings_name) {
  const std::string head = settings_name + "~";
  if (entry.compare(0, head.size(), head) != 0) return 0;
  std::string rest = entry.substr(head.size());
  const size_t dash = rest.find('-');
  if (dash != std::string::npos) {
    // number_at gives 0 for a count of 0 as well as for junk, hence the second test: "123-0"
    // yields owner 123, "123-x" yields none.
    if (number_at(rest, dash + 1) == 0 && rest.substr(dash + 1) != "0") return 0;
    rest.erase(dash);
  }
  return number_at(rest, 0);
}

// An older build's temporary file of the text: "." NAME "." and six of
// mkstemp's characters.
bool untagged_text_temp(const std::string& entry, const std::string& text_name) {
  const std::string head = "." + text_name + ".";
  // The exact length limits the loop to six characters: for "glyphwick.txt" the head has 15, so
  // only names of 21 characters pass.
  if (entry.size() != head.size() + 6 || entry.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return false;
  }
  return true;
}

// "is a folder" reads on after the file's name; a bare error gets a verb.
std::string after_name(const std::string& why) {
  // Each count must equal the length of its literal. "is larger than 64 MiB" passes unchanged,
  // while "permission denied" becomes "cannot be read: permission denied".
  if (why.compare(0, 3, "is ") == 0 || why.compare(0, 5, "does ") == 0 ||
      why.compare(0, 6, "holds ") == 0 || why.compare(0, 7, "cannot ") == 0)
    return why;
  return "cannot be read: " + why;
}

}  // namespace

SessionStore::SessionStore(ConfigStore* store) : store_(store) {}

// Takes the marker away on an orderly end, so that the next start does not count this process as
// one that died while rendering.
SessionStore::~SessionStore() {
  end_first_render();
}

SessionValues SessionStore::load() {
  SessionValues v;
  note_.clear();
  whole_unread_ = false;
  if (!store_ || !store_->ready()) {
    // The defaults still become the baseline, so nothing from an earlier load is left to compare
    // with.
    base_ = v;
    return v;
  }
  store_->load_window_geometry(&v.x, &v.y, &v.w, &v.h, &v.screen);
  store_->load_font_size(&v.font_size);
  store_->load_styles(&v.bold, &v.italic);
  store_->load_shaping(&v.shaping);
  v.hinting = store_->load_plain_text(kHintingKey);
  v.antialias = store_->load_plain_text(kAntialiasKey);
  v.foreground = store_->load_plain_text(kForegroundKey);
  v.background = store_->load_plain_text(kBackgroundKey);
  v.has_font = store_->load_font_choice(&v.font_path, &v.font_face);
  const text_store::Choice choice = text_store::choose(store_->load_stored_text());
  v.has_text = choice.has_text;
  v.text = choice.text;
  // The text file is there but was not used. The flag makes the next save of a changed text move
  // the file away instead of replacing it, and the reason is kept for the messages of both steps.
  if (choice.keep_whole_aside) {
    whole_unread_ = true;
    whole_why_ = after_name(choice.why);
    note_ = platform::base_name(store_->full_text_path()) + " " + whole_why_ +
            (choice.has_text ? "; showing the settings file's copy" : "");
  }
  base_ = v;
  remember_stored_record();
  return v;
}

// Makes `text` the baseline without writing it: a save counts the text as changed only once it
// differs from this one.
void SessionStore::shown_text(const std::string& text) {
  base_.has_text = true;
  base_.text = text;
}

// Keeps both values raw, as stored. The cut alone would not do, since two texts that agree in
// their first 374 bytes have the same cut; the record is made from the whole text too.
void SessionStore::remember_stored_record() {
  base_cut_value_ = store_->load_plain_text(kUserTextKey);
  base_record_value_ = store_->load_plain_text(kTextCheckKey);
}

// Local time to the second, as in "glyphwick-YYYYMMDD-HHMMSS". Two calls within one second give
// the same name, so callers add a number when it is taken.
std::string SessionStore::keep_aside_name() const {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("glyphwick-") + stamp;
}

bool SessionStore::write_aside(const std::string& text, std::string* name, std::string* problem) {
  const std::string folder = store_->folder();
  const std::string stem = keep_aside_name();
  int error = 0;
  // Tries STEM.txt, then STEM-2.txt up to STEM-99.txt. Only a name already taken moves on to the
  // next; any other error ends the search and is reported.
  for (int n = 1; n < 100; ++n) {
    const std::string candidate = stem + (n > 1 ? "-" + std::to_string(n) : "") + ".txt";
    if (platform::write_new_file(platform::join_path(folder, candidate), text.data(), text.size(),
                                 &error)) {
      *name = candidate;
      return true;
    }
    if (error != EEXIST) break;
  }
  *problem = "cannot keep the other text aside: " + platform::error_words(error);
  return false;
}

// Renames instead of copying, so the contents need not be readable or small enough to load. True
// with an empty name means there was no file left to move. whole_why_ must be set beforehand,
// because the failure message is built from it.
bool SessionStore::move_whole_aside(std::string* name, std::string* problem) {
  const std::string whole = store_->full_text_path();
  const std::string stem = keep_aside_name();
  int error = 0;
  for (int n = 1; n < 100; ++n) {
    const std::string candidate = stem + (n > 1 ? "-" + std::to_string(n) : "") + ".txt";
    if (platform::rename_without_replacing(
            whole, platform::join_path(store_->folder(), candidate), &error)) {
      *name = candidate;
      return true;
    }
    if (error == ENOENT) {  // gone meanwhile: nothing to keep
      name->clear();
      return true;
    }
    if (error != EEXIST) break;
  }
  *problem = platform::base_name(whole) + " " + whole_why_ +
             " and cannot be kept aside: " + platform::error_words(error);
  return false;
}

SessionStore::Outcome SessionStore::save(const SessionValues& now) {
  Outcome out;
  if (!store_ || !store_->ready()) {
    out.ok = false;
    out.message = "settings cannot be saved: there is no settings folder";
    return out;
  }
  ConfigStore::Changes changes;
  // Only differing groups are written, so a value this window never changed keeps what another
  // window stored. X, Y and D go together: moving along x alone writes all three but leaves W and
  // H.
  if (now.x != base_.x || now.y != base_.y || now.screen != base_.screen)
    changes.window_position(now.x, now.y, now.screen);
  if (now.w != base_.w || now.h != base_.h) changes.window_size(now.w, now.h);
  if (now.font_size != base_.font_size) changes.font_size(now.font_size);
  if (now.bold != base_.bold) changes.bold(now.bold);
  if (now.italic != base_.italic) changes.italic(now.italic);
  if (now.shaping != base_.shaping) changes.shaping(now.shaping);
  const std::pair<const char*, const std::string SessionValues::*> rendering[] = {
      {kHintingKey, &SessionValues::hinting},
      {kAntialiasKey, &SessionValues::antialias},
      {kForegroundKey, &SessionValues::foreground},
      {kBackgroundKey, &SessionValues::background}};
  for (const auto& r : rendering) {
    if (now.*r.second != base_.*r.second) changes.user_value(r.first, now.*r.second);
  }
  // A window without a font leaves the stored one for the next start.
  if (now.has_font && (!base_.has_font || now.font_path != base_.font_path ||
                       now.font_face != base_.font_face) &&
      !changes.font_choice(now.font_path, now.font_face)) {
    out.ok = false;
    out.message = "the font's path cannot be saved";
  }
  // A window without a text never counts as changed, so it cannot wipe the stored one.
  const bool text_changed =
      now.has_text && (!base_.has_text || now.text != base_.text);
  std::string notes;
  if (text_changed) {
    // Starts from what load() found; if the stored keys have changed since, the fresh reading
    // below replaces it.
    bool keep_whole = whole_unread_;
    std::string other;
    bool has_other = false;
    if (store_->load_plain_text(kUserTextKey) != base_cut_value_ ||
        store_->load_plain_text(kTextCheckKey) != base_record_value_) {
      // Saved by someone else since this window read or wrote it.
      const text_store::Choice there = text_store::choose(store_->load_stored_text());
      keep_whole = there.keep_whole_aside;
      if (keep_whole) whole_why_ = after_name(there.why);
      // Another text is worth keeping only if it is neither the one about to be saved nor the one
      // this window started from. With baseline "a" and new text "b", a stored "c" is kept aside,
      // a stored "a" or "b" is not.
      has_other = there.has_text && there.text != now.text &&
                  (!base_.has_text || there.text != base_.text);
      other = there.text;
    }
    std::string name, problem;
    if (has_other) {
      // Both asides come before the store's save, which replaces the text file and the cut. A
      // failure here returns with the settings file unwritten and the baseline unchanged, so the
      // next save finds the same differences.
      if (!write_aside(other, &name, &problem)) {
        out.ok = false;
        out.message = problem;
        return out;
      }
      notes = "another window's text is kept in " + name;
    }
    if (keep_whole) {
      if (!move_whole_aside(&name, &problem)) {
        out.ok = false;
        out.message = problem;
        return out;
      }
      if (!name.empty()) {
        notes += (notes.empty() ? "" : "; ") + platform::base_name(store_->full_text_path()) +
                 " " + whole_why_ + ", kept as " + name;
      }
      // Cleared as soon as the file is moved, so a retry after a failed write does not try to move
      // it again.
      whole_unread_ = false;
    }
    if (!changes.user_text(now.text.c_str())) {
      out.ok = false;
      out.message = "the text cannot be saved";
      return out;
    }
  }
  // A changed text has added its two entries by now, so this is reached only when the text is
  // unchanged.
  if (changes.empty()) {
    out.message = notes;
    return out;
  }
  std::string problem;
  if (!store_->save(changes, &problem)) {
    out.ok = false;
    out.message = problem;
    return out;
  }
  // What was written is what the next save compares with.
  if (now.x != base_.x || now.y != base_.y || now.screen != base_.screen) {
    base_.x = now.x;
    base_.y = now.y;
    base_.screen = now.screen;
  }
  if (now.w != base_.w || now.h != base_.h) {
    base_.w = now.w;
    base_.h = now.h;
  }
  base_.font_size = now.font_size;
  base_.bold = now.bold;
  base_.italic = now.italic;
  base_.shaping = now.shaping;
  base_.hinting = now.hinting;
  base_.antialias = now.antialias;
  base_.foreground = now.foreground;
  base_.background = now.background;
  if (now.has_font) {
    base_.has_font = true;
    base_.font_path = now.font_path;
    base_.font_face = now.font_face;
  }
  if (text_changed) {
    base_.has_text = true;
    base_.text = now.text;
    // Without this the next changed text would take this window's own write for another window's
    // and read the stored text back to compare it.
    remember_stored_record();
  }
  if (out.ok) out.message = notes;
  return out;
}

int SessionStore::remove_stale_files() {
  if (!store_ || !store_->ready()) return 0;
  const std::string folder = store_->folder();
  const std::string settings_name = platform::base_name(store_->path());
  const std::string text_name = platform::base_name(store_->full_text_path());
  int removed = 0;
  for (const std::string& entry : platform::folder_entries(folder)) {
    const std::string path = platform::join_path(folder, entry);
    long owner = settings_temp_owner(entry, settings_name);
    if (!owner) owner = platform::tagged_temp_owner(entry, text_name);
    // A file with an owner is stale once that process is gone, whatever its age; this process's
    // own files stay. Age decides only for names that carry no process number.
    const bool stale =
        owner ? owner != platform::process_id() && !platform::process_exists(owner)
              : untagged_text_temp(entry, text_name) &&
                    platform::seconds_since_modified(path) >= kUntaggedTempSeconds;
    if (stale && platform::remove_file(path)) ++removed;
  }
  return removed;
}

// True when an earlier process left its marker behind, meaning it ended between
// begin_first_render() and end_first_render(). A second call while this process holds a marker
// answers false and scans nothing.
bool SessionStore::begin_first_render() {
  if (!store_ || !store_->ready() || !marker_.empty()) return false;
  const std::string folder = store_->folder();
  const std::string prefix = kMarkerPrefix;
  bool died = false;
  for (const std::string& entry : platform::folder_entries(folder)) {
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    const long owner = number_at(entry, prefix.size());
    // A marker whose process is still running belongs to another window that may be rendering now,
    // so it is neither counted nor removed.
    if (owner == 0 || owner == platform::process_id() || platform::process_exists(owner)) continue;
    died = true;
    // Removed once counted, so that one death is reported to one start only.
    platform::remove_file(platform::join_path(folder, entry));
  }
  const std::string mine =
      platform::join_path(folder, prefix + std::to_string(platform::process_id()));
  int error = 0;
  // A marker already under this process's number is left from an earlier process that had the same
  // number; it is taken over so that end_first_render() removes it. If none can be written,
  // marker_ stays empty and there is nothing to remove later.
  if (platform::write_new_file(mine, "", 0, &error) || error == EEXIST) marker_ = mine;
  return died;
}

void SessionStore::end_first_render() {
  if (marker_.empty()) return;
  platform::remove_file(marker_);
  // Emptying the name makes a further call do nothing, as when the destructor runs after an
  // explicit end.
  marker_.clear();
}
