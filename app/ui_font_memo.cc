/*
 * Keeps a chosen font family in a six-line text record and gives it back only while the same
 * question is asked and the font file's stamp is unchanged. Reader and writer share the question
 * and stamp helpers, but each spells out the line order, so the two must change together.
 */
#include "app/ui_font_memo.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

const char kUiFontMemoName[] = "glyphwick-ui-font";

namespace {

constexpr char kHeader[] = "glyphwick ui font 1";

// The question the record answers, on one line.
std::string question(const char* preferred, unsigned language_id) {
  // Only the low byte counts: 0x0804 and 0x0404 both give 4 and so share an answer.
  return std::string(preferred ? preferred : "") + "\t" + std::to_string(language_id & 0xFF);
}

std::string stamp_text(const platform::FileStamp& s) {
  return std::to_string(s.size) + " " + std::to_string(s.modified_ns) + " " +
         std::to_string(s.device) + " " + std::to_string(s.inode);
}

}  // namespace

std::string remembered_ui_font(const std::string& folder, const char* preferred,
                               unsigned language_id) {
  std::ifstream in(platform::join_path(folder, kUiFontMemoName));
  std::string header, asked, family, file, stamp, end;
  if (!std::getline(in, header) || !std::getline(in, asked) || !std::getline(in, family) ||
      !std::getline(in, file) || !std::getline(in, stamp) || !std::getline(in, end))
    return "";
  if (header != kHeader || end != "end" || asked != question(preferred, language_id) ||
      family.empty() || file.empty())
    return "";
  const platform::FileStamp now = platform::file_stamp(file.c_str());
  if (!now.exists || stamp_text(now) != stamp) return "";
  return family;
}

void remember_ui_font(const std::string& folder, const char* preferred, unsigned language_id,
                      const platform::UiFontChoice& choice) {
  if (folder.empty() || choice.family.empty() || choice.file.empty()) return;
  // The record is read line by line, so a newline in a name would shift the lines after it.
  if (choice.family.find('\n') != std::string::npos || choice.file.find('\n') != std::string::npos)
    return;
  const platform::FileStamp stamp = platform::file_stamp(choice.file.c_str());
  if (!stamp.exists) return;
  const std::string path = platform::join_path(folder, kUiFontMemoName);
  const std::string part = path + ".part-" + std::to_string(getpid());
  {
    std::ofstream out(part, std::ios::trunc);
    out << kHeader << "\n"
        << question(preferred, language_id) << "\n"
        << choice.family << "\n"
        << choice.file << "\n"
        << stamp_text(stamp) << "\nend\n";
    // Flushing first brings a failed write into the stream's state before it is tested.
    out.flush();
    if (!out) {
      std::remove(part.c_str());
      return;
    }
  }
  // The stream is closed at the end of its block; the rename then swaps the record in whole, so a
  // reader finds the old one or the new.
  if (std::rename(part.c_str(), path.c_str()) != 0) std::remove(part.c_str());
}
